/*
 * Drives the marketplace hub and its pages through their widgets, with scripted RPC answers, a
 * fake backend for table reads and bookings put in the local replica. Rows go in before init();
 * access and commission, where a test needs them, are set on the controller before the hub is
 * built, and the hub is used only once its loads are over. Checks read labels, the list model, the
 * text a row paints or the replica's settings row. Changing a scripted answer while a hub is open
 * plays a change on the marketplace's side.
 */
#include "features/marketplace/market_fixture.h"
#include "features/marketplace/screens/hotel_zv_section_screen.h"
#include "features/marketplace/screens/hotel_zv_wallet_screen.h"
#include "features/marketplace/screens/zv_booking_list.h"
#include "features/marketplace/screens/zv_bookings_screen.h"

#include "core/navigator.h"
#include "core/ui/form_dialog.h"
#include "features/hotel_common/business_clock.h"
#include "offline/local_db.h"
#include "platform/backend/backend_error.h"
#include "support/profile_numbers.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "support/text_recorder.h"
#include "support/time_zone.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

using namespace desk;

namespace {

class HubTest : public MarketScreenTest {
protected:
  void SetUp() override {
    MarketScreenTest::SetUp();
    rpc.install(); // the fixture reset the client
    // These two calls are refused in every test here, yet the tests still expect the bookings put
    // in the replica to be listed and counted.
    rpc.refuse("hotel_zv_window_get", "not here");
    rpc.refuse("hotel_metrics_live", "not here");
    rpc.reply("hotel_zv_get",
              QJsonObject{{"provider", QJsonObject{{"status", "pending"}, {"accepting", true}}}});
    rpc.reply("get_provider_held_funds", QJsonObject{{"net", 270}, {"count", 1}});
    // Replaces the whole table, so a test that calls wallet() afterwards swaps this 820.5 for its
    // own balance.
    backend->tables["provider_balances"] = {
        QJsonObject{{"provider_id", kHotel}, {"balance", 820.5}}};
  }
  // Builds a hub and returns it once it has settled. Without a desk the controller is null, which
  // leaves the hub with no access rights to read from it.
  std::unique_ptr<ZvBookingsScreen> hub(bool withDesk = true, bool embedded = true) {
    ZvBookingsScreen::Options o;
    o.pid = kHotel;
    o.controller = withDesk ? &c : nullptr;
    o.embedded = embedded;
    auto h = std::make_unique<ZvBookingsScreen>(o);
    h->resize(900, 700);
    h->show();
    // The accepting state is waited for as well as the list, since a hub that has stopped loading
    // may still have no value for it. The wait fails the test after 30 seconds but still returns
    // the hub.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !h->loading() && h->accepting().has_value(); }, 30000));
    // The wallet exists only for the owner and has a loading state of its own, so it is waited for
    // separately.
    if (h->wallet()) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !h->wallet()->loading(); }, 30000));
    }
    settle();
    return h;
  }
  // The desk's own settings row for this hotel, read afresh from the replica at each call. With no
  // such row it is empty, and a comparison with true or false then fails instead of passing by
  // chance.
  static Row settings() {
    for (const Row &r : LocalDb::all("hotel_system_settings"))
      if (r.value("provider_id") == kHotel) return r;
    return {};
  }
  test::ScriptedRpc rpc;
};

// The marketplace first; only then the desk's own copy and flag. A refusal
// changes nothing.
TEST_F(HubTest, AcceptingSwitchAsksTheMarketplaceFirst) {
  init();
  c.access.isOwner = true;
  auto h = hub();
  // The refused call must leave three places as they were: the stored setting, the controller's
  // flag and the state the hub shows.
  rpc.refuse("hotel_zv_set_accepting", "offline", "OFFLINE");
  test::await(h->setAccepting(false));
  EXPECT_EQ(settings().value("accept_platform_requests"), true);
  EXPECT_TRUE(c.acceptPlatform);
  EXPECT_EQ(h->accepting(), true);

  rpc.reply("hotel_zv_set_accepting", QJsonValue());
  // The read has to agree with the accepted change: the first script still says accepting is true,
  // and a hub reading it again would show the old state.
  rpc.reply("hotel_zv_get",
            QJsonObject{{"provider", QJsonObject{{"status", "pending"}, {"accepting", false}}}});
  test::await(h->setAccepting(false));
  EXPECT_EQ(rpc.last("hotel_zv_set_accepting"), (QJsonObject{{"p_pid", kHotel}, {"p_on", false}}));
  EXPECT_EQ(settings().value("accept_platform_requests"), false);
  EXPECT_FALSE(c.acceptPlatform);
  EXPECT_EQ(h->accepting(), false);
  EXPECT_FALSE(h->busy());
  EXPECT_EQ(find<QLabel>(h.get(), "acceptChip")->text(), "متوقف · غير ظاهر للزبائن");
}

