// Pictures of the work orders, closures, activity log, settings section, bell
// dialog and request pop-up for a person to look at: only when VEL_SHOTS
// names a folder.
#include "../front_desk/screens/main_screen_fixture.h"

#include "features/account/account_pages.h"
#include "features/folio/activity_log_screen.h"
#include "features/folio/room_closures_screen.h"
#include "features/folio/work_orders_screen.h"
#include "features/front_desk/screens/alerts/zv_alerts.h"
#include "features/front_desk/screens/bell/hotel_notifications.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_roles_service.h"
#include "features/reports/hotel_metrics_service.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace desk;

namespace {

// Reads the folder again on each call and does not create it, so the caller must have checked the
// variable and made the folder first.
void save(QWidget *w, const QString &name) {
  w->grab().save(qEnvironmentVariable("VEL_SHOTS") + "/" + name + ".png");
}

// Walks through the main screen's settings, bell and request pop-up, then the work orders,
// closures and activity log as separate windows. Data is put in place before each window is
// opened, and each picture follows a wait for loading or a settle, so that it doesn't catch a
// half-drawn state.
TEST_F(MainScreenTest, DeskRestShots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  QDir().mkpath(folder);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The answer is built later, when the bell asks for its list, so the current time is captured by
  // value.
  rpc.answer("hotel_notif_list", [now](const QJsonObject &) {
    // The minutes count back from now: 4 is just arrived, 1500 is a little over a day ago and 3 *
    // 1440 is three days ago. This gives the list entries of clearly different ages.
    auto n = [&](const char *key, const char *sec, const char *type, const char *title,
                 const char *body, int minutes, bool crit, bool read) {
      return QJsonObject{
          {"key", key},   {"sec", sec},
          {"type", type}, {"title", title},
          {"body", body}, {"at", now.addSecs(-60 * minutes).toString(Qt::ISODateWithMs)},
          {"crit", crit}, {"read", read}};
    };
    return QJsonArray{
        n("a", "r", "new_booking", "طلب حجز جديد من زنتافو", "غرفة مزدوجة · 3 ليالٍ · يصل غداً", 4,
          false, false),
        n("b", "r", "paid_booking_confirm_reminder", "حجز مدفوع ينتظر تأكيد الغرفة",
          "أكّد الغرفة قبل انتهاء المهلة", 25, true, false),
        n("c", "m", "listing_approved", "تمت الموافقة على صفحة الفندق", "", 180, false, true),
        n("d", "m", "staff_lock", "قُفلت بطاقة موظف", "منى — ثلاث محاولات رمز خاطئة", 1500, false,
          false),
        n("e", "m", "withdrawal_approved", "تم تحويل رصيد المحفظة", "12,400 د.ل", 3 * 1440, false,
          true)};
  });
  registerAccountPages();
  signIn({}, {}, true, "عبد الرحمن المبروك");
  open(1400, 900);
  screen->setSection("set");
  settle();
  QTest::qWait(600);
  save(screen.get(), "settings_owner");
  // The settings list is taller than the window, so a second picture is taken with it scrolled to
  // the end.
  if (auto *list = screen->findChild<QScrollArea *>("sectionList")) {
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    settle();
    save(screen.get(), "settings_owner_lower");
  }
  auto *bell = screen->findChild<HotelNotifBell *>();
  // The bell is dereferenced in the lines that follow, so a missing one stops the test here.
  ASSERT_NE(bell, nullptr);
  (void)QTest::qWaitFor([&] { return bell->unread() > 0; }, 30000);
  // The bell's parent is pictured so that the bell is seen in its place in the header.
  QWidget *header = bell->parentWidget();
  save(header, "header_bell");
  // The dialog starts from the items the bell already holds; the awaited refresh then completes
  // before the picture is taken.
  NotifDialog dlg(kHotel, bell->items(), screen.get());
  dlg.show();
  test::await(dlg.refresh());
  settle();
  save(&dlg, "bell_dialog");
  dlg.setFilter("m");
  save(&dlg, "bell_dialog_management");
  dlg.close();

  // The request pop-up until the marketplace gives its own.
  HsReservation r;
  // This id must match the one in the list given to the pop-up below, which looks the request up
  // among the controller's reservations.
  r.id = "b_1";
  r.bookingId = "1";
  r.guest = "خالد الورفلي";
  r.type = "مزدوجة";
  r.status = HsResStatus::pending;
  screen->controller().reservations << r;
  // The result is kept instead of awaited here, since the pop-up waits for an answer and the click
  // that gives it comes further down.
  auto popup = HsZvAlerts::popup(screen.get(), screen->controller(), {"b_1"});
  settle();
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == "zvPopup" && w->isVisible()) {
      save(w, "zv_popup");
      // Answering with the "later" button lets the pending result finish, so the await below can
      // return.
      w->findChild<QPushButton *>("laterButton")->click();
    }
  test::await(std::move(popup));

  // Work orders.
  const QDateTime t0 = now.addSecs(-7200);
  // Three orders are added through the service, so the screen later reads them back as it would
  // real ones.
  test::await(HotelRolesService::addOrder(kHotel, "غرفة 101", QString("r101"),
                                          "تسرب مياه في الحمام", true));
  test::await(HotelRolesService::addOrder(kHotel, "مرافق عامة", std::nullopt,
                                          "المصعد يتوقف بين الطوابق", false));
  test::await(HotelRolesService::addOrder(kHotel, "غرفة 201", QString("r201"),
                                          "تبديل مصباح القراءة", false));
  // The orders are fetched again to learn their ids, and the one in the public area is found by
  // its place text and moved on. The list then shows more than one status.
  for (const HotelWorkOrder &o : test::await(HotelRolesService::fetchOrders(kHotel)))
    if (o.place == "مرافق عامة")
      test::await(HotelRolesService::setOrderStatus(o.id, "in_progress"));
  Q_UNUSED(t0);
  HotelWorkOrdersScreen orders(kHotel, {});
  orders.resize(1000, 760);
  orders.show();
  (void)QTest::qWaitFor([&] { return !orders.loading(); }, 30000);
  settle();
  save(&orders, "work_orders");

