/*
 * Lets the desk compare the money counted for one business day with the receipts recorded, by
 * payment method, and then record the day as closed. The constructor builds all the widgets and
 * starts load, which fetches any stored close, the receipts and the extras, fills the count fields
 * through prefill and ends in refresh. From then on refresh is the one place that turns state into
 * what is shown, and it runs again on each edit of a count. closed_ decides the mode: while it is
 * empty the figures are live and editable, and once it holds a record they come from that record
 * and the fields are locked. closeDay asks for confirmation, sends the counts and loads again, so
 * the closed view is drawn from what was stored.
 */
#include "features/folio/day_close_screen.h"

#include "core/navigator.h"
#include "core/page_registry.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/dialogs.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "core/ui/text.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/service_values.h"
#include "features/reports/metrics_records.h"
#include "features/stays/desk_handle.h"
#include "features/stays/hotel_system_service.h"
#include "features/stays/hs_controller.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

// The keys tie everything together: they index the receipts, the stored expected and actual
// amounts, the widget maps and the object names. The order here is the order of the table's rows.
const QList<DayCloseGroup> &dayCloseGroups() {
  static const QList<DayCloseGroup> groups = {
      {QStringLiteral("cash"), QStringLiteral("نقداً")},
      {QStringLiteral("card"), QStringLiteral("بطاقة مصرفية")},
      {QStringLiteral("wallet"), QStringLiteral("محفظة رقمية")},
      {QStringLiteral("company_transfer"), QStringLiteral("تحويل على حساب شركة")},
      {QStringLiteral("other"), QStringLiteral("أخرى (تحويل/شيك/إلكتروني)")},
  };
  return groups;
}