// An edited property waits for review and the listing is hidden meanwhile: the hub's
// accepting card and the listing's page say it the same way.
TEST_F(HubTest, TheHubSaysTheListingsVisibilityAsItsPageDoes) {
  rpc.reply("hotel_zv_get",
            QJsonObject{{"provider", QJsonObject{{"status", "active"}, {"accepting", true}}},
                        {"property", QJsonObject{{"approval", "pending"}}},
                        {"visible", false},
                        {"types", QJsonArray{QJsonObject{{"id", "t1"},
                                                         {"name", "مزدوجة"},
                                                         {"approval", "approved"},
                                                         {"total", 2}}}}});
  rpc.reply("hotel_zv_extra", QJsonObject{});
  init();
  c.access.isOwner = true;
  auto h = hub();
  // Both screens read the same scripted answer, so a difference between the tag and the chip can
  // only come from how each words it.
  HotelZvSectionScreen page({kHotel, &c, true, {}, QStringLiteral("prop")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.loading(); }, 30000));
  ASSERT_NE(find<QLabel>(&page, "visibleTag"), nullptr);
  EXPECT_EQ(find<QLabel>(&page, "visibleTag")->text(), "غير ظاهر للزبائن");
  EXPECT_EQ(find<QLabel>(h.get(), "acceptChip")->text(), "غير ظاهر للزبائن");
}

// A property saved and sent for review hides the hotel until it is approved: the hub's chip
// says so as soon as the hub is shown again, back from the property page or once a page over
// it closed (before, it said "فندقك ظاهر للزبائن" until ⟳).
TEST_F(HubTest, TheVisibilityChipFollowsASavedProperty) {
  // The answers below capture this by reference and are worked out at each call, so a read made
  // after the save sees the property pending and the listing hidden with nothing scripted again.
  bool sent = false; // the marketplace's state: the property waits for review once sent
  rpc.answer("hotel_zv_get", [&sent](const QJsonObject &) -> QJsonValue {
    return QJsonObject{
        {"provider", QJsonObject{{"status", "active"}, {"accepting", true}}},
        {"property", QJsonObject{{"approval", sent ? "pending" : "approved"},
                                 {"stars", 4},
                                 {"lat", 32.9},
                                 {"lng", 13.2}}},
        {"visible", !sent},
        {"types", QJsonArray{QJsonObject{
                      {"id", "t1"}, {"name", "مزدوجة"}, {"approval", "approved"}, {"total", 2}}}}};
  });
  rpc.answer("hotel_zv_save_property", [&sent](const QJsonObject &) -> QJsonValue {
    sent = true;
    return QJsonValue();
  });
  rpc.reply("hotel_zv_extra", QJsonObject{});
  init();
  c.access.isOwner = true;
  // Settles before looking, because a rebuilt card leaves its old label waiting for deletion. A
  // missing label gives an empty string, so the waits below can go on polling.
  const auto chip = [](ZvBookingsScreen *h) {
    settle();
    auto *l = h->findChild<QLabel *>("acceptChip");
    return l ? l->text() : QString();
  };
  // Declared before the hubs so that it is destroyed after them: each hub still held by its
  // unique_ptr is deleted while the navigator exists.
  Navigator nav;
  nav.resize(900, 700);
  nav.show();
  auto under = hub(); // the section's hub, which the header's page then covers
  nav.push(under.get());
  EXPECT_EQ(chip(under.get()), "فندقك ظاهر للزبائن");

  auto h = hub(true, false);
  nav.push(h.get());
  EXPECT_EQ(chip(h.get()), "فندقك ظاهر للزبائن");
  ASSERT_TRUE(click(h.get(), "tile5"));
  auto *page = find<HotelZvSectionScreen>(h.get(), "zvsec_prop");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 30000));
  ASSERT_TRUE(click(page, "saveProperty"));
  // The flag turns true inside the scripted answer, while the page is still saving. Waiting for
  // busy() to end as well lets the page finish before its tag is read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sent && !page->busy(); }, 30000));
  EXPECT_EQ(find<QLabel>(page, "visibleTag")->text(), "غير ظاهر للزبائن");
  ASSERT_TRUE(click(h->pageWidget(5), "back"));
  EXPECT_EQ(h->page(), -1);
  // The chip is polled, not read once, since the hub learns the new visibility from a read that
  // ends some time after the page is closed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return chip(h.get()) == "غير ظاهر للزبائن"; }, 30000))
      << chip(h.get()).toStdString();

  // release() ends the unique_ptr's ownership, so h is null from here on and must not be used
  // again. Removing this hub uncovers the first one, which has to refresh its chip on being shown.
  nav.remove(h.release());
  ASSERT_TRUE(under->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return chip(under.get()) == "غير ظاهر للزبائن"; }, 30000))
      << chip(under.get()).toStdString();
}

