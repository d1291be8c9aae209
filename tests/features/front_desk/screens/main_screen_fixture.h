#pragma once

#include "features/stays/desk_fixture.h"

#include "core/page_registry.h"
#include "features/front_desk/front_desk_pages.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/hotel_common/hotel_perms.h"
#include "features/hotel_common/hotel_tables.h"
#include "features/stays/hs_controller.h"
#include "features/stays/hs_data.h"
#include "offline/desktop_auth.h"
#include "offline/offline_sync.h"
#include "offline/table_catalogue.h"
#include "support/builders.h"
#include "support/scripted_rpc.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace desk {

// Every section id of the main screen, in side-bar order, "more" left out.
inline const QStringList kSectionIds = {"home",   "board",    "res", "house", "acc",     "tre",
                                        "cus",    "out",      "shf", "att",   "rep",     "staff",
                                        "direct", "channels", "pay", "zv",    "profile", "set"};

// The sections whose views registerFrontDeskViews provides.
inline const QStringList kDeskViews = {"home", "board", "res", "house", "acc", "set"};

// The small hotel with a signed-in user and scripted remote procedures. The
// sections given views here are put back as they were afterwards.
class MainScreenTest : public DeskTest {
public:
  void SetUp() override {
    OfflineSync::instance();
    DeskTest::SetUp();
    HsData::resetForTests();
    registerFrontDeskPages();
    put("hotel_system_settings",
        {{"provider_id", kHotel}, {"enabled", true}, {"accept_platform_requests", true}});
    savedAccess_ = HsController::refreshAccessHook;
    savedSync_ = HsController::syncNowHook;
    HsController::refreshAccessHook = []() -> QCoro::Task<void> { co_return; };
    HsController::syncNowHook = []() -> QCoro::Task<void> { co_return; };
    OfflineClient::setCurrentUserId([] { return QStringLiteral("u1"); });
    rpc.install();
    OfflineClient::setOnline([this] { return online; });
    // What the main screen and its pages ask of the backend on their own: not
    // found, unless a test answers it.
    for (const char *name : {"hotel_auto_attendance", "hotel_channels_get", "hotel_contract_get",
                             "hotel_custody_list", "hotel_desk_status", "hotel_direct_get",
                             "hotel_direct_list", "hotel_ical_ensure", "hotel_ical_log_list",
                             "hotel_metrics_live", "hotel_notif_list", "hotel_outlet_list",
                             "hotel_reception_shift_current", "hotel_treasury_summary", "hotel_zv_get", "hotel_zv_window_get",
                             "hotel_metrics_range", "hotel_outlet_report", "hotel_shift_track", "hotel_treasury_ledger"})
      rpc.refuse(QLatin1String(name), QStringLiteral("not found"), QStringLiteral("PGRST202"));
    for (const QString &id : kSectionIds + QStringList{"printer"})
      if (PageRegistry::global().isBuilt(id)) builtBefore_ << id;
    // The desk's own views are taken back, so that a test offers only the
    // sections it provides; TearDown provides them again.
    for (const QString &id : kDeskViews) {
      PageRegistry::global().withdraw(id);
      builtBefore_.removeAll(id);
    }
  }
  void TearDown() override {
    screen.reset();
    registerHotelTables(); // puts back any table rule a test changed
    for (const QString &id : provided_)
      if (!builtBefore_.contains(id)) PageRegistry::global().withdraw(id);
    registerFrontDeskViews();
    HsController::refreshAccessHook = savedAccess_;
    HsController::syncNowHook = savedSync_;
    HsData::resetForTests();
    DesktopAuth::resetForTests();
    DeskTest::TearDown();
  }

  // The user's access as the device's cache holds it.
  void signIn(const QString &role, const QStringList &perms, bool owner = false,
              const QString &name = QStringLiteral("سالم")) {
    LocalDb::setMeta("u1:role", role.isEmpty() ? std::nullopt : std::optional<QString>(role));
    for (const QString &k : hotelAccessKeys())
      LocalDb::setMeta("u1:perm:" + k, std::nullopt);
    for (const QString &k : perms)
      LocalDb::setMeta("u1:perm:" + k, QStringLiteral("1"));
    LocalDb::setMeta("u1:owner", owner ? QStringLiteral("1") : QStringLiteral("0"));
    LocalUser u;
    u.uid = "u1";
    u.name = name;
    u.login = "salem";
    u.providerId = kHotel;
    u.isOwner = owner;
    u.role = role;
    DesktopAuth::setCurrentUser(u);
  }