namespace {

// Keeps a sign before its digits inside a right-to-left line: the signed
// number is embedded left to right.
QString ltr(const QString &text) {
  // U+202A opens a left-to-right embedding and U+202C ends it. Text without a leading sign needs
  // neither and passes through unchanged.
  if (!text.startsWith(QLatin1Char('-')) && !text.startsWith(QLatin1Char('+'))) return text;
  return QChar(0x202A) + text + QChar(0x202C);
}

qint64 storedMillis(const Row &row, const char *key) {
  return Money::fromReplyOrZero(row.value(QLatin1String(key))).millis();
}

QLabel *cell(const QString &text, bool bold = false) {
  // In a right-to-left layout Qt mirrors AlignRight to the left unless AlignAbsolute is given with
  // it.
  auto *l = new QLabel(text);
  // Figures start where their column's head starts, whatever their direction.
  l->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
  l->setStyleSheet(
      QStringLiteral("color:%1;font-weight:%2;").arg(HsC::ink.name()).arg(bold ? 800 : 500));
  return l;
}

QLabel *headCell(const QString &text) {
  auto *l = new QLabel(text);
  HsStyle::sheet(l,
                 QStringLiteral("color:%1;font-size:9pt;font-weight:700;").arg(HsC::muted.name()));
  return l;
}

// The places are: %1 border, %2 background, %3 text and %4 background when disabled. The text
// colour is repeated for the disabled state so that a closed day's counts stay as dark as the
// others.
const char *kEntryCss = "QLineEdit{border:1px solid %1;border-radius:8px;padding:6px 8px;"
                        "background:%2;color:%3;}"
                        "QLineEdit:disabled{background:%4;color:%3;}";

void styleEntry(QLineEdit *e, bool bad) {
  e->setStyleSheet(QString::fromLatin1(kEntryCss).arg(
      bad ? HsC::red.name() : HsC::line.name(),
      bad ? QStringLiteral("#FEF2F2") : QStringLiteral("white"), HsC::ink.name(), HsC::bg.name()));
  e->setProperty("bad", bad);
}

// The confirmation: "رجوع" answers no, "إغلاق اليومية" yes; closing it is no.
QCoro::Task<bool> askToClose(QWidget *parent, QString text) {
  // The text is a by-value parameter, so the coroutine holds its own copy while it waits for the
  // answer.
  auto *dlg = new QDialog(parent);
  dlg->setObjectName(QStringLiteral("dayCloseConfirm"));
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowTitle(QStringLiteral("إغلاق اليومية؟"));
  dlg->setLayoutDirection(Qt::RightToLeft);
  HsStyle::sheet(dlg, QStringLiteral("QDialog{background:white;}"));
  auto *col = new QVBoxLayout(dlg);
  col->setContentsMargins(22, 20, 22, 16);
  col->setSpacing(12);
  auto *head = new QLabel(QStringLiteral("إغلاق اليومية؟"), dlg);
  HsStyle::sheet(head,
                 QStringLiteral("font-size:15pt;font-weight:700;color:%1;").arg(HsC::ink.name()));
  auto *body = new QLabel(text, dlg);
  body->setObjectName(QStringLiteral("dialogText"));
  body->setWordWrap(true);
  body->setMinimumWidth(380);
  col->addWidget(head);
  col->addWidget(body);
  auto *back = HsStyle::button(QStringLiteral("رجوع"), HsStyle::Button::Text, dlg);
  back->setObjectName(QStringLiteral("confirmBack"));
  auto *ok = HsStyle::button(QStringLiteral("إغلاق اليومية"), HsStyle::Button::Primary, dlg);
  ok->setObjectName(QStringLiteral("confirmClose"));
  col->addLayout(actionRow({back, ok}, RowAlign::End));
  QObject::connect(back, &QPushButton::clicked, dlg, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
  co_return co_await Dialogs::await(dlg) == QDialog::Accepted;
}

} // namespace

namespace DayCloseText {

Verdict verdictOf(qint64 difference) {
  // The difference is counted minus expected, so a positive one means too much money. The
  // comparison is strict: a difference of exactly kToleranceMillis is already a surplus, and the
  // same amount below zero a shortage.
  if (std::llabs(difference) < kToleranceMillis) return Verdict::matched;
  return difference > 0 ? Verdict::surplus : Verdict::shortage;
}

QColor colourOf(Verdict verdict) {
  // There is no default branch, so a compiler that checks enum switches can point here when a
  // verdict is added. Shortage shares the final return, which also covers a value outside the
  // enum.
  switch (verdict) {
  case Verdict::matched:
    return HsC::green;
  case Verdict::surplus:
    return HsC::amber;
  case Verdict::shortage:
    break;
  }
  return HsC::red;
}

QString signedText(qint64 millis) {
  // Only an amount that shows as more than zero gets its plus.
  const QString shown = Money(millis).plain();
  // With 4 millis the text stays without a plus, with 5 it gets one. A negative amount is returned
  // just as plain() writes it.
  return millis >= 5 ? QLatin1Char('+') + shown : shown;
}

QString verdictLine(qint64 difference) {
  const Verdict v = verdictOf(difference);
  if (v == Verdict::matched) return QStringLiteral("لا فرق: الصندوق مطابق للمسجّل.");
  // The word for surplus or shortage already gives the direction, so the amount is shown without
  // its sign. confirmText has no such word and passes the signed difference.
  return (v == Verdict::surplus ? QStringLiteral("زيادة") : QStringLiteral("عجز")) +
         QStringLiteral(" في الصندوق بمقدار ") + Money(std::llabs(difference)).document() +
         QStringLiteral(" — سيُسجَّل كفرق صندوق.");
}

QString confirmText(qint64 difference) {
  if (verdictOf(difference) == Verdict::matched)
    return QStringLiteral("الصندوق مطابق. سيُسجَّل الإغلاق ولا يمكن تعديله.");
  return QStringLiteral("يوجد فرق ") + Money(difference).document() +
         QStringLiteral(" بين المتوقع والفعلي. سيُسجَّل الإغلاق بالفرق ولا يمكن تعديله.");
}

} // namespace DayCloseText

using namespace DayCloseText;

// The day is worked out once, when the screen is built, and load and closeDay both use that value.
// A screen left open past the start of the next business day therefore still shows and closes the
// day it was opened for. The room revenue is likewise a figure taken at opening.
DayCloseScreen::DayCloseScreen(QString providerId, double todayRoomRevenue, int dayStartHour,
                               QWidget *parent)
    : QWidget(parent), pid_(std::move(providerId)), roomRevenue_(todayRoomRevenue),
      dayStartHour_(dayStartHour), day_(MetricsPeriod::businessDate(dayStartHour)) {
  setObjectName(QStringLiteral("dayCloseScreen"));
  setLayoutDirection(Qt::RightToLeft);
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("QWidget#dayCloseScreen{background:%1;}").arg(HsC::bg.name()));

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto *bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("titleBar"));
  bar->setAttribute(Qt::WA_StyledBackground, true);
  bar->setStyleSheet(QStringLiteral("QWidget#titleBar{background:white;"
                                    "border-bottom:1px solid %1;}")
                         .arg(HsC::line.name()));
  auto *barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(16, 10, 16, 10);
  auto *title = new QLabel(QStringLiteral("إغلاق اليومية"), bar);
  title->setObjectName(QStringLiteral("pageTitle"));
  HsStyle::sheet(title,
                 QStringLiteral("font-size:14pt;font-weight:800;color:%1;").arg(HsC::ink.name()));
  auto *back = HsStyle::button(QStringLiteral("رجوع"), HsStyle::Button::Ghost, bar);
  connect(back, &QPushButton::clicked, this, [this] {
    // The screen may also stand outside the navigator, so it is removed only if it is found there.
    if (Navigator *nav = Navigator::instance(); nav && nav->indexOf(this) >= 0) nav->remove(this);
  });
  barRow->addWidget(title, 1);
  barRow->addWidget(back);
  outer->addWidget(bar);

  auto *body = new QWidget(this);
  // The order of pages matters: refresh picks them by index, 0 for the waiting page and 1 for the
  // content.
  stack_ = new QStackedLayout(body);
  auto *wait = new QWidget;
  auto *waitCol = new QVBoxLayout(wait);
  auto *ring = new QProgressBar;
  ring->setObjectName(QStringLiteral("loadingBar"));
  // An empty range makes Qt show a moving busy indicator instead of a percentage.
  ring->setRange(0, 0);
  ring->setTextVisible(false);
  ring->setMaximumWidth(160);
  waitCol->addWidget(ring, 0, Qt::AlignCenter);
  stack_->addWidget(wait);

  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  auto *holder = new QWidget;
  holder->setObjectName(QStringLiteral("dayCloseBody"));
  holder->setStyleSheet(QStringLiteral("QWidget#dayCloseBody{background:%1;}").arg(HsC::bg.name()));
  auto *centre = new QHBoxLayout(holder);
  centre->setContentsMargins(16, 16, 16, 24);
  auto *content = new QWidget;
  content->setMaximumWidth(kMaxWidth);
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  centre->addStretch(1);
  // The stretch of 100 against 1 on each side gives the content nearly all the width until it
  // reaches kMaxWidth. What is left over then goes to the two sides equally and keeps it centred.
  centre->addWidget(content, 100);
  centre->addStretch(1);

  // Tiles: room revenue, extras, receipts, difference.
  tileGrid_ = new QGridLayout;
  tileGrid_->setSpacing(8);
  // refresh writes to these tiles by position, so their order here must match the indexes used
  // there. The fourth gets its colour from the verdict in refresh, the others keep the one set
  // below.
  for (const QString &label :
       {QStringLiteral("أجور إقامة اليوم"), QStringLiteral("تكاليف إضافية"),
        QStringLiteral("المقبوضات المسجّلة"), QStringLiteral("فرق الصندوق")}) {
    tiles_ << new KpiTile(label, Money().document(), HsC::ink);
  }
  tiles_[0]->setColor(HsC::blue);
  tiles_[1]->setColor(HsC::amber);
  tiles_[2]->setColor(HsC::navy);
  col->addLayout(tileGrid_);

  auto *card = new Card;
  pill_ = new Chip(QStringLiteral("مفتوحة"), HsC::amber);
  pill_->setObjectName(QStringLiteral("statePill"));
  Text *heading =
      card->addHeading(QStringLiteral("مطابقة الصندوق"), pill_,
                       QStringLiteral("يوم العمل ") + day_.toString(QStringLiteral("yyyy-MM-dd")));
  HsStyle::sheet(heading,
                 QStringLiteral("color:%1;font-size:12pt;font-weight:800;").arg(HsC::ink.name()));
  auto *table = new QGridLayout;
  table->setHorizontalSpacing(12);
  table->setVerticalSpacing(8);
  table->setColumnStretch(0, 3);
  for (int c = 1; c < 4; ++c)
    table->setColumnStretch(c, 2);
  const QStringList heads = {QStringLiteral("طريقة الدفع"), QStringLiteral("المتوقع"),
                             QStringLiteral("الفعلي"), QStringLiteral("الفرق")};
  for (int c = 0; c < heads.size(); ++c)
    table->addWidget(headCell(heads[c]), 0, c);
  int r = 1;
  for (const DayCloseGroup &g : dayCloseGroups()) {
    table->addWidget(cell(g.label, true), r, 0);
    auto *exp = cell(QStringLiteral("0.00"));
    exp->setObjectName(QStringLiteral("expected_") + g.key);
    expectedCells_.insert(g.key, exp);
    table->addWidget(exp, r, 1);
    auto *e = new QLineEdit;
    e->setObjectName(QStringLiteral("count_") + g.key);
    e->setAccessibleName(g.label);
    e->setLayoutDirection(Qt::LeftToRight);
    e->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    styleEntry(e, false);
    // refresh restyles and enables the field but never sets its text, so this connection cannot
    // call itself. It does touch the totals, tiles, verdict and button, which are created further
    // down, so no text may be set on a field before the constructor has built them.
    connect(e, &QLineEdit::textChanged, this, [this] { refresh(); });
    entries_.insert(g.key, e);
    table->addWidget(e, r, 2);
    auto *diff = cell(QStringLiteral("0.00"), true);
    diff->setObjectName(QStringLiteral("diff_") + g.key);
    diffCells_.insert(g.key, diff);
    table->addWidget(diff, r, 3);
    ++r;
  }
  auto *rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  rule->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::line.name()));
  // The line takes a row of its own across all four columns, and r then points at the totals row.
  table->addWidget(rule, r++, 0, 1, 4);
  table->addWidget(cell(QStringLiteral("الإجمالي"), true), r, 0);
  totalExpected_ = cell({}, true);
  totalCounted_ = cell({}, true);
  totalDiff_ = cell({}, true);
  totalExpected_->setObjectName(QStringLiteral("totalExpected"));
  totalCounted_->setObjectName(QStringLiteral("totalCounted"));
  totalDiff_->setObjectName(QStringLiteral("totalDiff"));
  table->addWidget(totalExpected_, r, 1);
  table->addWidget(totalCounted_, r, 2);
  table->addWidget(totalDiff_, r, 3);
  card->column()->addLayout(table);
  card->column()->addWidget(
      note(QStringLiteral("تُحسب المقبوضات من المبالغ المسجّلة في كشوف حسابات النزلاء اليوم. "
                          "المدفوعات عبر زنتافو لا تدخل الصندوق.")));
  verdict_ = new QLabel;
  verdict_->setObjectName(QStringLiteral("verdict"));
  verdict_->setWordWrap(true);
  card->column()->addWidget(verdict_);
  closeButton_ = new QPushButton(QStringLiteral("إغلاق اليومية"));
  closeButton_->setObjectName(QStringLiteral("closeDay"));
  closeButton_->setCursor(Qt::PointingHandCursor);
  HsC::primaryBtn().applyTo(closeButton_);
  connect(closeButton_, &QPushButton::clicked, this, [this] { closeDay(); });
  card->column()->addWidget(closeButton_);
  col->addWidget(card);
  col->addStretch(1);

  scroll->setWidget(holder);
  stack_->addWidget(scroll);
  outer->addWidget(body, 1);

  // The order counts: the tiles enter the grid first, refresh then needs every widget to exist,
  // and load comes last because a QCoro task starts running at once, up to its first real wait.
  // Its returned task is dropped here; the coroutine goes on by itself and guards against the
  // screen's end with a QPointer.
  placeTiles();
  refresh();
  load();
}

