/*
 * Builds the desk's home page: the day's figures, quick buttons, arrivals, departures and pending
 * requests, under a shift bar for receptionists. Each controller change calls rebuild(), which
 * gives place() a key and a builder for each part; place() keeps a widget whose key is unchanged
 * and otherwise swaps in a new one at the same position. Lists and dialogs of other areas come
 * through homeParts(), whose entries may be empty and are tested before use. makeHomePage chooses
 * between this view and the owner's dashboard.
 */
#include "features/front_desk/screens/home/home_view.h"

#include "core/page_registry.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/flow_layout.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "features/front_desk/screens/accounts/new_expense_dialog.h"
#include "features/front_desk/screens/home/home_parts.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "features/stays/hs_controller.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

// One shared set for the whole program, made on first use, so views can fill their parts during
// start-up in whatever order they come.
HomeParts &homeParts() {
  static HomeParts parts;
  return parts;
}

// Base total plus extras less payments: 300 plus 50 less 200 leaves 150. An overpaid stay comes
// out negative.
double departureBalance(const HsReservation &r) {
  return r.baseTotal() + r.extras - r.paid;
}

// Compares in millis, so the tiny remainders of double arithmetic do not count as debt: 4 millis
// is settled, 5 is due, and a negative balance is not due.
bool departureDue(double balance) {
  return Money::fromUnits(balance).millis() > 4;
}

namespace {

QHBoxLayout *tileRow(const QList<KpiTile *> &tiles) {
  auto *row = new QHBoxLayout;
  row->setSpacing(10);
  for (KpiTile *t : tiles)
    row->addWidget(t, 1);
  return row;
}

// The folio is another area's page: offered once it is registered.
bool folioOffered() {
  return bool(homeParts().openFolio) && PageRegistry::global().isBuilt(QStringLiteral("folio"));
}

// Rounds to the nearest whole percent: 0.756 gives 76%.
QString percent(double fraction) {
  return QString::number(qint64(std::llround(fraction * 100))) + QLatin1Char('%');
}

} // namespace

HomeView::HomeView(HotelSystemScreen &host, QWidget *parent) : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("homeView"));
  page_ = new QVBoxLayout(this);
  page_->setContentsMargins(0, 0, 0, 0);
  page_->setSpacing(12);
  connect(&host_.controller(), &HsController::changed, this, &HomeView::rebuild);
  rebuild();
}

// Starts a part: makes its widget without a parent and points column_ at its layout, where the
// builder adds the contents. The next begin() moves column_ on, so it serves just the part in
// hand.
QWidget *HomeView::begin() {
  auto *part = new QWidget;
  column_ = new QVBoxLayout(part);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);
  return part;
}

// Keeps the part if the stored key has the same type and value, so whatever a builder shows has to
// be reflected in its key, or the page keeps the old content. The order of the first calls sets
// the order of the parts: a new one is appended, a later one takes its predecessor's slot.
template <class Key, class Make> void HomeView::place(Part &part, Key key, Make make) {
  if (const Key *was = std::any_cast<Key>(&part.key); part.widget && was && *was == key) return;
  QWidget *made = make();
  if (part.widget) {
    // A part holding the focus (its button was just pressed) hands it to the page first: hidden
    // with the focus, it would pass it to the next button down, and the page would scroll there.
    if (QWidget *f = QApplication::focusWidget();
        f && (f == part.widget || part.widget->isAncestorOf(f)))
      setFocus(Qt::OtherFocusReason);
    // replaceWidget() hands back the old layout item, which is ours to delete. The widget itself
    // goes later, since the click that led here may come from a button inside it.
    delete page_->replaceWidget(part.widget, made);
    part.widget->hide();
    part.widget->deleteLater();
  } else {
    page_->addWidget(made);
  }
  // Shown and placed at once, not at the layout's next turn, so that the page
  // is never laid out without it; a part with nothing in it takes no space.
  made->setVisible(!made->layout() || made->layout()->count() > 0);
  page_->activate();
  part.widget = made;
  part.key = std::move(key);
}

// The bar reads its shift again at each change of the desk and keeps what it
// shows meanwhile: it stays for as long as the user is a receptionist.
void HomeView::keepShiftBar() {
  const HsController &c = host_.controller();
  const bool wanted = !c.access.isOwner && c.access.role == QStringLiteral("reception");
  if (!wanted) {
    if (shiftBar_) {
      shiftBar_->hide();
      shiftBar_->deleteLater();
      shiftBar_ = nullptr;
    }
    return;
  }
  if (shiftBar_) return;
  PageContext ctx;
  ctx.providerId = host_.providerId();
  ctx.hotelName = host_.hotelName();
  ctx.embedded = true;
  ctx.desk = &host_;
  // The registry may give nothing; shiftBar_ then stays null and the next rebuild asks again.
  shiftBar_ = PageRegistry::global().make(kShiftBarPage, ctx);
  if (shiftBar_) page_->insertWidget(0, shiftBar_);
}

