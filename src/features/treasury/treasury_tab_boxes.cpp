/*
 * Shows the treasuries as clickable cards with a liquidity banner, and below them the ledger of
 * the selected one. The state is a selected id, a period key and an optional ledger; an empty
 * ledger means it is still loading. A tap or a new period changes that state, redraws at once and
 * starts loadLedger, which redraws again when a matching reply arrives. Counting, hand-over and
 * editing copy the selected record, open a dialog owned by the screen and submit through it.
 */
#include "features/treasury/treasury_tab_boxes.h"

#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/hs_style.h"
#include "core/ui/view_kit.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "features/treasury/hotel_treasuries_screen.h"
#include "features/treasury/treasury_dialogs.h"
#include "features/treasury/treasury_rules.h"
#include "features/treasury/treasury_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A card that answers a click (the treasury cards).
class TapCard : public QFrame {
public:
  // Takes a plain callback instead of offering a signal, which the class could not declare without
  // Q_OBJECT.
  TapCard(std::function<void()> tap, QWidget *parent = nullptr)
      : QFrame(parent), tap_(std::move(tap)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  // Acts on release and inside the card's bounds, so pressing and then dragging off the card
  // cancels the tap.
  void mouseReleaseEvent(QMouseEvent *e) override {
    // The page is rebuilt with deleteLater, so the card outlives the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && tap_) tap_();
  }

private:
  std::function<void()> tap_;
};

// Texts that open with digits keep to the leading edge of a right-to-left line.
QLabel *lead(QLabel *l) {
  // AlignAbsolute stops Qt from mirroring the alignment in a right-to-left layout; without it
  // AlignRight would end up on the left.
  l->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

QString kindIcon(const QString &kind) {
  if (kind == "reception"_L1) return u"🛎"_s;
  if (kind == "admin"_L1) return u"💼"_s;
  if (kind == "accountant"_L1) return u"🧮"_s;
  if (kind == "bank"_L1) return u"🏦"_s;
  // The purse covers "custom" and any kind not listed above.
  return u"👛"_s;
}

} // namespace

using tre::label;
using tre::named;
using tre::spinner;

TreasuryTabBoxes::TreasuryTabBoxes(HotelTreasuriesScreen &screen) : TreasuryTab(screen) {}

// The pointer leads into the shared summary and is good just until that summary is replaced. Code
// that waits for a reply or a dialog must copy the record first, as editTreasury and count do.
// Null means no summary, no selection, or an id the summary no longer holds.
const HTre *TreasuryTabBoxes::selected() const {
  return summary_ && !selectedId_.isEmpty() ? summary_->find(selectedId_) : nullptr;
}

// Drops a selection that the given summary does not contain, together with its ledger, so that no
// rows remain for a vanished treasury. A summary without treasuries leaves the selection as it is.
void TreasuryTabBoxes::keepIn(const HTreSummary &s) {
  if (!s.treasuries.isEmpty() && !s.find(selectedId_)) {
    selectedId_.clear();
    ledger_.reset();
  }
}

// Fetches the ledger of the current selection and period. Several calls may be under way at once,
// since each tap starts one; the values copied before the wait decide whether a reply is still
// wanted.
QCoro::Task<void> TreasuryTabBoxes::loadLedger() {
  if (selectedId_.isEmpty()) co_return;
  // The tab may be destroyed during the request, so this guard must be tested before any member is
  // read after the wait.
  QPointer<TreasuryTabBoxes> self = this;
  const QString id = selectedId_;
  const QString period = period_;
  // Today's date comes from the business clock, the same source the reports use for hotel times,
  // so the range does not depend on a separate reading of the device date.
  const auto [from, to] = tre::range(period, BusinessClock::today());
  try {
    HTreLedger l = co_await HotelTreasuryService::ledger(id, from, to);
    // A statement of another treasury, or of an earlier period choice, is late.
    if (!self || selectedId_ != id || period_ != period) co_return;
    ledger_ = std::move(l);
    redraw();
  } catch (...) {
    // The card keeps what it shows until the next reload.
  }
}

// A second tap on the selected treasury closes its ledger. The id may be a reference into the
// tapped card's callback, which stays valid through the redraw because the old body is deleted
// later, not at once.
void TreasuryTabBoxes::tapTreasury(const QString &id) {
  // Must come before the redraw, or the card would show the previous treasury's rows under the new
  // name.
  ledger_.reset();
  if (id == selectedId_) {
    selectedId_.clear();
    redraw();
    return;
  }
  selectedId_ = id;
  // Drawing before loading marks the card as selected and shows the spinner straight away, without
  // waiting for the server.
  redraw();
  loadLedger();
}

// Changes the state alone; the caller still has to redraw and load the ledger for the choice to
// appear.
void TreasuryTabBoxes::select(const QString &id) {
  selectedId_ = id;
  ledger_.reset();
}

// Unlike a change of treasury, this keeps the present rows on screen until the reply replaces
// them. The first redraw just moves the highlight to the chosen period.
void TreasuryTabBoxes::setPeriod(const QString &period) {
  period_ = period;
  redraw();
  loadLedger();
}

// Creating needs no selection, while editing does nothing without one.
QCoro::Task<void> TreasuryTabBoxes::editTreasury(bool create) {
  if (!summary_) co_return;
  const HTre *current = create ? nullptr : selected();
  if (!create && !current) co_return;
  std::optional<HTre> treasury;
  // Copied because the summary can be replaced while the dialog is open, which would leave the
  // pointer dangling.
  if (current) treasury = *current;
  auto *dlg = new TreasuryEditDialog(treasury, &screen_);
  const QString pid = pid_;
  if (!treasury) {
    // The form is read when the action runs. An opening balance is sent on creation alone; the
    // update below sends the active flag instead.
    const Action action = [pid, dlg]() {
      const TreasuryEditDialog::Result r = dlg->request();
      return HotelTreasuryService::create(pid, r.color, r.name, r.opening, r.owner, r.receptionOk);
    };
    co_await screen_.submit(dlg, action, u"تم إنشاء الخزينة"_s);
    co_return;
  }
  const QString id = treasury->id;
  const Action action = [id, dlg]() {
    const TreasuryEditDialog::Result r = dlg->request();
    return HotelTreasuryService::update(id, r.active, r.color, r.name, r.owner, r.receptionOk);
  };
  co_await screen_.submit(dlg, action, u"تم الحفظ"_s);
}

// Serves both a plain count and a drawer hand-over. The two share the dialog and the result
// message and differ in the service call.
QCoro::Task<void> TreasuryTabBoxes::count(bool handover) {
  const HTre *t = selected();
  if (!t) co_return;
  const HTre treasury = *t;
  auto *dlg = new CountDialog(treasury, handover, &screen_);
  // The action writes the difference and the message reads it afterwards. Shared ownership lets
  // both closures reach the same value, even when they are copied.
  auto diff = std::make_shared<qint64>(0);
  const QString id = treasury.id;
  // This lambda is itself a coroutine, and its captures live in the closure, not in the coroutine
  // frame, so the closure has to stay alive until the call has finished.
  const Action action = [handover, id, dlg, diff]() -> QCoro::Task<void> {
    const CountDialog::Result r = dlg->request();
    *diff = handover ? co_await HotelTreasuryService::handover(id, r.counted, r.note)
                     : co_await HotelTreasuryService::count(id, r.counted, r.note);
  };
  // Passed as a function, since the wording depends on a difference that is unknown until the
  // action has completed.
  const Message message = [handover, diff] {
    return std::optional<QString>(tre::countResult(handover, *diff));
  };
  co_await screen_.submit(dlg, action, message);
}

// Lays out banner, card grid and ledger from top to bottom. The summary must be loaded; when it
// lists no treasuries, a single note replaces all three.
QWidget *TreasuryTabBoxes::build() {
  if (summary_->treasuries.isEmpty())
    return vk::card({vk::note(u"لا توجد خزائن مسندة إليك. اطلب من المدير أن يسند لك خزينة."_s)});
  auto *tab = new QWidget;
  auto *col = new QVBoxLayout(tab);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);

