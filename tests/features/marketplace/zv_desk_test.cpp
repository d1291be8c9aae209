#include "features/marketplace/zv_desk.h"
#include "features/stays/desk_controller_fixture.h"

#include "offline/local_db.h"
#include "offline/outbox.h"
#include "platform/backend/backend_client.h"
#include "support/builders.h"
#include "support/fake_backend.h"
#include "support/gate.h"
#include "support/scripted_rpc.h"

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

#include <algorithm>

using namespace desk;

namespace {

class MarketTest : public ControllerTest {
protected:
  void SetUp() override {
    ControllerTest::SetUp();
    backend = new test::FakeBackend;
    BackendClient::setInstance(backend);
    HsController::syncNowHook = [this]() -> QCoro::Task<void> {
      ++syncs;
      co_return;
    };
  }
  void TearDown() override {
    // The marketplace answers ask the backend for a booking's status and the
    // provider's cancellation, nothing else.
    if (backend) {
      for (const auto &r : backend->log)
        EXPECT_TRUE(r.table == "bookings" || r.table == "_rpc:cancel_booking_by_provider")
            << r.table.toStdString();
    }
    BackendClient::setInstance(nullptr);
    ControllerTest::TearDown();
  }
  void booking(const QString &id, const QString &status = "pending") {
    Row row = test::bookingRow(id, kHotel, day(1), day(3), status, "سارة");
    row.insert("created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    put("bookings", row);
  }
  // The booking's status as the backend holds it.
  void setBackendStatus(const QString &id, const QString &status) {
    backend->tables["bookings"].append(QJsonObject{{"id", id}, {"status", status}});
  }
  // The provider's cancellation answers with what `answer` gives.
  void onCancel(std::function<QJsonValue(const QJsonObject &)> answer) {
    backend->procedures["cancel_booking_by_provider"] = [answer](const QJsonValue &params) {
      return answer(params.toObject());
    };
  }
  // The parameters of every call of the cancellation, in order.
  QList<QJsonObject> cancelCalls() const {
    QList<QJsonObject> out;
    for (const auto &[name, params] : backend->calls())
      out << params.toObject();
    return out;
  }
  test::FakeBackend *backend = nullptr;
  int syncs = 0;
};

} // namespace

TEST_F(MarketTest, AcceptAsksTheBackendFirst) {
  struct Case {
    const char *backendStatus; // nullptr: the backend has no such booking
    bool reachable;
    const char *sentence; // nullptr: accepted
  };
  const Case cases[] = {
      {"pending", true, nullptr},
      {"not_confirmed_by_provider", true, nullptr},
      {nullptr, true, nullptr},
      {"pending", false, nullptr}, // offline: accepted from the local data
      {"canceled", true, "ألغى الزبون هذا الطلب قبل قبوله."},
      {"rejected", true, "رُفض هذا الطلب مسبقًا."},
      {"completed", true, "قُبل هذا الطلب مسبقًا."},
      {"expired", true, "لم يعد هذا الطلب بانتظار ردك."},
  };
  init();
  int n = 0;
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << (k.backendStatus ? k.backendStatus : "no booking")
                                    << (k.reachable ? "" : ", offline"));
    const QString id = QString("B%1").arg(++n);
    booking(id);
    test::await(c.refresh());
    backend->offline = !k.reachable;
    if (k.backendStatus) setBackendStatus(id, k.backendStatus);
    const int syncsBefore = syncs;
    const auto answer = test::await(ZvDesk::accept(c, "b_" + id));
    const QString stored = doc("bookings", id).value("status").toString();
    if (k.sentence) {
      EXPECT_EQ(answer, QString::fromUtf8(k.sentence)) << id.toStdString();
      EXPECT_EQ(stored, "pending");
      EXPECT_EQ(syncs, syncsBefore + 1);
    } else {
      EXPECT_FALSE(answer) << id.toStdString();
      EXPECT_EQ(stored, "confirmed");
      EXPECT_EQ(c.resById("b_" + id).status, HsResStatus::confirmed);
    }
  }
  EXPECT_EQ(c.zvPendingCount(), 4);
  // A request the lists no longer hold is not accepted.
  EXPECT_EQ(test::await(ZvDesk::accept(c, "b_gone")), HsController::kFailMsg);
}

TEST_F(MarketTest, RejectGoesThroughTheProcedureAndNeedsTheConnection) {
  booking("B1");
  booking("B2");
  init();
  test::ScriptedRpc rpc;
  rpc.reply("reject_booking_by_provider", QJsonValue());
  // The desk's own reads are not here.
  rpc.refuse("hotel_zv_window_get", "not here");
  rpc.refuse("hotel_metrics_live", "not here");
  OfflineClient::setOnline({}); // offline until the test connects
  const auto sent = [&] { return rpc.callsOf("reject_booking_by_provider"); };
  EXPECT_FALSE(test::await(ZvDesk::reject(c, "b_B1", QString("  "))));
  EXPECT_EQ(toasts, QStringList{HsController::kFailMsg}); // offline
  EXPECT_TRUE(sent().isEmpty());

  OfflineClient::setOnline([] { return true; });
  EXPECT_TRUE(test::await(ZvDesk::reject(c, "b_B1", QString("  "))));
  EXPECT_TRUE(test::await(ZvDesk::reject(c, "b_B2", QString(" لا غرف "))));
  ASSERT_EQ(sent().size(), 2);
  EXPECT_EQ(sent()[0].value("p_reason"), "اعتذار الفندق عن عدم توفر غرفة");
  EXPECT_EQ(sent()[1].value("p_reason"), "لا غرف");
  EXPECT_EQ(sent()[1].value("p_booking_id"), "B2");
  // A request already rejected is no longer there to reject.
  EXPECT_FALSE(test::await(ZvDesk::reject(c, "b_B1")));
  EXPECT_EQ(sent().size(), 2);
}