// An empty result means the text cannot be read as an amount, or that there is no such field. That
// is kept apart from a count of zero, which is a valid answer.
std::optional<qint64> DayCloseScreen::counted(const QString &key) const {
  const QLineEdit *e = entries_.value(key);
  if (!e) return std::nullopt;
  const std::optional<Money> typed = Money::parse(e->text());
  return typed ? std::optional<qint64>(typed->millis()) : std::nullopt;
}

qint64 DayCloseScreen::expected(const QString &key) const {
  // A closed day answers from its own record, so receipts entered later do not change what it was
  // compared with. An open day uses the fetched receipts, and a method without any counts as zero.
  if (closed_)
    return Money::fromReplyOrZero(closed_->value(QStringLiteral("expected")).toObject().value(key))
        .millis();
  return Money::fromUnits(expected_.value(key, 0.0)).millis();
}

bool DayCloseScreen::countsReadable() const {
  for (const DayCloseGroup &g : dayCloseGroups())
    if (!counted(g.key)) return false;
  return true;
}

// On an open day each count starts from the expected amount, so the user only changes the methods
// that differ. On a closed day the fields show the recorded counts. A method missing from the
// source gets "0", which keeps the field from being left blank.
void DayCloseScreen::prefill() {
  const QJsonObject actual =
      closed_ ? closed_->value(QStringLiteral("actual")).toObject() : QJsonObject();
  for (const DayCloseGroup &g : dayCloseGroups()) {
    std::optional<Money> value;
    if (closed_) {
      if (actual.contains(g.key)) value = Money::fromReplyOrZero(actual.value(g.key));
    } else if (expected_.contains(g.key)) {
      value = Money::fromUnits(expected_.value(g.key));
    }
    QLineEdit *e = entries_.value(g.key);
    // Without the blocker each setText would run refresh while the remaining fields still held
    // their old text. load calls refresh once after all of them are filled.
    const QSignalBlocker quiet(e);
    e->setText(value ? value->entry() : QStringLiteral("0"));
  }
}

