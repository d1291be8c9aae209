/*
 * Gives the accounting panels their common behaviour: asking for input in a dialog, running an
 * action and redrawing the panel. bxForm keeps the current answers in a shared list, and bxCheck
 * turns that list into a map of values when the user confirms. A panel then passes its action to
 * BxPanel::run, which has the runner perform it and reload the figures. Drawing goes through
 * rebuild, which swaps in whatever the subclass's build returns. The remaining functions make
 * small styled widgets for those builds.
 */
#include "features/accounting/screens/books_extra_kit.h"

#include "core/ui/card.h"
#include "core/ui/drop_box.h"
#include "core/ui/form_dialog.h"
#include "core/ui/hs_style.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/kpi_tile.h"
#include "core/ui/view_kit.h"
#include "features/accounting/books_extra.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <memory>

// Stops at the first field that fails, so the message names a single field and no partial result
// is returned. The values handed back are the cleaned ones: text is trimmed and numbers lose their
// commas, while the value of a choice is kept exactly as it was.
BxCheck bxCheck(const QList<BxField> &fields, const QList<std::optional<QString>> &entered) {
  BxForm out;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    const BxField &f = fields[i];
    // A list shorter than the fields is read as having no answer for the rest, which fails the
    // required ones.
    const std::optional<QString> raw = i < entered.size() ? entered[i] : std::nullopt;
    QString value = f.options ? raw.value_or(QString()) : raw.value_or(QString()).trimmed();
    // A chosen option is an answer even when its value is empty ("on credit").
    const bool complete = f.options ? raw.has_value() : !value.isEmpty();
    if (!f.optional && !complete)
      return {std::nullopt, QStringLiteral("أكمل حقل «") + f.label + QStringLiteral("»")};
    // An optional number left empty skips this test and is stored as an empty string. Otherwise
    // the commas go first: " 1,250.5 " was trimmed above and reaches bx::decimal as "1250.5".
    if (f.numeric && !value.isEmpty()) {
      value.remove(u',');
      if (!bx::decimal(value))
        return {std::nullopt,
                QStringLiteral("قيمة غير صحيحة في «") + f.label + QStringLiteral("»")};
    }
    out.insert(f.key, value);
  }
  return {out, {}};
}

// The title, fields and note are taken by value because the coroutine is suspended while the
// dialog is open and the caller's own copies may be gone by then.
QCoro::Task<std::optional<BxForm>> bxForm(QWidget *context, QString title, QList<BxField> fields,
                                          QString note) {
  auto *dlg = new FormDialog(title, context);
  dlg->setObjectName(QStringLiteral("bxForm"));
  dlg->setModal(true);
  if (!note.isEmpty()) dlg->addNote(note);

  // What each field holds now: its text, or its selected value.
  auto entered = std::make_shared<QList<std::optional<QString>>>();
  // Both branches append exactly one entry, so position i in the list belongs to field i. The
  // change handlers and bxCheck depend on that match.
  for (qsizetype i = 0; i < fields.size(); ++i) {
    const BxField &f = fields[i];
    if (f.options) {
      // Without an initial value the first option counts as chosen, even if its value is empty.
      // With no options at all nothing is chosen, and a required field then fails the check.
      std::optional<QString> chosen;
      if (!f.initial.isEmpty())
        chosen = f.initial;
      else if (!f.options->isEmpty())
        chosen = f.options->first().first;
      entered->append(chosen);
      auto *box = new DropBox;
      box->setObjectName(QStringLiteral("field_") + f.key);
      for (const auto &[value, text] : *f.options)
        box->addItem(text, value);
      box->setCurrentIndex(chosen ? box->findData(*chosen) : -1);
      // Connected after the first selection is set, as that value is already in the list. An index
      // of -1 means no selection and leaves the last value standing.
      QObject::connect(box, &QComboBox::currentIndexChanged, box, [box, entered, i](int at) {
        if (at >= 0) (*entered)[i] = box->itemData(at).toString();
      });
      dlg->addField(f.label, box);
    } else {
      entered->append(f.initial);
      QLineEdit *edit = dlg->addLine(QStringLiteral("field_") + f.key, f.label, false, f.initial);
      if (f.numeric) edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
      QObject::connect(edit, &QLineEdit::textChanged, edit,
                       [entered, i](const QString &t) { (*entered)[i] = t; });
    }
  }
  dlg->setButtons(QStringLiteral("إلغاء"), QStringLiteral("حفظ"));
  auto result = std::make_shared<std::optional<BxForm>>();
  // Runs against the live answers and keeps the outcome in result, so the value returned after
  // confirmation is the one that passed. An empty string reports success.
  dlg->setCheck([fields, entered, result] {
    const BxCheck check = bxCheck(fields, *entered);
    *result = check.result;
    return check.result ? QString() : check.message;
  });
  auto asking = dlg->ask();
  const std::optional<bool> confirmed = co_await std::move(asking);
  // No answer and a refusal are treated alike, as a cancelled form.
  if (!confirmed || !*confirmed) co_return std::nullopt;
  co_return *result;
}