// A rejected request leaves the lists, and so the alerts, as the rejection
// starts; the replica keeps the backend's answer without queueing anything.
// A rejection that fails brings the request back with the reason.
TEST_F(MarketTest, ARejectedRequestLeavesTheListsAtOnceAndComesBackWhenItFails) {
  booking("B1");
  booking("B2");
  init();
  test::ScriptedRpc rpc;
  rpc.refuse("hotel_zv_window_get", "not here");
  rpc.refuse("hotel_metrics_live", "not here");
  test::Gate backendAnswers;
  bool refuse = false;
  rpc.answerLater("reject_booking_by_provider", [&](QJsonObject) -> QCoro::Task<QJsonValue> {
    co_await qCoro(&backendAnswers, &test::Gate::opened);
    if (refuse) throw BackendError("انتهت مهلة الرد على هذا الطلب", "P0001");
    co_return QJsonValue();
  });
  const int queued = LocalDb::outboxCount();
  const auto listed = [&](const QString &id) {
    return std::any_of(c.reservations.cbegin(), c.reservations.cend(),
                       [&](const HsReservation &r) { return r.id == "b_" + id; });
  };
  int changes = 0;
  QObject::connect(&c, &HsController::changed, [&] { ++changes; });

  struct Case {
    const char *name;
    const char *id;
    bool fails;
  };
  for (const Case k : {Case{"rejected", "B1", false}, Case{"refused", "B2", true}}) {
    SCOPED_TRACE(k.name);
    refuse = k.fails;
    toasts.clear();
    const int pendingBefore = c.zvPendingCount();
    const int changesBefore = changes;
    auto rejecting = ZvDesk::reject(c, QString("b_") + k.id);
    EXPECT_FALSE(listed(k.id));
    EXPECT_EQ(c.zvPendingCount(), pendingBefore - 1);
    EXPECT_GT(changes, changesBefore);
    backendAnswers.open();
    EXPECT_EQ(test::await(std::move(rejecting)), !k.fails);
    EXPECT_EQ(listed(k.id), k.fails);
    EXPECT_EQ(doc("bookings", k.id).value("status"), k.fails ? "pending" : "rejected");
    EXPECT_EQ(toasts, k.fails ? QStringList{HsController::kFailMsg} : QStringList{});
    EXPECT_EQ(LocalDb::outboxCount(), queued);
  }
  // What the next load reads agrees.
  test::await(c.refresh());
  EXPECT_FALSE(listed("B1"));
  EXPECT_TRUE(listed("B2"));
}

TEST_F(MarketTest, ProviderCancellationRefundsAndFreesAReservedRoom) {
  booking("B1", "confirmed");
  booking("B2", "confirmed");
  booking("B3", "confirmed");
  Row reserved = doc("hotel_stays", stay("r101", day(1), day(3), "confirmed"));
  reserved["booking_id"] = "B1";
  reserved["source"] = "platform";
  put("hotel_stays", reserved);
  room("r101", "101", "t-double", 1, "reserved");
  Row arrived = doc("hotel_stays", stay("r102", day(-1), day(2), "in_house"));
  arrived["booking_id"] = "B2";
  put("hotel_stays", arrived);
  init();

  onCancel([](const QJsonObject &) { return QJsonObject{{"refunded", "125.5"}}; });
  const HsZvCancelResult ok = test::await(ZvDesk::cancel(c, "B1", "ظرف طارئ"));
  EXPECT_FALSE(ok.error);
  EXPECT_DOUBLE_EQ(ok.refunded, 125.5);
  EXPECT_EQ(doc("hotel_stays", reserved.value("id").toString()).value("status"), "cancelled");
  EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "available");
  EXPECT_EQ(cancelCalls().last().value("p_reason"), "ظرف طارئ");
  // Made from the stay as the desk read it: another desk's check-in meanwhile refuses it.
  QStringList madeFrom;
  for (const OutboxEntry &e : LocalDb::outbox())
    if (e.table == "hotel_stays" && e.op == "update") madeFrom = Outbox::conditionOf(e.extra);
  EXPECT_TRUE(madeFrom.contains("status")) << madeFrom.join(',').toStdString();
  EXPECT_GE(syncs, 1);

  // A guest who arrived is refused before any call.
  const int calls = cancelCalls().size();
  const HsZvCancelResult refused = test::await(ZvDesk::cancel(c, "B2", "x"));
  EXPECT_EQ(refused.error, "لا يمكن إلغاء حجز نزيل وصل إلى الفندق.");
  EXPECT_EQ(cancelCalls().size(), calls);

  // A refusal shows the backend's message; no connection its own sentence.
  onCancel(
      [](const QJsonObject &) -> QJsonValue { throw BackendError("انتهت مهلة الإلغاء", "P0001"); });
  EXPECT_EQ(test::await(ZvDesk::cancel(c, "B3", "x")).error, "انتهت مهلة الإلغاء");
  backend->offline = true;
  const HsZvCancelResult offline = test::await(ZvDesk::cancel(c, "B3", "x"));
  EXPECT_EQ(offline.error, "تعذّر الاتصال بالخادم. إلغاء الحجز واسترجاع المبلغ يحتاجان إنترنت.");
  EXPECT_DOUBLE_EQ(offline.refunded, 0);
  // Without a backend client the answer is the same.
  BackendClient::setInstance(nullptr);
  backend = nullptr;
  EXPECT_EQ(test::await(ZvDesk::cancel(c, "B3", "x")).error, offline.error);
}