// The net figure follows ownership or the settings right, while the balance tile and the wallet
// follow ownership alone. So the settings case expects the first and not the other two.
TEST_F(HubTest, FinanceFiguresOnlyForTheOwnerOrTheSettingsRight) {
  booking("B1", "confirmed");
  init();
  c.commissionRate = 10;
  struct Case {
    const char *name;
    bool owner;
    QHash<QString, bool> perms;
    bool figures;
  };
  const QList<Case> cases = {{"owner", true, {}, true},
                             {"settings right", false, {{"set", true}}, true},
                             {"reception", false, {{"res", true}}, false},
                             {"empty map", false, {}, false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // Access is set before each hub is built, and a new hub is made for each case, so no tile is
    // left over from the case before.
    c.access.isOwner = k.owner;
    c.access.perms = k.perms;
    auto h = hub();
    EXPECT_EQ(find<QWidget>(h.get(), "netTile") != nullptr, k.figures);
    EXPECT_EQ(find<QWidget>(h.get(), "balanceTile") != nullptr, k.owner);
    EXPECT_EQ(h->wallet() != nullptr, k.owner);
  }
}

TEST_F(HubTest, OwnerFiguresFilterAndSummary) {
  booking("B1", "confirmed");
  booking("B2", "pending");
  booking("B3", "rejected");
  init();
  c.commissionRate = 10;
  c.access.isOwner = true;
  auto h = hub();
  ASSERT_EQ(h->rows().size(), 3);
  // The 10 percent commission on 600.00 is 60.00, which leaves 540.00. The balance and the held
  // sum come from the scripted 820.5 and 270, and have no commission taken off.
  EXPECT_EQ(find<QLabel>(find<QWidget>(h.get(), "netTile"), "value")->text(), "540.00 د.ل");
  EXPECT_EQ(find<QLabel>(find<QWidget>(h.get(), "balanceTile"), "value")->text(), "820.50 د.ل");
  EXPECT_EQ(find<QLabel>(find<QWidget>(h.get(), "heldTile"), "value")->text(), "270.00 د.ل");

  h->showPage(0);
  const auto shown = [&] {
    settle();
    return h->bookingList()->rowCount();
  };
  EXPECT_EQ(shown(), 3);
  ASSERT_TRUE(click(h.get(), "showRequests"));
  EXPECT_EQ(shown(), 1);
  h->setFilter("closed");
  EXPECT_EQ(shown(), 1);
  // Back to all three bookings first, so that the empty list below is due to the search text and
  // not to the filter.
  h->setFilter("all");
  h->search()->setText("  B9 ");
  EXPECT_EQ(shown(), 0);
  EXPECT_NE(find<QWidget>(h.get(), "noMatch"), nullptr);
  h->search()->clear();

  h->showPage(4);
  settle();
  QStringList values;
  for (QLabel *l : h->findChildren<QLabel *>("summaryValue"))
    values << l->text();
  // The middle three values must add up, 600.00 less 60.00 being 540.00, and the last of them must
  // match the net tile above.
  EXPECT_EQ(values, (QStringList{"2", "600.00 د.ل", "− 60.00 د.ل", "540.00 د.ل", "1"}));
}

// The marketplace's amounts keep two decimals and the currency whatever the
// hotel's own number format: the figures, a booking's row (bare), the wallet
// with its withdrawal note and the refusal under its minimum; the wallet's tile
// reads whole units.
TEST_F(HubTest, AmountsKeepTwoDecimalsWhateverTheHotelsFormat) {
  booking("B1", "confirmed");
  // booking() takes no amount, so the one stored row is read back, changed and put again under the
  // same id. The half in 1520.5 shows whether decimals are dropped or padded.
  Row row = LocalDb::all("bookings").value(0);
  row.insert("amount", 1520.5);
  put("bookings", row);
  wallet(1250);
  backend->tables["withdrawal_requests"] = {
      QJsonObject{{"provider_id", kHotel}, {"sequence_number", 3}, {"amount", 4500},
                  {"bank_name", "مصرف الجمهورية"}, {"account_number", "001-224"},
                  {"status", "pending"}, {"requested_at", "2026-10-02T10:00:00Z"}}};
  init();
  c.commissionRate = 10;
  c.access.isOwner = true;
  // Each pair would show if it leaked into the amounts: a comma would group 1250 as 1,250, three
  // decimals would give 1250.000, and none would lose the half of 1520.5.
  for (const auto &[group, decimals] : {std::pair{"none", "2"}, {"comma", "3"}, {"space", "0"}}) {
    SCOPED_TRACE(group);
    // Held by name so that the number format lasts for the whole pass, including the building of
    // the hub and the dialog.
    const test::ProfileNumbers numbers(QString::fromLatin1(group), QString::fromLatin1(decimals));
    auto h = hub();
    EXPECT_EQ(find<QLabel>(find<QWidget>(h.get(), "balanceTile"), "value")->text(), "1250.00 د.ل");
    EXPECT_EQ(find<QLabel>(find<QWidget>(h.get(), "tile1"), "sub")->text(), "المتاح 1250");

    h->showPage(0);
    settle();
    ASSERT_EQ(h->bookingList()->rowCount(), 1);
    // The list paints its rows, so there is no label to look up. One row is painted by hand on a
    // device that records the strings drawn, which is declared before the painter because it must
    // outlive it.
    test::TextRecorder device;
    QPainter painter(&device);
    painter.setLayoutDirection(Qt::RightToLeft);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 600, ZvBookingDelegate::headerHeight(h->bookingView()->font()) + 8);
    option.font = h->bookingView()->font();
    h->bookingView()->itemDelegate()->paint(&painter, option, h->bookingList()->index(0));
    painter.end();
    EXPECT_TRUE(device.texts.contains("1520.50")) << device.texts.join(" | ").toStdString();

    HotelZvWalletScreen *wallet = h->wallet();
    ASSERT_NE(wallet, nullptr);
    QStringList shown;
    for (QLabel *l : wallet->findChildren<QLabel *>())
      shown << l->text();
    EXPECT_TRUE(shown.contains("4500.00 د.ل")) << shown.join(" | ").toStdString();
    auto asking = wallet->withdraw();
    auto *dlg = find<FormDialog>(wallet, "withdrawDialog");
    ASSERT_NE(dlg, nullptr);
    shown.clear();
    for (QLabel *l : dlg->findChildren<QLabel *>())
      shown << l->text();
    EXPECT_TRUE(shown.contains("الرصيد القابل للسحب: 1250.00 د.ل · الحد الأدنى 100.00 د.ل"))
        << shown.join(" | ").toStdString();
    dlg->findChild<QLineEdit *>("amount")->setText("99");
    dlg->confirmButton()->click();
    EXPECT_EQ(dlg->problem(), "الحد الأدنى للسحب 100.00 د.ل");
    dlg->reject();
    // Rejecting the dialog first lets the withdrawal end; it is awaited here, before the hub it
    // belongs to is destroyed at the end of the pass.
    test::await(std::move(asking));
  }
}

