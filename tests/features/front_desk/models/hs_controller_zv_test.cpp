/*
 * Runs the controller's handling of marketplace bookings against a scripted backend: accepting,
 * rejecting, cancelling with a refund, and the answer window. Acceptance and cancellation go
 * through the BackendClient instance, rejection and the window through OfflineClient's remote
 * call, so each test must script and switch the right connection. Bookings are written to the
 * local database and reach the controller through init() or refresh(), which has to come before
 * the call under test. The checks then compare the answer with the local rows and the number of
 * syncs asked for.
 */
#include "desk_controller_fixture.h"

#include "platform/backend/backend_client.h"

#include <gtest/gtest.h>

using namespace desk;

namespace {

// The backend as the marketplace answers see it: a booking status and the
// provider's cancellation procedure. Anything else is not expected.
class MarketBackend : public BackendClient {
public:
  QHash<QString, QString> statuses; // booking id to status
  // Makes queries and procedure calls throw a network error and the health probe answer false.
  bool unreachable = false;
  // Has to be set before a cancellation gets as far as rpc(); calling an empty std::function
  // throws.
  std::function<QJsonValue(const QJsonObject &)> cancel;
  // Filled before cancel runs, so a call that ends in a refusal is recorded too.
  QList<QJsonObject> cancelCalls;

  QString url() const override { return "http://market"; }
  QString anonKey() const override { return "anon"; }
  // Takes the first filter's value as the booking id. An id without a scripted status gives a null
  // value, which stands for "no such row", not for an error.
  QCoro::Task<QJsonValue> runQuery(const BackendQuery &q) override {
    if (unreachable) throw BackendNetworkError("down");
    EXPECT_EQ(q.table(), "bookings");
    const QString id = q.filters().value(0).value.toString();
    if (!statuses.contains(id)) co_return QJsonValue();
    QJsonObject row;
    row.insert("status", statuses.value(id));
    co_return row;
  }
  QCoro::Task<QJsonValue> rpc(const QString &name, const QJsonObject &params, int) override {
    if (unreachable) throw BackendNetworkError("down");
    EXPECT_EQ(name, "cancel_booking_by_provider");
    cancelCalls << params;
    co_return cancel(params);
  }