// Redraws the whole screen from closed_, the fetched amounts and the typed counts, and changes
// none of them, so it can be called after any change. The verdict follows the sum and not the
// rows: cash expected 100000 and counted 98000 millis, with card expected 50000 and counted 52000,
// gives rows of -2000 and +2000 but a total difference of 0.
void DayCloseScreen::refresh() {
  stack_->setCurrentIndex(loading_ ? 0 : 1);
  const bool isClosed = closed_.has_value();
  qint64 sumExpected = 0, sumCounted = 0;
  bool readable = true;
  for (const DayCloseGroup &g : dayCloseGroups()) {
    const qint64 exp = expected(g.key);
    const auto count = counted(g.key);
    // Added before the count is checked, so the expected total stays complete even when a count is
    // unreadable.
    sumExpected += exp;
    QLineEdit *e = entries_.value(g.key);
    e->setEnabled(!isClosed);
    styleEntry(e, !count);
    expectedCells_.value(g.key)->setText(ltr(Money(exp).plain()));
    QLabel *diffCell = diffCells_.value(g.key);
    if (!count) {
      readable = false;
      diffCell->setText(QStringLiteral("مبلغ غير صالح"));
      diffCell->setStyleSheet(QStringLiteral("color:%1;font-weight:700;").arg(HsC::red.name()));
      // One unreadable count leaves sumCounted incomplete, which is why the totals below then show
      // a dash instead of a partial sum.
      continue;
    }
    sumCounted += *count;
    const qint64 d = *count - exp;
    diffCell->setText(ltr(signedText(d)));
    diffCell->setStyleSheet(
        QStringLiteral("color:%1;font-weight:800;").arg(colourOf(verdictOf(d)).name()));
  }
  totalExpected_->setText(ltr(Money(sumExpected).plain()));
  // For a closed day the tile shows the recorded difference, while the totals row is still added
  // up from the rows above it.
  const qint64 difference =
      isClosed ? storedMillis(*closed_, "difference") : sumCounted - sumExpected;
  if (readable) {
    totalCounted_->setText(ltr(Money(sumCounted).plain()));
    totalDiff_->setText(ltr(signedText(sumCounted - sumExpected)));
    totalDiff_->setStyleSheet(QStringLiteral("color:%1;font-weight:800;")
                                  .arg(colourOf(verdictOf(sumCounted - sumExpected)).name()));
  } else {
    totalCounted_->setText(QStringLiteral("—"));
    totalDiff_->setText(QStringLiteral("—"));
    totalDiff_->setStyleSheet(QStringLiteral("color:%1;font-weight:800;").arg(HsC::muted.name()));
  }

  // Once closed, these tiles read the stored record, so it makes no difference what the live
  // revenue, extras and receipts have become since.
  tiles_[0]->setValue(Money(isClosed ? storedMillis(*closed_, "room_revenue")
                                     : Money::fromUnits(roomRevenue_).millis())
                          .document());
  tiles_[1]->setValue(
      Money(isClosed ? storedMillis(*closed_, "extras_total") : Money::fromUnits(extras_).millis())
          .document());
  tiles_[2]->setValue(
      Money(isClosed ? storedMillis(*closed_, "receipts_total") : sumExpected).document());
  // A recorded difference does not depend on the count fields, so a closed day shows it even if
  // one of them cannot be read.
  if (isClosed || readable) {
    tiles_[3]->setValue(Money(difference).document());
    tiles_[3]->setColor(colourOf(verdictOf(difference)));
  } else {
    tiles_[3]->setValue(QStringLiteral("—"));
    tiles_[3]->setColor(HsC::muted);
  }

  pill_->setText(isClosed ? QStringLiteral("مغلقة") : QStringLiteral("مفتوحة"));
  pill_->setStatus(isClosed ? HsC::green : HsC::amber);
  verdict_->setVisible(!isClosed);
  closeButton_->setVisible(!isClosed);
  if (!isClosed) {
    const QColor tone = readable ? colourOf(verdictOf(difference)) : HsC::red;
    verdict_->setText(readable ? verdictLine(difference) : kFixCounts);
    verdict_->setStyleSheet(QStringLiteral("color:%1;font-weight:700;").arg(tone.name()));
  }
  // busy_ keeps the button off from the moment the close is sent until the reload after it has
  // ended, so the same day is not sent twice from here.
  closeButton_->setEnabled(!busy_ && !loading_ && readable);
}