TEST_F(HubTest, WithoutADeskTheHubOnlyShows) {
  booking("B1", "pending");
  init();
  auto h = hub(false);
  EXPECT_EQ(find<QWidget>(h.get(), "acceptCard"), nullptr);
  EXPECT_EQ(find<QWidget>(h.get(), "netTile"), nullptr); // no finance right given
  h->showPage(0);
  // A pending booking opened with a desk offers the review button, so its absence here comes from
  // the missing controller and not from the booking's state.
  h->setOpen(QString("B1"));
  settle();
  ASSERT_NE(find<QWidget>(h.get(), "details"), nullptr); // open, with nothing to answer
  EXPECT_EQ(find<QWidget>(h.get(), "review"), nullptr);
}

// The page the header button pushes names itself once, in its bar.
TEST_F(HubTest, APushedHubShowsItsTitleOnce) {
  init();
  for (const bool embedded : {true, false}) {
    SCOPED_TRACE(embedded ? "embedded" : "pushed");
    auto h = hub(false, embedded);
    int titles = 0;
    // isVisibleTo leaves out labels hidden inside the hub, so a title that exists but is not shown
    // does not count as a second one.
    for (QLabel *l : h->findChildren<QLabel *>())
      if (l->isVisibleTo(h.get()) && l->text() == "حجوزات زنتافو") ++titles;
    EXPECT_EQ(titles, 1);
    EXPECT_EQ(find<QWidget>(h.get(), "appBar") != nullptr, !embedded);
  }
}

