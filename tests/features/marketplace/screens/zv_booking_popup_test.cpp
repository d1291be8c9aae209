#include "features/marketplace/screens/zv_booking_popup.h"
#include "features/marketplace/zv_popup_rules.h"
#include "features/marketplace/market_fixture.h"

#include "core/page_registry.h"
#include "features/marketplace/marketplace_pages.h"
#include "features/stays/desk_handle.h"
#include "offline/local_db.h"
#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace desk;

namespace {

class PopupTest : public MarketScreenTest {
protected:
  void SetUp() override {
    MarketScreenTest::SetUp();
    rpc.install(); // the fixture reset the client
    rpc.refuse("hotel_zv_window_get", "not here");
    rpc.refuse("hotel_metrics_live", "not here");
  }
  std::unique_ptr<ZvBookingPopup> open(const QStringList &ids) {
    auto p = std::make_unique<ZvBookingPopup>(c, ids);
    p->show();
    settle();
    return p;
  }
  static QString textOf(QWidget *in, const QString &name) {
    auto *l = find<QLabel>(in, name);
    return l ? l->text() : QString();
  }
  // Turns the event loop until the condition holds: an answer ends with an
  // event, however long a busy machine takes to get there.
  static void until(const std::function<bool()> &done) {
    while (!done())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  static bool closes(ZvBookingPopup &p) {
    until([&] { return !p.isVisible(); });
    return true;
  }
  // The question the popup asks over itself, once it shows.
  static QDialog *question(ZvBookingPopup &p) {
    QDialog *asked = nullptr;
    until([&] {
      for (QDialog *d : p.findChildren<QDialog *>())
        if (d->isVisible()) asked = d;
      return asked != nullptr;
    });
    return asked;
  }
  static void press(QDialog *dialog, const QString &text) {
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
      if (b->text() == text) QTest::mouseClick(b, Qt::LeftButton);
  }
  test::ScriptedRpc rpc;
};

TEST_F(PopupTest, FreeRoomsCountEveryRoomOfAReservation) {
  booking("R", "pending", 1, 3);
  init();
  const HsReservation &r = c.resById("b_R");
  EXPECT_EQ(ZvPopupRules::freeCount(c, r), 2);
  // A confirmed marketplace booking of two rooms on one night holds both.
  booking("M", "confirmed", 2, 4, 10, 2);
  // Another request never counts.
  booking("P", "pending", 1, 3);
  test::await(c.refresh());
  EXPECT_EQ(ZvPopupRules::freeCount(c, c.resById("b_R")), 0);
  // A stay on room 101 during the request: that room is not free.
  stay("r101", day(0), day(2), "confirmed");
  test::await(c.refresh());
  EXPECT_EQ(ZvPopupRules::freeRooms(c, c.resById("b_R")), QStringList{"102"});
  // A zero-night request counts the type's rooms not in maintenance.
  room("r103", "103", "t-double", 1, "maintenance");
  booking("Z", "pending", 5, 5);
  test::await(c.refresh());
  EXPECT_EQ(ZvPopupRules::freeCount(c, c.resById("b_Z")), 2);
}

TEST_F(PopupTest, WaitingNoteAndTexts) {
  HsReservation r;
  const QDateTime now = QDateTime::currentDateTime();
  EXPECT_EQ(ZvPopupRules::waitingNote(r, 180, now), std::pair(QString("🕒 وصل قبل لحظات · بانتظار ردك"), false));
  r.createdAt = now.addSecs(-150 * 60);
  EXPECT_FALSE(ZvPopupRules::waitingNote(r, 180, now).second); // 30 minutes left
  r.createdAt = now.addSecs(-151 * 60);
  EXPECT_TRUE(ZvPopupRules::waitingNote(r, 180, now).second);
  r.createdAt = now.addSecs(-200 * 60);
  EXPECT_TRUE(ZvPopupRules::waitingNote(r, 180, now).first.endsWith(" · انتهت المهلة وسيُرفض تلقائيًا"));
  EXPECT_EQ(ZvPopupRules::rateText(10), "10");
  EXPECT_EQ(ZvPopupRules::rateText(7.5), "7.5");
  EXPECT_EQ(ZvPopupRules::guestsText(1, 2), "1 بالغ · 2 أطفال");
  EXPECT_EQ(ZvPopupRules::guestsText(0, 0), "—");
  // Paid at the desk: words, never the stored key.
  EXPECT_EQ(ZvPopupRules::payLabel("hotel"), "الدفع في الفندق");
}

// Each answer is awaited: a failure keeps the entry with its reason, a
// success moves on, and the last one closes the popup with no answer.
TEST_F(PopupTest, AnswersWaitAndFailuresKeepTheEntry) {
  booking("B1");
  booking("B2");
  init();
  auto p = open({"b_B1", "b_B2"});
  EXPECT_EQ(textOf(p.get(), "zvCounter"), "1 من 2");
  EXPECT_TRUE(textOf(p.get(), "zvAvail").startsWith("✔ متاح: 2 من 2"));

  rpc.refuse("reject_booking_by_provider", "انتهت مهلة الرد على هذا الطلب");
  ASSERT_TRUE(click(p.get(), "zvReject"));
  EXPECT_FALSE(find(p.get(), "zvConfirmReject")->isEnabled()); // no reason yet
  ASSERT_TRUE(click(p.get(), "zvReason_0"));
  ASSERT_TRUE(click(p.get(), "zvConfirmReject"));
  until([&] { return !p->busy(); });
  EXPECT_EQ(p->queue(), (QStringList{"b_B1", "b_B2"}));
  EXPECT_FALSE(p->failureOf("b_B1").isEmpty());
  EXPECT_FALSE(textOf(p.get(), "zvFailure").isEmpty());
  EXPECT_EQ(p->mode(), ZvBookingPopup::Mode::reject);

  rpc.reply("reject_booking_by_provider", QJsonValue());
  ASSERT_TRUE(click(p.get(), "zvConfirmReject"));
  until([&] { return p->queue() == QStringList{"b_B2"}; });
  EXPECT_EQ(rpc.last("reject_booking_by_provider").value("p_reason"), "لا تتوفر غرف لهذه الفترة");
  EXPECT_EQ(p->mode(), ZvBookingPopup::Mode::review);
  EXPECT_EQ(find<QLabel>(p.get(), "zvCounter"), nullptr);

  // The guest cancelled meanwhile: the desk's sentence, and the entry goes.
  backend->tables["bookings"].append(QJsonObject{{"id", "B2"}, {"status", "cancelled"}});
  ASSERT_TRUE(click(p.get(), "zvAccept"));
  ASSERT_TRUE(closes(*p));
  EXPECT_FALSE(p->answer());
  EXPECT_EQ(doc("bookings", "B2").value("status"), "pending");
}

TEST_F(PopupTest, AcceptingWritesTheBookingThenCloses) {
  booking("B1");
  init();
  auto p = open({"b_B1"});
  backend->tables["bookings"].append(QJsonObject{{"id", "B1"}, {"status", "pending"}});
  ASSERT_TRUE(click(p.get(), "zvAccept"));
  ASSERT_TRUE(closes(*p));
  EXPECT_EQ(doc("bookings", "B1").value("status"), "confirmed");
  EXPECT_FALSE(p->answer());
}

// Opened by itself over the screen in use: the click meant for that screen
// and the Enter that follows are lost, and the request is accepted only once
// the question that follows is answered.
TEST_F(PopupTest, AnUnaskedPopupTakesNoClickAtFirstAndAsksBeforeAccepting) {
  booking("B1");
  init();
  backend->tables["bookings"].append(QJsonObject{{"id", "B1"}, {"status", "pending"}});
  const int guard = ZvBookingPopup::guardMs;
  ZvBookingPopup::guardMs = 24 * 3600 * 1000; // the test ends the first moment itself
  auto p = std::make_unique<ZvBookingPopup>(c, QStringList{"b_B1"});
  p->setUnasked();
  p->show();
  settle();
  ZvBookingPopup::guardMs = guard;
  ASSERT_TRUE(p->guarded());
  QTest::mouseClick(find(p.get(), "zvAccept"), Qt::LeftButton);
  QTest::keyClick(find(p.get(), "zvAccept"), Qt::Key_Return);
  settle();
  EXPECT_EQ(p->queue(), QStringList{"b_B1"});
  EXPECT_TRUE(p->findChildren<QDialog *>().isEmpty());

  p->endGuard();
  QTest::mouseClick(find(p.get(), "zvAccept"), Qt::LeftButton);
  press(question(*p), "إلغاء");
  settle();
  EXPECT_EQ(p->queue(), QStringList{"b_B1"});
  EXPECT_EQ(doc("bookings", "B1").value("status"), "pending");

  QTest::mouseClick(find(p.get(), "zvAccept"), Qt::LeftButton);
  press(question(*p), "قبول الطلب");
  ASSERT_TRUE(closes(*p));
  EXPECT_EQ(doc("bookings", "B1").value("status"), "confirmed");
}

// The front desk's alert opens the popup unasked through the page registry.
TEST_F(PopupTest, TheAlertsPopupIsUnasked) {
  booking("B1");
  init();
  registerMarketplacePages();
  struct Desk : DeskHandle {
    HsController &c;
    explicit Desk(HsController &c) : c(c) {}
    HsController &controller() const override { return c; }
    void toast(const QString &) override {}
    bool contractNeedsAction() const override { return false; }
    void contractChanged() override {}
  } desk(c);
  for (const bool unasked : {false, true}) {
    PageContext ctx;
    ctx.desk = &desk;
    ctx.args.insert("ids", QStringList{"b_B1"});
    if (unasked) ctx.args.insert("unasked", true);
    std::unique_ptr<QWidget> made(PageRegistry::global().make("zv.popup", ctx));
    auto *p = qobject_cast<ZvBookingPopup *>(made.get());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->unasked(), unasked);
    EXPECT_EQ(p->guarded(), unasked);
  }
}

// Over a low window 800 pixels wide the popup is no larger than the window
// less 12 pixels on each side, and scrolls what does not fit.
TEST_F(PopupTest, StaysInsideTheWindowItOpensOver) {
  booking("B1");
  init();
  QWidget window;
  window.resize(800, 480);
  window.show();
  ZvBookingPopup p(c, {"b_B1"}, &window);
  p.show();
  settle();
  // At most the window less 12 pixels on each side.
  EXPECT_LE(p.width(), window.width() - 24);
  EXPECT_LE(p.height(), window.height() - 24);
  EXPECT_TRUE(find(&p, "zvAccept"));
}

TEST_F(PopupTest, LaterAndAVanishedRequest) {
  booking("B1");
  booking("B2");
  init();
  auto p = open({"b_B1", "b_B2"});
  // Answered on another device and pulled: the entry is dropped.
  Row gone = doc("bookings", "B2");
  gone.insert("status", "rejected");
  put("bookings", gone);
  test::await(c.refresh());
  settle();
  EXPECT_EQ(p->queue(), QStringList{"b_B1"});
  ASSERT_TRUE(click(p.get(), "zvLater"));
  ASSERT_TRUE(closes(*p));
  EXPECT_EQ(p->answer(), "later");

  // Every entry gone: the popup closes by itself.
  auto q = open({"b_B1"});
  Row first = doc("bookings", "B1");
  first.insert("status", "rejected");
  put("bookings", first);
  test::await(c.refresh());
  ASSERT_TRUE(closes(*q));
  EXPECT_FALSE(q->answer());
}

// A request accepted meanwhile waits for the guest's payment: the popup no longer offers it,
// whether the backend kept it pending with its acceptance stamped or it reads confirmed without
// a payment; one accepted before the popup opened is not offered at all.
TEST_F(PopupTest, ARequestAcceptedMeanwhileLeavesTheQueue) {
  for (const char *id : {"B1", "B2", "B3", "B4"})
    booking(id);
  Row before = doc("bookings", "B4");
  before.insert("accepted_at", iso(QDateTime::currentDateTime().addSecs(-300)));
  put("bookings", before);
  init();
  auto p = open({"b_B1", "b_B2", "b_B3", "b_B4"});
  EXPECT_EQ(p->queue(), QStringList({"b_B1", "b_B2", "b_B3"}));
  Row stamped = doc("bookings", "B2");
  stamped.insert("accepted_at", iso(QDateTime::currentDateTime()));
  put("bookings", stamped);
  Row confirmed = doc("bookings", "B3");
  confirmed.insert("status", "confirmed");
  put("bookings", confirmed);
  test::await(c.refresh());
  settle();
  EXPECT_EQ(p->queue(), QStringList{"b_B1"});
  EXPECT_TRUE(find(p.get(), "zvAccept"));
}

TEST_F(PopupTest, PaidBookingIsConfirmedWithOrWithoutARoom) {
  booking("P1", "confirmed");
  booking("P2", "confirmed");
  for (const char *id : {"P1", "P2"}) {
    Row r = doc("bookings", id);
    r.insert("paid_at", iso(QDateTime::currentDateTime()));
    put("bookings", r);
  }
  init();
  auto p = open({"b_P1", "b_P2"});
  ASSERT_TRUE(click(p.get(), "zvRoom_101"));
  EXPECT_EQ(find(p.get(), "zvConfirm")->text(), "تأكيد الحجز · غرفة 101");
  ASSERT_TRUE(click(p.get(), "zvConfirm"));
  until([&] { return p->queue() == QStringList{"b_P2"}; });
  const auto stays = LocalDb::all("hotel_stays");
  EXPECT_TRUE(std::any_of(stays.begin(), stays.end(), [](const Row &s) {
    return s.value("booking_id") == "P1" && s.value("room_id") == "r101";
  }));
  // Without a room the confirmation is recorded and the popup is done.
  const int queued = LocalDb::outboxCount();
  ASSERT_TRUE(click(p.get(), "zvConfirm"));
  ASSERT_TRUE(closes(*p));
  EXPECT_EQ(doc("bookings", "P2").value("status"), "confirmed");
  EXPECT_GT(LocalDb::outboxCount(), queued);
}

} // namespace