void DayCloseScreen::placeTiles() {
  // The width the tiles share: the content column, at most kMaxWidth.
  const int available = std::min(width() - 32, kMaxWidth);
  // The 32 subtracted above is the content's left and right margin of 16 each. A screen 671 wide
  // leaves 639 and gets two columns; 672 is the narrowest that can get four.
  const int columns = available >= 640 ? 4 : 2;
  // Most resizes do not cross the limit, and they stop here without touching the grid.
  if (columns == tileColumns_) return;
  tileColumns_ = columns;
  for (KpiTile *t : tiles_)
    tileGrid_->removeWidget(t);
  // The third tile, index 2, goes to row 0, column 2 with four columns, and to row 1, column 0
  // with two.
  for (int i = 0; i < tiles_.size(); ++i)
    tileGrid_->addWidget(tiles_[i], i / columns, i % columns);
  // All four columns are set each time. After a change from four to two, columns 2 and 3 would
  // otherwise keep their stretch and take up width while empty.
  for (int c = 0; c < 4; ++c)
    tileGrid_->setColumnStretch(c, c < columns ? 1 : 0);
}

void DayCloseScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeTiles();
}

void DayCloseScreen::toast(const QString &text) {
  hs::toast(this, text);
}

// The screen can be destroyed during any of the waits, so self is tested after each one before a
// member is touched. The requests get local copies, which live in the coroutine and not in the
// screen. It does not set loading_ to true, so a reload from closeDay leaves the content page in
// view.
QCoro::Task<void> DayCloseScreen::load() {
  QPointer<DayCloseScreen> self = this;
  const QString pid = pid_;
  const QDate day = day_;
  const int hour = dayStartHour_;
  bool failed = false;
  try {
    std::optional<Row> row = co_await HotelSystemService::fetchDayClose(pid, day);
    if (!self) co_return;
    closed_ = std::move(row);
    QMap<QString, double> receipts =
        co_await HotelSystemService::fetchReceiptsByMethod(pid, day, hour);
    if (!self) co_return;
    expected_ = std::move(receipts);
    const double extras = co_await HotelSystemService::fetchExtrasForDay(pid, day, hour);
    if (!self) co_return;
    extras_ = extras;
    // Runs only after all three answers are in, because it needs both the stored close and the
    // receipts to choose what to fill in.
    prefill();
  } catch (...) {
    // The failure may arrive when the screen is already gone, so only a local is set here and the
    // message waits until self has been tested.
    failed = true;
  }
  if (!self) co_return;
  if (failed) toast(kLoadFailed);
  // Cleared after a failure too, or the waiting page would never give way to the content.
  loading_ = false;
  refresh();
}

