#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <utility>

class Card;
class KpiTile;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

// The small pieces the hotel's views are drawn with (the front desk, the
// books, the treasuries and custody), built on the rest of the kit. None
// keeps state.
namespace vk {

// A full-width white card with rounded corners and a thin light border,
// holding the widgets in one column.
Card *card(const QList<QWidget *> &content, QWidget *parent = nullptr);
// A heading row: the title in bold dark text taking the width, and the
// trailing text in small grey at the end when given.
QWidget *heading(const QString &title, const QString &trailing = {}, QWidget *parent = nullptr);
// A small grey explanatory paragraph.
QLabel *note(const QString &text, QWidget *parent = nullptr);
// Dark bold text.
QLabel *bold(const QString &text, QWidget *parent = nullptr);
// A list row: title above subtitle in a column taking the free width, the
// trailing widget (may be null) at the end.
QWidget *row(QWidget *title, const QString &subtitle, QWidget *trailing, QWidget *parent = nullptr);

struct BtnLook {
  QColor color = QColor::fromRgba(0xFF1E4FD8);
  bool full = false;     // stretches over the available width
  bool outlined = false; // coloured text and border on no fill
  bool small = false;    // more compact, slightly smaller text
};
// A filled (or outlined) rounded button running the action when clicked.
QPushButton *btn(const QString &label, std::function<void()> action, const BtnLook &look = {},
                 QWidget *parent = nullptr);

// A key figure: the value large in the colour above the label in grey.
KpiTile *kpi(const QString &value, const QString &label, const QColor &color,
             QWidget *parent = nullptr);
// Label at the start (bold when asked), value at the end in bold, in the
// colour (dark when none is given).
QWidget *kv(const QString &label, const QString &value, bool boldLabel = false,
            const QColor &color = {}, QWidget *parent = nullptr);

// A card whose header row holds a short bar in the accent colour, the title
// in bold and, when given, a rounded badge (green when on, grey when not);
// a divider, then the content.
QWidget *sectionCard(const QString &title, const QColor &accent, QWidget *content,
                     const QString &badge = {}, bool badgeOn = false, QWidget *parent = nullptr);
// A card telling that a load failed ("تعذّر التحميل." when no message is
// given) with an outlined "إعادة المحاولة" button that calls retry.
Card *loadError(const QString &message, std::function<void()> retry, QWidget *parent = nullptr);
// A row of rounded choices (key, label); the current one is filled. pick gets
// the key of the choice clicked. A choice with a count above 0 in badges shows
// it in a small red pill after its label.
QWidget *choiceRow(const QList<std::pair<QString, QString>> &options, const QString &current,
                   std::function<void(const QString &)> pick, QWidget *parent = nullptr,
                   const QHash<QString, int> &badges = {});

// Paints a list or table cell as a Chip: its text in a rounded tag, in the
// colour the model gives under colorRole, at the reading start. A cell with no
// colour there is painted as a plain cell.
class ChipDelegate : public QStyledItemDelegate {
public:
  explicit ChipDelegate(int colorRole, QObject *parent = nullptr)
      : QStyledItemDelegate(parent), colorRole_(colorRole) {}
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;

private:
  int colorRole_;
};

} // namespace vk

// The controls of the books' panels, also used by the front desk's accounts
// view.
// A section card (vk::sectionCard) titled, with the accent bar and the badge.
QWidget *booksSection(const QString &title, const QColor &accent, QWidget *child,
                      const QString &badge = {}, bool badgeOn = false);
// An outlined button 48 high on white, its label heavy in the colour; without
// an action it is disabled with a grey border.
QPushButton *booksBtn(const QString &label, std::function<void()> action,
                      const QColor &color = QColor::fromRgba(0xFF1E4FD8));
// A box 48 high on white with a grey border holding the row (a label with a
// switch or a choice).
QWidget *booksField(QWidget *row);