// Cancelling a booking hands its room back only where that stay held it: another guest's
// arrival booked into the room keeps it reserved. The stay and its room are one local write:
// when the room's write fails, neither is stored nor queued.
TEST_F(MarketTest, ProviderCancellationLeavesARoomAnotherStayHolds) {
  booking("B1", "confirmed");
  booking("B2", "confirmed");
  const auto zvStay = [&](const QString &bookingId, const QString &room, int in) {
    Row s = doc("hotel_stays", stay(room, day(in), day(in + 2), "confirmed"));
    s["booking_id"] = bookingId;
    s["source"] = "platform";
    put("hotel_stays", s);
    return s.value("id").toString();
  };
  room("r102", "102", "t-double", 1, "reserved");
  const QString arriving = stay("r102", day(0), day(2), "confirmed");
  const QString shared = zvStay("B1", "r102", 3);
  room("r101", "101", "t-double", 1, "reserved");
  const QString alone = zvStay("B2", "r101", 3);
  init();
  onCancel([](const QJsonObject &) { return QJsonObject{{"refunded", "100"}}; });

  int before = LocalDb::outboxCount();
  EXPECT_FALSE(test::await(ZvDesk::cancel(c, "B1", "x")).error);
  EXPECT_EQ(doc("hotel_stays", shared).value("status"), "cancelled");
  EXPECT_EQ(doc("hotel_stays", arriving).value("status"), "confirmed");
  EXPECT_EQ(doc("hotel_rooms", "r102").value("status"), "reserved");
  EXPECT_EQ(roomWrites(before, "r102"), QStringList{});

  before = LocalDb::outboxCount();
  LocalDb::db().exec("CREATE TEMP TRIGGER refuse_rooms BEFORE INSERT ON docs "
                     "WHEN NEW.tbl = 'hotel_rooms' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  test::await(ZvDesk::cancel(c, "B2", "x"));
  LocalDb::db().exec("DROP TRIGGER refuse_rooms");
  EXPECT_EQ(doc("hotel_stays", alone).value("status"), "confirmed");
  EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "reserved");
  EXPECT_EQ(LocalDb::outboxCount(), before);
}

// The cancellation refunds money straight on the backend: with the backend
// session another user's it must not reach the backend at all.
TEST_F(MarketTest, ProviderCancellationIsRefusedWhileTheSessionIsAnotherUsers) {
  booking("B1", "confirmed");
  Row reserved = doc("hotel_stays", stay("r101", day(1), day(3), "confirmed"));
  reserved["booking_id"] = "B1";
  put("hotel_stays", reserved);
  init();
  onCancel([](const QJsonObject &) { return QJsonObject{{"refunded", "125.5"}}; });
  OfflineClient::setNeedsLink([] { return true; });

  const HsZvCancelResult refused = test::await(ZvDesk::cancel(c, "B1", "x"));
  EXPECT_EQ(refused.error, OfflineClient::kNeedsLinkMessage);
  EXPECT_DOUBLE_EQ(refused.refunded, 0);
  EXPECT_TRUE(cancelCalls().isEmpty());
  EXPECT_EQ(doc("hotel_stays", reserved.value("id").toString()).value("status"), "confirmed");
  OfflineClient::setNeedsLink({});
}

TEST_F(MarketTest, AnswerWindowIsReadOnceAndDefaultsTo180) {
  test::ScriptedRpc rpc;
  rpc.reply("hotel_zv_window_get", QString("240"));
  rpc.reply("hotel_metrics_live", QString("240"));
  init();
  EXPECT_EQ(c.windowMinutes, 240);
  EXPECT_TRUE(c.windowLoaded);
  test::await(c.refresh());
  EXPECT_EQ(rpc.count("hotel_zv_window_get"), 1);

  HsController offline;
  OfflineClient::setOnline([] { return false; });
  test::await(offline.init(kHotel));
  EXPECT_EQ(offline.windowMinutes, 180);
  EXPECT_FALSE(offline.windowLoaded);
}