// The text beside a label of the details' grid.
QString detail(QWidget *details, const QString &label) {
  // Finds the label by its exact text, then reads the cell one column on in the same row. Items
  // that are not labels are skipped, and the result is empty when the label is missing or has no
  // label beside it.
  for (QGridLayout *grid : details->findChildren<QGridLayout *>())
    for (int i = 0; i < grid->count(); ++i) {
      auto *key = qobject_cast<QLabel *>(grid->itemAt(i)->widget());
      if (!key || key->text() != label) continue;
      int row = 0, col = 0, rows = 0, cols = 0;
      grid->getItemPosition(i, &row, &col, &rows, &cols);
      if (QLayoutItem *value = grid->itemAtPosition(row, col + 1))
        if (auto *l = qobject_cast<QLabel *>(value->widget())) return l->text();
    }
  return {};
}

// Stored in UTC, a booking's times and a withdrawal's date read on the hotel's clock (UTC+2)
// with the device in UTC: a request that arrived at 08:22 at the hotel says 08:22, not 06:22.
TEST_F(HubTest, BookingTimesAndWithdrawalDatesReadOnTheHotelsClock) {
  const test::TimeZone device("UTC");
  // The UTC date serves for the hotel's times too: the latest, 12:47, becomes 14:47 at UTC+2, so
  // none crosses midnight.
  const QString today = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
  booking("B1", "pending");
  Row row = LocalDb::all("bookings").value(0);
  // The three times are written in different ISO forms: a plain Z, milliseconds with Z, and an
  // explicit zero offset. All must be read as UTC.
  row.insert("created_at", today + "T06:22:00Z");
  row.insert("accepted_at", today + "T06:42:00.000Z");
  row.insert("payment_deadline", today + "T12:47:00+00:00");
  put("bookings", row);
  wallet(1250);
  // 23:30 UTC on 1 October is 01:30 on 2 October at the hotel, so a date taken straight from the
  // stored text would be a day early.
  backend->tables["withdrawal_requests"] = {QJsonObject{{"provider_id", kHotel},
                                                        {"sequence_number", 3},
                                                        {"amount", 4500},
                                                        {"bank_name", "مصرف الجمهورية"},
                                                        {"account_number", "001-224"},
                                                        {"status", "pending"},
                                                        {"requested_at", "2026-10-01T23:30:00Z"}}};
  init();
  c.access.isOwner = true;
  auto h = hub();
  h->showPage(0);
  h->setOpen(QString("B1"));
  auto *details = find<QWidget>(h.get(), "details");
  ASSERT_NE(details, nullptr);
  struct Case {
    const char *label;
    QString time;
  };
  for (const Case &c : {Case{"وصل الطلب", today + " 08:22"}, Case{"قُبل في", today + " 08:42"},
                        Case{"مهلة الدفع حتى", today + " 14:47"}}) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(detail(details, QString::fromUtf8(c.label)).endsWith(c.time))
        << detail(details, QString::fromUtf8(c.label)).toStdString();
  }
  QStringList shown;
  for (QLabel *l : h->wallet()->findChildren<QLabel *>())
    shown << l->text();
  EXPECT_TRUE(shown.contains("طلب 3 · 2026-10-02")) << shown.join(" | ").toStdString();
}