  // Closures: one open, one running, one ahead, one past.
  const QDate day = BusinessClock::businessDate(6);
  // No end date makes this closure open-ended.
  test::await(HotelMetricsService::addClosure(kHotel, "r101", "maintenance", "تسرب مياه",
                                              day.addDays(-2), std::nullopt));
  test::await(HotelMetricsService::addClosure(kHotel, "r102", "admin", "حجز لفريق الإدارة", day,
                                              day.addDays(2)));
  test::await(HotelMetricsService::addClosure(kHotel, "r201", "maintenance", "", day.addDays(5),
                                              day.addDays(7)));
  // Room r201 has this past closure and the one ahead, and their dates do not overlap: one ends 18
  // days ago, the other starts in 5.
  test::await(HotelMetricsService::addClosure(kHotel, "r201", "admin", "", day.addDays(-20),
                                              day.addDays(-18)));
  // Closures are stored by room id, so the screen is given the names to show for the ids.
  HotelRoomClosuresScreen closures(
      kHotel, {{"r101", "غرفة 101"}, {"r102", "غرفة 102"}, {"r201", "غرفة 201"}}, {});
  closures.resize(1000, 860);
  closures.show();
  (void)QTest::qWaitFor([&] { return !closures.loading(); }, 30000);
  settle();
  save(&closures, "room_closures");
  // The click returns with the dialog still open, which is why it can be found and pictured from
  // here.
  closures.findChild<QPushButton *>("addButton")->click();
  settle();
  if (auto *dlg = closures.findChild<QDialog *>("closureDialog")) {
    save(dlg, "room_closure_dialog");
    dlg->reject();
    settle();
  }

  // Activity log against a fake backend.
  auto *backend = new test::FakeBackend;
  // The fake takes the place of the backend before a log screen is built. The pointer is kept
  // because the summary procedure is swapped further down.
  BackendClient::setInstance(backend);
  backend->procedures["hotel_activity_summary"] = [](const QJsonValue &) {
    return QJsonObject{
        {"total", 128},
        {"cancel", 3},
        {"money", 41},
        {"actors", 4},
        {"people", QJsonArray{QJsonObject{{"id", "u1"}, {"name", "منى"}, {"role", "الاستقبال"}}}}};
  };
  backend->procedures["hotel_activity_list"] = [now](const QJsonValue &) {
    QJsonArray out;
    const char *kinds[] = {"res", "money", "cancel", "zv", "close", "set", "money"};
    const char *actions[] = {"حجز جديد",        "دفعة نقدية",  "إلغاء حجز",
                             "قبول طلب زنتافو", "إغلاق اليوم", "تعديل صلاحيات موظف",
                             "خصم على الإقامة"};
    // The entries are nine hours apart, so the seven reach back 54 hours and fall on several days.
    // The first four carry a room, guest and reference, and the second alone has before and after
    // texts.
    for (int i = 0; i < 7; ++i)
      out.append(
          QJsonObject{{"id", 900 - i},
                      {"kind", kinds[i]},
                      {"action", actions[i]},
                      {"actor_name", i % 2 ? "منى" : "سالم"},
                      {"actor_role", i % 2 ? "الاستقبال" : "المدير"},
                      {"room", i < 4 ? QString::number(101 + i) : QString()},
                      {"guest", i < 4 ? "خالد الورفلي" : ""},
                      {"ref", i < 4 ? QString("A%1").arg(300 + i) : QString()},
                      {"before_txt", i == 1 ? "المدفوع 0 د.ل" : ""},
                      {"after_txt", i == 1 ? "المدفوع 250 د.ل" : ""},
                      {"created_at", now.addSecs(-3600 * 9 * i).toString(Qt::ISODateWithMs)}});
    return out;
  };
  {
    // The inner scope destroys this screen before the summary procedure is replaced below.
    HotelActivityScreen log(kHotel, true);
    log.resize(1100, 900);
    log.show();
    (void)QTest::qWaitFor([&] { return !log.loading(); }, 30000);
    settle();
    save(&log, "activity_log");
    // The cash payment is the entry to expand, because it is the one with before and after texts
    // to reveal.
    for (QFrame *f : log.findChildren<QFrame *>("entry"))
      if (f->findChild<QLabel *>("entryTitle")->text() == "دفعة نقدية") {
        // The entry is a plain frame without a click() of its own, so a left-button release is
        // sent to it directly. The event is handled before sendEvent returns.
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f, &up);
        break;
      }
    settle();
    save(&log, "activity_log_expanded");
  }
  // The body only throws, so the return type has to be written out; otherwise it would be deduced
  // as void and not fit the procedure. 42501 is the PostgreSQL code for insufficient privilege.
  backend->procedures["hotel_activity_summary"] = [](const QJsonValue &) -> QJsonValue {
    throw BackendError("denied", "42501");
  };
  {
    // The list procedure still answers here, so the picture shows the screen when the summary
    // alone is refused.
    HotelActivityScreen log(kHotel, true);
    log.resize(900, 400);
    log.show();
    (void)QTest::qWaitFor([&] { return !log.loading(); }, 30000);
    settle();
    save(&log, "activity_log_refused");
  }
  // Takes the fake out once both log screens are gone, so that later tests don't reach it.
  BackendClient::setInstance(nullptr);
}

} // namespace