void HomeView::rebuild() {
  const HsController &c = host_.controller();
  const HomeParts &parts = homeParts();
  const QString symbol = HotelProfile::currencySymbol();
  keepShiftBar();

  const HsStats s = c.stats();
  const auto &m = c.metrics;
  // The tuple copies the metrics, so the key is a snapshot to compare with next time, not a
  // reference to the controller's live value. The builder may capture by reference because place()
  // runs it before returning.
  place(figures_, std::tuple(s.available, s.arrivals, s.departures, m, symbol), [&] {
    const QString none = QStringLiteral("—");
    QWidget *figures = begin();
    column_->addLayout(tileRow({
        hsv::kpi(m ? percent(m->tonight.occupancy) : none, QStringLiteral("الإشغال الليلة"),
                 HsC::blue),
        hsv::kpi(QString::number(s.available), QStringLiteral("متاحة الآن"), HsC::green),
        hsv::kpi(QString::number(s.arrivals), QStringLiteral("وصول اليوم"), HsC::amber),
        hsv::kpi(QString::number(s.departures), QStringLiteral("مغادرة اليوم"), HsC::red),
    }));
    column_->addLayout(tileRow({
        hsv::kpi(m ? Money(m->tonight.adr).plain() : none, QStringLiteral("ADR الليلة ") + symbol,
                 HsC::blue),
        hsv::kpi(m ? Money(m->tonight.revpar).plain() : none,
                 QStringLiteral("RevPAR الليلة ") + symbol, HsC::blue),
        hsv::kpi(m ? percent(m->monthToDate.occupancy) : none, QStringLiteral("إشغال الشهر"),
                 HsC::blue),
    }));
    return figures;
  });

  // The button handlers run long after this call, so they hold a guarded pointer to the screen,
  // and those that use a part look it up again when pressed.
  QPointer<HotelSystemScreen> screen = &host_;
  // The key is three yes-or-no answers, so a change that alters none of them leaves the buttons,
  // and the focus on them, alone.
  place(buttons_, std::tuple(bool(parts.newReservation), bool(parts.pickForCheckIn), canExpense(c)),
        [&] {
          // The quick buttons wrap onto more lines in a narrow window.
          auto *buttonRow = new QWidget;
          buttonRow->setObjectName(QStringLiteral("homeButtons"));
          auto *buttons = new FlowLayout(buttonRow, 8, 8);
          if (parts.newReservation) {
            auto *b = hsv::btn(QStringLiteral("＋ حجز جديد"), [screen] {
              if (screen && homeParts().newReservation) homeParts().newReservation(*screen);
            });
            b->setObjectName(QStringLiteral("homeNewReservation"));
            buttons->addWidget(b);
          }
          if (parts.pickForCheckIn) {
            auto *b = hsv::btn(QStringLiteral("تسجيل دخول"),
                               [screen] {
                                 if (screen && homeParts().pickForCheckIn)
                                   homeParts().pickForCheckIn(*screen);
                               },
                               {.outlined = true});
            b->setObjectName(QStringLiteral("homeCheckIn"));
            buttons->addWidget(b);
          }
          if (canExpense(c)) {
            auto *b = hsv::btn(QStringLiteral("＋ مصروف"),
                               [screen] {
                                 if (screen) openNewExpense(*screen);
                               },
                               {.outlined = true});
            b->setObjectName(QStringLiteral("homeExpense"));
            buttons->addWidget(b);
          }
          return buttonRow;
        });

  // The arrivals are the board's: made again when a stay or a room changed.
  place(arrivals_,
        parts.arrivalsList ? std::optional(std::pair(c.reservations, c.rooms)) : std::nullopt, [&] {
          QWidget *arrivals = begin();
          if (parts.arrivalsList)
            column_->addWidget(hsv::card({hsv::heading(QStringLiteral("🛬 وصول اليوم")),
                                          parts.arrivalsList(host_)}));
          return arrivals;
        });
  // folioOffered() is in the key since it decides whether the rows carry a folio button; the list
  // alone would not change when the folio page gets registered.
  place(departures_, std::pair(c.departuresToday(), folioOffered()), [&] {
    QWidget *leaving = begin();
    column_->addWidget(
        hsv::card({hsv::heading(QStringLiteral("🛫 مغادرة اليوم"),
                                QString::number(s.departures) + QStringLiteral(" نزيل")),
                   departuresList()}));
    return leaving;
  });
  place(pending_, parts.pendingList ? std::optional(c.pending()) : std::nullopt, [&] {
    QWidget *pending = begin();
    if (parts.pendingList)
      column_->addWidget(
          hsv::card({hsv::heading(QStringLiteral("📥 طلبات زنتافو"), QStringLiteral("بانتظار ردك")),
                     parts.pendingList(host_)}));
    return pending;
  });
}