  auto *banner = new QFrame;
  banner->setObjectName(u"totalBanner"_s);
  banner->setStyleSheet(
      u"QFrame#totalBanner{background:%1;border-radius:14px;}"_s.arg(HsC::navy.name()));
  auto *bannerRow = new QHBoxLayout(banner);
  bannerRow->setContentsMargins(20, 14, 20, 14);
  auto *totals = new QVBoxLayout;
  totals->addWidget(label(u"إجمالي السيولة في الخزائن"_s, u"color:#C9D4F5;font-size:10pt;"_s));
  QLabel *total = label(Money(summary_->total()).screenIsolated(),
                        u"color:white;font-size:20pt;font-weight:800;"_s);
  total->setObjectName(u"total"_s);
  totals->addWidget(total);
  bannerRow->addLayout(totals);
  bannerRow->addStretch(1);
  // Money still on its way between treasuries is shown apart from the total, and the figure is
  // left out when there is none.
  if (summary_->transit != 0) {
    auto *transit = new QVBoxLayout;
    transit->addWidget(
        label(u"في الطريق (معلّق)"_s, u"color:#FBBF24;font-size:10pt;font-weight:700;"_s));
    QLabel *amount = label(Money(summary_->transit).screenIsolated(),
                           u"color:#FBBF24;font-size:14pt;font-weight:800;"_s);
    amount->setObjectName(u"transit"_s);
    transit->addWidget(amount);
    bannerRow->addLayout(transit);
  }
  col->addWidget(banner);