  // Four marketplace bookings, pending on the backend, told apart by their stamps as the
  // bookings hub tells them apart: "B-new" and "B-paid" wait for the hotel; "B-topay", accepted
  // and waiting for the guest's payment, and "B-late", whose payment time ran out, do not.
  static void hubBookings() {
    const auto at = [](int minutes) {
      return QDateTime::currentDateTimeUtc().addSecs(60LL * minutes).toString(Qt::ISODateWithMs);
    };
    const QList<std::pair<QString, QList<std::pair<QString, int>>>> bookings = {
        {"B-new", {}},
        {"B-paid", {{"accepted_at", -90}, {"paid_at", -60}}},
        {"B-topay", {{"accepted_at", -90}, {"payment_deadline", 60}}},
        {"B-late", {{"accepted_at", -90}, {"payment_deadline", -10}}}};
    for (const auto &[id, stamps] : bookings) {
      Row row = test::bookingRow(id, kHotel, HsController::dateOf(2).toString(Qt::ISODate),
                                 HsController::dateOf(4).toString(Qt::ISODate), "pending", "سارة");
      row.insert("created_at", at(-120));
      for (const auto &[column, minutes] : stamps)
        row.insert(column, at(minutes));
      put("bookings", row);
    }
  }

  // Every write of the table fails after the rows before it were written.
  static void failWrites(const QString &table, int after = 0) {
    TableEntry e = *TableCatalogue::find(table);
    auto seen = std::make_shared<int>(0);
    e.afterWrite.append([seen, after](const std::optional<Row> &, const Row &) {
      if ((*seen)++ >= after) throw std::runtime_error("disk full");
    });
    TableCatalogue::add(e);
  }

  // A plain view for each section id, so the frame offers it.
  void provide(const QStringList &ids) {
    for (const QString &id : ids) {
      provided_ << id;
      PageRegistry::global().provide(id, [id](const PageContext &, QWidget *parent) {
        auto *l = new QLabel(QStringLiteral("view:") + id, parent);
        l->setObjectName(QStringLiteral("view_") + id);
        return l;
      });
    }
  }

  // Opens the screen at the width and waits for its first load.
  HotelSystemScreen &open(int width = 1400, int height = 900) {
    screen = std::make_unique<HotelSystemScreen>(QStringLiteral("فندق الواحة"), kHotel);
    screen->resize(width, height);
    screen->show();
    (void)QTest::qWaitFor([&] { return !screen->controller().loading; }, 30000);
    settle();
    return *screen;
  }

  static void settle() { settleEvents(); }
  static void settleEvents() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    }
  }
  // The ids of the side bar's section rows, top to bottom.
  QStringList sideIds() const {
    QStringList ids;
    for (QPushButton *b : screen->sideBar()->findChildren<QPushButton *>())
      if (b->objectName().startsWith("side_")) ids << b->objectName().mid(5);
    return ids;
  }
  QStringList bottomIds() const {
    QStringList ids;
    for (QPushButton *b : screen->bottomBar()->findChildren<QPushButton *>())
      if (b->objectName().startsWith("bottom_")) ids << b->objectName().mid(7);
    return ids;
  }
  // The widget of that type (and name, when given) shown for the section.
  template <typename T> T *shown(const QString &name = {}) const {
    QWidget *c = screen->content();
    if (auto *self = qobject_cast<T *>(c); self && (name.isEmpty() || c->objectName() == name))
      return self;
    return c->findChild<T *>(name);
  }
  // Every label text under the widget.
  static QStringList texts(QWidget *w) {
    QStringList out;
    if (auto *self = qobject_cast<QLabel *>(w)) out << self->text();
    for (QLabel *l : w->findChildren<QLabel *>())
      out << l->text();
    return out;
  }

  std::unique_ptr<HotelSystemScreen> screen;
  bool online = true;
  test::ScriptedRpc rpc;

private:
  std::function<QCoro::Task<void>()> savedAccess_, savedSync_;
  QStringList provided_, builtBefore_;
};

} // namespace desk