QWidget *HomeView::departuresList() {
  const QList<HsReservation> leaving = host_.controller().departuresToday();
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("departuresList"));
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  if (leaving.isEmpty()) {
    col->addWidget(hsv::note(QStringLiteral("لا توجد مغادرة اليوم.")));
    return w;
  }
  // Balances that are not due count as settled and stay out of the sum, so an overpayment does not
  // lower what others owe: 120, -30 and 0 give 120 due and 2 settled.
  int settled = 0;
  double due = 0;
  for (const HsReservation &r : leaving) {
    const double b = departureBalance(r);
    if (departureDue(b))
      due += b;
    else
      ++settled;
  }
  const bool owing = departureDue(due);
  col->addLayout(tileRow({
      hsv::kpi(QString::number(leaving.size()), QStringLiteral("مغادرون"), HsC::blue),
      hsv::kpi(QString::number(settled), QStringLiteral("مسدَّد"), HsC::green),
      hsv::kpi(Money::fromUnits(due).desk(), QStringLiteral("متبقٍّ للتحصيل"),
               owing ? HsC::red : HsC::green),
  }));
  col->addSpacing(6);

  QPointer<HotelSystemScreen> screen = &host_;
  // Asked once so that the rows agree; a press checks the part again.
  const bool canOpen = folioOffered();
  for (const HsReservation &r : leaving) {
    auto *name = new QWidget;
    auto *nameRow = new QHBoxLayout(name);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(8);
    nameRow->addWidget(hsv::guestName(r.guest));
    nameRow->addWidget(hsv::srcTag(r.platform));
    nameRow->addStretch(1);
    // The dash stands for a stay without a room, both in the row and in the call to openFolio.
    const QString room = r.room.value_or(QStringLiteral("—"));

    auto *end = new QWidget;
    auto *endRow = new QHBoxLayout(end);
    endRow->setContentsMargins(0, 0, 0, 0);
    endRow->setSpacing(8);
    const double b = departureBalance(r);
    if (departureDue(b)) {
      auto *amount = new QLabel(Money::fromUnits(b).desk());
      amount->setObjectName(QStringLiteral("departureDue"));
      amount->setStyleSheet(QStringLiteral("color:%1;font-weight:800;").arg(HsC::red.name()));
      endRow->addWidget(amount);
    } else {
      auto *paid = new Chip(QStringLiteral("مسدَّد"), HsC::green);
      paid->setObjectName(QStringLiteral("departurePaid"));
      endRow->addWidget(paid);
    }
    if (canOpen) {
      // The button outlives the local list, so it keeps its own copy of the stay.
      const HsReservation stay = r;
      auto *folio = hsv::btn(QStringLiteral("كشف الحساب"),
                             [screen, stay, room] {
                               if (screen && homeParts().openFolio)
                                 homeParts().openFolio(*screen, stay, room);
                             },
                             {.outlined = true, .small = true});
      folio->setObjectName(QStringLiteral("departureFolio"));
      endRow->addWidget(folio);
    }
    // Nights are the difference of the two days: inDay 10 and outDay 13 give 3.
    QWidget *line = hsv::row(name,
                             QStringLiteral("غرفة ") + room + QStringLiteral(" · ") +
                                 QString::number(r.outDay - r.inDay) + QStringLiteral(" ليلة"),
                             end);
    line->setObjectName(QStringLiteral("departure"));
    col->addWidget(line);
  }
  return w;
}

// Returns null when the context leads to no main screen. Everyone but the owner gets the plain
// view; the owner gets the dashboard, or the same view in a scroll area of its own when the
// registry makes none.
QWidget *makeHomePage(const PageContext &context, QWidget *parent) {
  auto *host = HotelSystemScreen::of(context);
  if (!host) return nullptr;
  if (!host->controller().access.isOwner) return new HomeView(*host, parent);
  if (QWidget *dashboard = PageRegistry::global().make(kDashboardPage, context, parent))
    return dashboard;
  // The owner's home is shown outside the section's scroll, as the dashboard
  // scrolls itself.
  auto *scroll = new QScrollArea(parent);
  scroll->setObjectName(QStringLiteral("ownerHome"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *inner = new QWidget;
  inner->setObjectName(QStringLiteral("ownerHomeInner"));
  // Selecting by object name keeps the background from spreading to the child widgets.
  inner->setStyleSheet(
      QStringLiteral("QWidget#ownerHomeInner{background:%1;}").arg(HsC::bg.name()));
  auto *col = new QVBoxLayout(inner);
  col->setContentsMargins(12, 12, 12, 40);
  col->addWidget(new HomeView(*host));
  // Takes up the spare height, so the view stays at the top of a tall window.
  col->addStretch(1);
  scroll->setWidget(inner);
  return scroll;
}