// "This month" and "last month" are the hotel's months: a request that came at 00:30 on the
// hotel's 1 June (22:30 UTC on 31 May) is June's, one an hour earlier May's, with the device
// in UTC.
TEST_F(HubTest, TheMonthsAreTheHotels) {
  const test::TimeZone device("UTC");
  // Fixed at 10 June, 11:00 at the hotel, which makes June this month and May the last one
  // whatever day the test runs.
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2025, 6, 10), QTime(9, 0), Qt::UTC); });
  // A guard, so that the real clock comes back even when an ASSERT leaves the test early.
  const auto realClock = qScopeGuard([] { BusinessClock::setNowForTests(nullptr); });
  for (const auto &[id, at] :
       {std::pair{"June", "2025-05-31T22:30:00Z"}, std::pair{"May", "2025-05-31T21:30:00Z"}}) {
    booking(QString::fromLatin1(id), "confirmed");
    // Relies on the replica listing the booking just added last; with another order the time would
    // go to the wrong booking.
    Row row = LocalDb::all("bookings").constLast();
    row.insert("created_at", QString::fromLatin1(at));
    put("bookings", row);
  }
  init();
  auto h = hub();
  for (const auto &[period, id] : {std::pair{"month", "June"}, std::pair{"prev", "May"}}) {
    SCOPED_TRACE(period);
    h->setPeriod(QString::fromLatin1(period));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h->loading(); }, 30000));
    QStringList ids;
    for (const ZvBooking &b : h->rows())
      ids << b.id();
    // The list must hold exactly the one id. Months cut in UTC would put both bookings in May, as
    // 22:30 and 21:30 on the 31st are both before midnight there.
    EXPECT_EQ(ids, QStringList{QString::fromLatin1(id)});
  }
}

// A row is painted, not built: tapping its header opens its details (with the
// answer the state asks for) under it, tapping again closes them; a new
// listing keeps the open row open.
TEST_F(HubTest, TappingARowOpensAndClosesItsDetails) {
  booking("B1", "confirmed");
  booking("B2", "pending");
  init();
  c.access.isOwner = true;
  auto h = hub();
  h->showPage(0);
  settle();
  QListView *view = h->bookingView();
  ASSERT_EQ(h->bookingList()->rowCount(), 2);
  EXPECT_TRUE(view->viewport()->findChildren<QWidget *>().isEmpty()); // no widget per row
  const auto tap = [&](int row) {
    const QRect r = view->visualRect(h->bookingList()->index(row));
    // Twenty pixels below the row's top stays on the header when the row is open, where the middle
    // of the row would fall on the details.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(r.center().x(), r.top() + 20));
    settle();
  };
  // Measured while both rows are closed, to be compared with the open row and again after closing.
  const int closedHeight = view->visualRect(h->bookingList()->index(1)).height();
  int pendingRow = -1;
  // The row is looked up by id, so the test does not depend on how the list is sorted.
  for (int r = 0; r < 2; ++r)
    if (h->bookingList()->at(r).id() == "B2") pendingRow = r;
  ASSERT_GE(pendingRow, 0);
  tap(pendingRow);
  auto *details = find<QWidget>(h.get(), "details");
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->property("bookingId").toString(), "B2");
  EXPECT_TRUE(details->isVisible());
  EXPECT_NE(find<QWidget>(h.get(), "review"), nullptr);
  EXPECT_EQ(find<QWidget>(h.get(), "cancelBooking"), nullptr);
  const QRect open = view->visualRect(h->bookingList()->index(pendingRow));
  EXPECT_GT(open.height(), closedHeight + 100);
  EXPECT_TRUE(open.contains(details->geometry()));

  // Both ids contain B, so the search lists again without dropping the open booking.
  h->search()->setText("B"); // listed again: still open
  settle();
  ASSERT_NE(find<QWidget>(h.get(), "details"), nullptr);
  EXPECT_EQ(h->bookingList()->openId(), "B2");

  // The open row is asked for again, since listing anew may have moved it.
  tap(h->bookingList()->openRow());
  EXPECT_EQ(find<QWidget>(h.get(), "details"), nullptr);
  EXPECT_EQ(view->visualRect(h->bookingList()->index(pendingRow)).height(), closedHeight);
}

} // namespace