  auto *cards = new QWidget;
  auto *grid = new QGridLayout(cards);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(10);
  const int perRow = screen_.cardsPerRow();
  // Cards fill row by row: with three per row, index 5 lands in row 1, column 2. The count per row
  // must be above zero, as it is the divisor.
  for (qsizetype i = 0; i < summary_->treasuries.size(); ++i)
    grid->addWidget(treasuryCard(summary_->treasuries.at(i)), int(i / perRow), int(i % perRow));
  // This column lies one past the last card and is empty. It takes the spare width, so the
  // fixed-width cards stay together instead of spreading out.
  grid->setColumnStretch(perRow, 1);
  col->addWidget(cards);

  if (const HTre *t = selected())
    col->addWidget(ledgerCard(*t));
  else
    col->addWidget(vk::card({vk::note(u"اضغط على خزينة لعرض حركاتها وتنفيذ الجرد أو التعديل."_s)}));
  return tab;
}

QWidget *TreasuryTabBoxes::treasuryCard(const HTre &t) {
  const bool on = t.id == selectedId_;
  const QColor colour = tre::colorOf(t.color);
  // The id is copied because the callback outlives the reference passed in here.
  auto *card = new TapCard([this, id = t.id] { tapTreasury(id); });
  card->setObjectName(u"treasury_"_s + t.id);
  card->setFixedWidth(232);
  // The rule names this one object because QLabel derives from QFrame; a bare QFrame selector
  // would put the border around the labels inside as well. The name in the selector has to match
  // the object name set above.
  card->setStyleSheet(
      u"QFrame#treasury_%1{background:%2;border:%3px solid %4;border-radius:14px;}"_s.arg(
          t.id, on ? u"#F0F5FF"_s : u"white"_s, on ? u"2"_s : u"1"_s,
          on ? HsC::blue.name() : HsC::line.name()));
  auto *col = new QVBoxLayout(card);
  col->setContentsMargins(0, 0, 0, 12);
  col->setSpacing(6);
  auto *strip = new QFrame(card);
  strip->setFixedHeight(5);
  // The radius is one less than the card's 14, so the strip follows the inside of its border.
  strip->setStyleSheet(
      u"background:%1;border-top-left-radius:13px;border-top-right-radius:13px;"_s.arg(
          colour.name()));
  col->addWidget(strip);
  auto *inner = new QVBoxLayout;
  inner->setContentsMargins(14, 4, 14, 0);
  inner->setSpacing(4);
  auto *top = new QHBoxLayout;
  top->addWidget(label(kindIcon(t.kind), u"font-size:16pt;color:%1;"_s.arg(colour.name())));
  top->addStretch(1);
  if (!t.active) top->addWidget(new Chip(u"موقوفة"_s, HsC::muted, card));
  inner->addLayout(top);
  inner->addWidget(
      label(t.name, u"font-weight:800;color:%1;font-size:11pt;"_s.arg(HsC::ink.name())));
  QLabel *balance = label(Money(t.balance).screenIsolated(),
                          u"font-weight:800;font-size:16pt;color:%1;"_s.arg(
                              t.balance < 0 ? HsC::red.name() : HsC::ink.name()));
  balance->setObjectName(u"balance"_s);
  inner->addWidget(balance);
  inner->addWidget(label(tre::cardLine(t), u"color:%1;font-size:9pt;"_s.arg(HsC::muted.name())));
  col->addLayout(inner);
  return card;
}

