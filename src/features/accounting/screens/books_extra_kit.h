#pragma once

#include "core/ui/busy_runner.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class QGridLayout;
class QLabel;
class QVBoxLayout;

// The frame the books' backend panels share: a form dialog, a busy runner
// with reload and message, and a row that wraps when narrow.

using BxChoices = QList<std::pair<QString, QString>>; // value, label

// One field of a form dialog.
struct BxField {
  QString key;
  QString label;
  bool numeric = false;
  QString initial;                  // a choice field: the value first selected
  std::optional<BxChoices> options; // present: a choice field
  bool optional = false;
};

using BxForm = QMap<QString, QString>;

struct BxCheck {
  std::optional<BxForm> result; // every field passed
  QString message;              // else what to tell
};
// Checks what was entered, field by field in order: the text of a text field,
// the selected value of a choice field (none when nothing is selected).
BxCheck bxCheck(const QList<BxField> &fields, const QList<std::optional<QString>> &entered);

// A modal right-to-left form; nothing when cancelled. A failed check keeps the
// dialog open with what was typed and the message under the fields.
QCoro::Task<std::optional<BxForm>> bxForm(QWidget *context, QString title, QList<BxField> fields,
                                          QString note = {});

// Buttons or fields in lines of `wide` when the row is at least `threshold`
// wide, else of `narrow`; stretch gives each column's share.
class BxWrap : public QWidget {
public:
  BxWrap(const QList<QWidget *> &items, const QList<int> &stretch, int threshold, int wide,
         int narrow, QWidget *parent = nullptr);
  bool isWide() const { return wide_; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void arrange(bool wide);

  QList<QWidget *> items_;
  QList<int> stretch_;
  int threshold_;
  int perWide_;
  int perNarrow_;
  QGridLayout *grid_;
  bool wide_ = true;
};

// A panel whose figures the backend keeps: it loads when created and after
// each action, and runs one action at a time.
class BxPanel : public QWidget {
public:
  using Action = std::function<QCoro::Task<void>()>;

  explicit BxPanel(QWidget *parent = nullptr);
  bool busy() const { return runner_->busy(); }
  // The floating message, replacing the one showing.
  void toast(const QString &text);
  // The action, then load, then the message when not empty; a failure of
  // either shows its sentence instead. Dropped while another runs.
  QCoro::Task<void> run(Action action, QString message);
  virtual QCoro::Task<void> load() = 0;

protected:
  // The panel's content for the present state.
  virtual QWidget *build() = 0;
  void rebuild();

private:
  BusyRunner *runner_;
  QVBoxLayout *root_;
  QPointer<QWidget> body_;
};

// A row of key-figure tiles, each (label, value, colour; ink when invalid).
struct BxKpi {
  QString name; // object name, for finding the tile
  QString label;
  QString value;
  QColor color;
};
QWidget *bxKpis(const QList<BxKpi> &tiles);
// A wrapped line of text in the colour (ink when invalid), bold when asked.
QLabel *bxText(const QString &text, const QColor &color = {}, bool bold = false);
// The widgets one under another, null ones left out.
QWidget *bxColumn(const QList<QWidget *> &items, int spacing = 10);
// A thin divider between list rows.
QWidget *bxRule();
// A centred progress indicator.
QWidget *bxSpinner();