BxWrap::BxWrap(const QList<QWidget *> &items, const QList<int> &stretch, int threshold, int wide,
               int narrow, QWidget *parent)
    : QWidget(parent), items_(items), stretch_(stretch), threshold_(threshold), perWide_(wide),
      perNarrow_(narrow), grid_(new QGridLayout(this)) {
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(10);
  grid_->setVerticalSpacing(8);
  for (QWidget *w : items_)
    w->setParent(this);
  // The width is not known yet, so the wide layout is assumed until the first resize event
  // corrects it.
  arrange(true);
}

// Places the items row by row: with two per line, item 3 lands in row 1, column 1. The widgets are
// taken out and put back, not recreated, so they keep their contents.
void BxWrap::arrange(bool wide) {
  wide_ = wide;
  for (QWidget *w : items_)
    grid_->removeWidget(w);
  // The grid keeps its column count after the items leave, so going from four columns to two would
  // otherwise leave stretch on two empty ones.
  for (int c = 0; c < grid_->columnCount(); ++c)
    grid_->setColumnStretch(c, 0);
  // At least one per line, since the count is used as a divisor below.
  const int per = std::max(1, wide ? perWide_ : perNarrow_);
  for (int i = 0; i < items_.size(); ++i) {
    grid_->addWidget(items_[i], i / per, i % per);
    if (i < per) grid_->setColumnStretch(i, i < stretch_.size() ? stretch_[i] : 1);
  }
}

void BxWrap::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // A width equal to the threshold counts as wide. Rearranging happens just when the threshold is
  // crossed, not on every resize.
  const bool wide = event->size().width() >= threshold_;
  if (wide != wide_) arrange(wide);
}

// build is pure virtual and cannot be called from here, so a subclass draws its first content from
// its own constructor. The stretch stays last and holds the content at the top.
BxPanel::BxPanel(QWidget *parent)
    : QWidget(parent), runner_(new BusyRunner(this, [this] { rebuild(); })),
      root_(new QVBoxLayout(this)) {
  setLayoutDirection(Qt::RightToLeft);
  root_->setContentsMargins(0, 0, 0, 0);
  root_->addStretch(1);
}

void BxPanel::toast(const QString &text) {
  hs::toast(this, text);
}

QCoro::Task<void> BxPanel::run(Action action, QString message) {
  // The panel may be destroyed while the action is awaited, so this guard is tested before the
  // failure is shown.
  QPointer<BxPanel> self(this);
  const BusyRunner::Action reload = [this] { return load(); };
  const BusyRunner::Message shown = [message]() -> std::optional<QString> {
    if (message.isEmpty()) return std::nullopt;
    return message;
  };
  QString failure;
  try {
    co_await runner_->runThen(action, reload, shown);
  } catch (...) {
    failure = bx::err(std::current_exception());
  }
  if (!failure.isEmpty() && self) toast(failure);
}

// The new body is built before the old one is removed. The old one is deleted later because the
// call may come from a button inside it, and it is detached at once so that searches by object
// name find just the new widgets.
void BxPanel::rebuild() {
  QWidget *fresh = build();
  if (body_) {
    root_->removeWidget(body_);
    body_->hide();
    body_->setParent(nullptr);
    body_->deleteLater();
  }
  body_ = fresh;
  root_->insertWidget(0, fresh);
}

QWidget *bxKpis(const QList<BxKpi> &tiles) {
  auto *w = new QWidget;
  auto *line = new QHBoxLayout(w);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  for (const BxKpi &k : tiles) {
    // An invalid colour, the default of BxKpi, falls back to ink.
    QWidget *tile = vk::kpi(k.value, k.label, k.color.isValid() ? k.color : HsC::ink);
    tile->setObjectName(k.name);
    line->addWidget(tile, 1);
  }
  return static_cast<QWidget *>(vk::card({w}));
}

QLabel *bxText(const QString &text, const QColor &color, bool bold) {
  auto *l = new QLabel(text);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color:%1;%2")
                       .arg((color.isValid() ? color : HsC::ink).name(),
                            bold ? QStringLiteral("font-weight:700;") : QString()));
  return l;
}

QWidget *bxColumn(const QList<QWidget *> &items, int spacing) {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(spacing);
  for (QWidget *i : items)
    if (i) col->addWidget(i);
  return w;
}

QWidget *bxRule() {
  auto *rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  rule->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::line.name()));
  return rule;
}

QWidget *bxSpinner() {
  auto *bar = new QProgressBar;
  bar->setObjectName(QStringLiteral("loading"));
  // An empty range makes the bar show continuous activity, as the amount of work is unknown.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setMaximumHeight(6);
  return bar;
}