  // The overrides that only call this are plain functions, not coroutines: they throw at the call
  // itself, before anything is awaited. Being noreturn is what lets them end without returning a
  // task.
  [[noreturn]] static void no() { throw std::logic_error("not used here"); }
  QCoro::Task<BackendSession> signInWithEmail(const QString &, const QString &) override { no(); }
  QCoro::Task<BackendSession> signInWithPhone(const QString &, const QString &) override { no(); }
  QCoro::Task<BackendSession> refreshSession() override { no(); }
  QCoro::Task<BackendSession> setSession(const QString &) override { no(); }
  QCoro::Task<void> signOut(SignOutScope) override { no(); }
  std::optional<BackendSession> currentSession() const override { return std::nullopt; }
  std::optional<BackendUser> currentUser() const override { return std::nullopt; }
  QCoro::Task<BackendSession> verifyTokenHash(const QString &, OtpType) override { no(); }
  QCoro::Task<BackendSession> verifyPhoneOtp(const QString &, const QString &, OtpType) override {
    no();
  }
  QCoro::Task<BackendUser> updateUser(std::optional<QString>, std::optional<QString>) override {
    no();
  }
  QCoro::Task<QList<BackendFactor>> listFactors() override { no(); }
  QCoro::Task<BackendTotpEnrollment> enrollTotp(const QString &, const QString &) override { no(); }
  QCoro::Task<QString> challengeFactor(const QString &) override { no(); }
  QCoro::Task<BackendSession> verifyFactor(const QString &, const QString &,
                                           const QString &) override {
    no();
  }
  QCoro::Task<void> unenrollFactor(const QString &) override { no(); }
  QCoro::Task<QJsonValue> invokeFunction(const QString &, const QJsonValue &, int) override {
    no();
  }
  QCoro::Task<QJsonValue> invokeFunctionGet(const QString &, const QUrlQuery &, int) override {
    no();
  }
  QCoro::Task<QString> upload(const QString &, const QString &, const QByteArray &,
                              const BackendUploadOptions &, int) override {
    no();
  }
  QCoro::Task<QByteArray> download(const QString &, const QString &, int) override { no(); }
  QString publicUrl(const QString &, const QString &) const override { return {}; }
  QCoro::Task<QString> signedUrl(const QString &, const QString &, int, int) override { no(); }
  QCoro::Task<bool> probeHealth() override { co_return !unreachable; }
};

// Installs the scripted backend and replaces the controller's sync with a counter, so a test can
// tell that a sync was asked for without one running.
class MarketTest : public ControllerTest {
protected:
  void SetUp() override {
    ControllerTest::SetUp();
    // The pointer is kept so that tests can change the script after the backend is installed.
    backend = new MarketBackend;
    BackendClient::setInstance(backend);
    HsController::syncNowHook = [this]() -> QCoro::Task<void> {
      ++syncs;
      co_return;
    };
  }
  void TearDown() override {
    BackendClient::setInstance(nullptr);
    ControllerTest::TearDown();
  }
  // Writes only the local row, a stay of two nights from tomorrow. What the backend says of the
  // booking is scripted apart, which lets the two disagree.
  void booking(const QString &id, const QString &status = "pending") {
    put("bookings", {{"id", id},
                     {"provider_id", kHotel},
                     {"room_type_id", "t-double"},
                     {"check_in", day(1)},
                     {"check_out", day(3)},
                     {"amount", 300.0},
                     {"status", status},
                     {"customer_name", "سارة"},
                     {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
  }
  MarketBackend *backend = nullptr;
  int syncs = 0;
};

} // namespace

// Only a backend status that shows the request is no longer waiting blocks the acceptance. A
// missing booking or a lost connection falls back on the local row.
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
    // Each case gets its own booking, B1 to B8, so an earlier answer cannot affect a later one.
    // The controller knows it by the id with "b_" in front.
    const QString id = QString("B%1").arg(++n);
    booking(id);
    // The controller accepts only a request it holds in its lists, so the new row must be loaded
    // first.
    test::await(c.refresh());
    backend->unreachable = !k.reachable;
    // Without an entry the backend answers with a null value, the "no such booking" case.
    if (k.backendStatus) backend->statuses[id] = k.backendStatus;
    const int syncsBefore = syncs;
    const auto answer = test::await(c.accept("b_" + id));
    const QString stored = doc("bookings", id).value("status").toString();
    if (k.sentence) {
      EXPECT_EQ(answer, QString::fromUtf8(k.sentence)) << id.toStdString();
      EXPECT_EQ(stored, "pending");
      // A refusal leaves the local row pending and asks for one sync, since the backend's status
      // differs from the local one.
      EXPECT_EQ(syncs, syncsBefore + 1);
    } else {
      EXPECT_FALSE(answer) << id.toStdString();
      EXPECT_EQ(stored, "confirmed");
      EXPECT_EQ(c.resById("b_" + id).status, HsResStatus::confirmed);
    }
  }
  // Of the eight bookings four were accepted; the four refused ones still count as pending.
  EXPECT_EQ(c.zvPendingCount(), 4);
  // A request the lists no longer hold is not accepted.
  EXPECT_EQ(test::await(c.accept("b_gone")), HsController::kFailMsg);
}

TEST_F(MarketTest, RejectGoesThroughTheProcedureAndNeedsTheConnection) {
  booking("B1");
  init();
  QList<QJsonObject> sent;
  // Any other procedure is answered with an error, so only rejections end up in the list.
  OfflineClient::setRemoteRpc([&](QString name, QJsonObject params) -> QCoro::Task<QJsonValue> {
    if (name != "reject_booking_by_provider") throw BackendError("not here", "P0001");
    sent << params;
    co_return QJsonValue();
  });
  // Unlike acceptance, a rejection has no local fallback: offline it fails with a toast and sends
  // nothing.
  EXPECT_FALSE(test::await(c.reject("b_B1", QString("  "))));
  EXPECT_EQ(toasts, QStringList{HsController::kFailMsg}); // offline
  EXPECT_TRUE(sent.isEmpty());

  OfflineClient::setOnline([] { return true; });
  // The same call goes through once online. A reason of blanks only is replaced by a standard
  // sentence, and a real one is trimmed.
  EXPECT_TRUE(test::await(c.reject("b_B1", QString("  "))));
  EXPECT_TRUE(test::await(c.reject("b_B1", QString(" لا غرف "))));
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].value("p_reason"), "اعتذار الفندق عن عدم توفر غرفة");
  EXPECT_EQ(sent[1].value("p_reason"), "لا غرف");
  // The procedure gets the booking's own id, without the "b_" the controller puts in front.
  EXPECT_EQ(sent[1].value("p_booking_id"), "B1");
  EXPECT_EQ(doc("bookings", "B1").value("status"), "pending"); // the pull brings the change
}