QCoro::Task<void> DayCloseScreen::closeDay() {
  // A press is ignored when the day is already closed, still loading or being sent.
  if (closed_ || loading_ || busy_) co_return;
  QPointer<DayCloseScreen> self = this;
  if (!countsReadable()) {
    toast(kFixCounts);
    co_return;
  }
  qint64 sumExpected = 0, sumCounted = 0;
  for (const DayCloseGroup &g : dayCloseGroups()) {
    sumExpected += expected(g.key);
    sumCounted += counted(g.key).value_or(0);
  }
  const QString question = confirmText(sumCounted - sumExpected);
  const bool yes = co_await askToClose(this, question);
  // busy_ is not yet set while the question is open, so the state is tested again after the
  // answer, together with whether the screen still exists.
  if (!self || !yes || busy_ || closed_) co_return;
  // The counts as they stand now; the dialog kept them from changing.
  if (!countsReadable()) {
    toast(kFixCounts);
    co_return;
  }
  // Set before the request and followed by refresh, so the button is already disabled when the
  // wait begins.
  busy_ = true;
  refresh();

  QMap<QString, double> expectedMap, actualMap;
  double receipts = 0;
  // Each of the groups gets an entry in both maps, zero included. The amounts go out in units, not
  // in the millis used for comparing. Reading counted without a test is allowed because
  // countsReadable has just passed and nothing is awaited in between.
  for (const DayCloseGroup &g : dayCloseGroups()) {
    const double exp = expected_.value(g.key, 0.0);
    expectedMap.insert(g.key, exp);
    actualMap.insert(g.key, Money(*counted(g.key)).units());
    receipts += exp;
  }
  const QString pid = pid_;
  const QDate day = day_;
  const double extras = extras_;
  const double revenue = roomRevenue_;
  bool failed = false;
  try {
    co_await HotelSystemService::closeDay(actualMap, day, expectedMap, pid, extras, receipts,
                                          revenue);
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  if (failed) toast(kCloseFailed);
  // Loads after a failure as well, so the screen follows what the backend holds. After a
  // successful close this brings in the stored record, and closed_ then locks the fields and hides
  // the button.
  co_await load();
  if (!self) co_return;
  if (!failed) toast(kClosed);
  busy_ = false;
  refresh();
}

// Without a desk in the context there is no controller to ask, and the room revenue tile of an
// open day starts from zero.
QWidget *makeDayClosePage(const PageContext &context, QWidget *parent) {
  double revenue = 0;
  if (context.desk) revenue = context.desk->controller().todayRoomRevenue();
  // The hour the controller's offsets (and so tonight's revenue) were counted by.
  return new DayCloseScreen(context.providerId, revenue, BusinessClock::dayStartHour(), parent);
}