// Has three forms below the same heading: a spinner while the ledger is absent, a note with the
// closing balance when the period has no rows, and otherwise one tile per row. The heading comes
// first in all of them, so the period can be changed while loading.
QWidget *TreasuryTabBoxes::ledgerCard(const HTre &t) {
  Card *card = vk::card({});
  named(card, u"ledgerCard"_s);
  auto *head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(label(u"حركات "_s + t.name,
                        u"font-weight:800;font-size:12pt;color:%1;"_s.arg(HsC::ink.name())));
  // The mark U+200F ahead of the 7 makes that label read from right to left although it opens with
  // a digit.
  head->addWidget(
      vk::choiceRow(
          {{u"today"_s, u"اليوم"_s}, {u"7"_s, u"\u200F7 أيام"_s}, {u"month"_s, u"هذا الشهر"_s}},
          period_, [this](const QString &key) { setPeriod(key); }),
      1);
  if (tre::canCount(t)) {
    QPushButton *b = button(
        u"☑ جرد وإقفال"_s, [this] { count(false); }, "plain");
    b->setObjectName(u"count"_s);
    head->addWidget(b);
  }
  // Hand-over is a narrower right than counting, so a treasury with this button also has the one
  // above.
  if (tre::canHandover(t)) {
    QPushButton *b = button(
        u"📥 تسليم الدرج"_s, [this] { count(true); }, "primary");
    b->setObjectName(u"handover"_s);
    head->addWidget(b);
  }
  if (summary_->isManager) {
    QPushButton *b = button(
        u"✎ تعديل"_s, [this] { editTreasury(false); }, "plain");
    b->setObjectName(u"edit"_s);
    head->addWidget(b);
  }
  card->column()->addLayout(head);
  if (!ledger_) {
    card->column()->addWidget(spinner());
    return card;
  }
  if (ledger_->rows.isEmpty()) {
    card->column()->addWidget(vk::note(u"لا توجد حركات في هذه الفترة. الرصيد "_s +
                                       Money(ledger_->closing).screenIsolated()));
    return card;
  }
  // The server sends the oldest first; the newest is shown on top.
  for (auto it = ledger_->rows.crbegin(); it != ledger_->rows.crend(); ++it) {
    const HTreRow &r = *it;
    // The debit side alone decides the direction; a row without a debit is shown as money going
    // out.
    const bool in = r.debit > 0;
    auto *tile = new QFrame;
    tile->setObjectName(u"ledgerRow"_s);
    tile->setStyleSheet(u"QFrame#ledgerRow{border-bottom:1px solid %1;}"_s.arg(HsC::line.name()));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(10);
    // A transfer gets its own colour and arrow on the badge, while the amount further down keeps
    // green or red, so the direction of a transfer can still be seen.
    const QColor tone = r.isTransfer ? HsC::blue : (in ? HsC::green : HsC::red);
    QLabel *badge = label(r.isTransfer ? u"⇄"_s : (in ? u"↙"_s : u"↗"_s),
                          u"background:%1;color:%2;border-radius:16px;font-size:13pt;"
                          u"font-weight:700;"_s.arg(HsC::tagBg(tone).name(), tone.name()));
    // Twice the radius of 16 set in the style, which makes the badge a circle.
    badge->setFixedSize(32, 32);
    badge->setAlignment(Qt::AlignCenter);
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(label(r.desc, u"font-weight:700;color:%1;"_s.arg(HsC::ink.name())));
    texts->addWidget(lead(label(r.date, u"color:%1;font-size:9pt;"_s.arg(HsC::muted.name()))));
    row->addLayout(texts, 1);
    // The sign comes from the side the amount is on: a debit of 2500 gets a plus, a credit of 2500
    // a minus.
    QLabel *amount =
        label((in ? u"+"_s : u"−"_s) + Money(in ? r.debit : r.credit).screen(),
              u"font-weight:800;color:%1;"_s.arg(in ? HsC::green.name() : HsC::red.name()));
    amount->setObjectName(u"rowAmount"_s);
    row->addWidget(amount);
    card->column()->addWidget(tile);
  }
  return card;
}