// Three confirmed bookings, three situations: B1 has a reserved stay in r101, B2 a guest already
// in r102, B3 no stay at all.
TEST_F(MarketTest, ProviderCancellationRefundsAndFreesAReservedRoom) {
  booking("B1", "confirmed");
  booking("B2", "confirmed");
  booking("B3", "confirmed");
  // The stay is created first, then read back and stored again with the booking id that links the
  // two.
  Row reserved = doc("hotel_stays", stay("r101", day(1), day(3), "confirmed"));
  reserved["booking_id"] = "B1";
  reserved["source"] = "platform";
  put("hotel_stays", reserved);
  room("r101", "101", "t-double", 1, "reserved");
  Row arrived = doc("hotel_stays", stay("r102", day(-1), day(2), "in_house"));
  arrived["booking_id"] = "B2";
  put("hotel_stays", arrived);
  init();

  // The refund arrives as text, and the controller has to read it as the number 125.5.
  backend->cancel = [](const QJsonObject &) { return QJsonObject{{"refunded", "125.5"}}; };
  const HsZvCancelResult ok = test::await(c.cancelZv("B1", "ظرف طارئ"));
  EXPECT_FALSE(ok.error);
  EXPECT_DOUBLE_EQ(ok.refunded, 125.5);
  // Cancelling the booking also cancels its linked stay and makes the reserved room available,
  // both in the local data.
  EXPECT_EQ(doc("hotel_stays", reserved.value("id").toString()).value("status"), "cancelled");
  EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "available");
  EXPECT_EQ(backend->cancelCalls.last().value("p_reason"), "ظرف طارئ");
  EXPECT_GE(syncs, 1);

  // A guest who arrived is refused before any call.
  const int calls = backend->cancelCalls.size();
  const HsZvCancelResult refused = test::await(c.cancelZv("B2", "x"));
  EXPECT_EQ(refused.error, "لا يمكن إلغاء حجز نزيل وصل إلى الفندق.");
  // The unchanged count shows that the arrival check comes before the request, so no refund can be
  // started for this guest.
  EXPECT_EQ(backend->cancelCalls.size(), calls);

  // A refusal shows the backend's message; no connection its own sentence.
  backend->cancel = [](const QJsonObject &) -> QJsonValue {
    throw BackendError("انتهت مهلة الإلغاء", "P0001");
  };
  // B3 has no stay to block it, so the request reaches the backend and its message is passed on
  // word for word.
  EXPECT_EQ(test::await(c.cancelZv("B3", "x")).error, "انتهت مهلة الإلغاء");
  backend->unreachable = true;
  const HsZvCancelResult offline = test::await(c.cancelZv("B3", "x"));
  EXPECT_EQ(offline.error, "تعذّر الاتصال بالخادم. إلغاء الحجز واسترجاع المبلغ يحتاجان إنترنت.");
  // With an error the refund stays at zero.
  EXPECT_DOUBLE_EQ(offline.refunded, 0);
  // Without a backend client the answer is the same.
  BackendClient::setInstance(nullptr);
  backend = nullptr;
  EXPECT_EQ(test::await(c.cancelZv("B3", "x")).error, offline.error);
}

TEST_F(MarketTest, AnswerWindowIsReadOnceAndDefaultsTo180) {
  int asked = 0;
  // Must be online before init(), which is where the window is read.
  OfflineClient::setOnline([] { return true; });
  OfflineClient::setRemoteRpc([&](QString name, QJsonObject) -> QCoro::Task<QJsonValue> {
    // Other procedures may be called as well; only the window request is counted.
    if (name == "hotel_zv_window_get") ++asked;
    co_return QJsonValue(QString("240"));
  });
  init();
  // The text "240" is read as 240 minutes.
  EXPECT_EQ(c.windowMinutes, 240);
  EXPECT_TRUE(c.windowLoaded);
  test::await(c.refresh());
  // The refresh did not ask again, as the window was already loaded.
  EXPECT_EQ(asked, 1);

  // A second controller, because the first has its window loaded and would not show the default.
  HsController offline;
  OfflineClient::setOnline([] { return false; });
  test::await(offline.init(kHotel));
  EXPECT_EQ(offline.windowMinutes, 180);
  // Stays false offline, so the default of 180 can be told from an answer of the backend.
  EXPECT_FALSE(offline.windowLoaded);
}
