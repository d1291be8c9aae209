/*
 * Checks ScriptedRpc through OfflineClient's own call, so the installed seam is tested along with
 * the scripts: one test for known and unknown procedures, one for an answer that waits.
 */
#include "support/scripted_rpc.h"

#include "platform/backend/backend_error.h"
#include "support/gate.h"
#include "test_support.h"

#include <QTest>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(ScriptedRpc, AnswersWhatIsScriptedAndFailsTheTestOnAnythingElse) {
  test::ScriptedRpc rpc;
  rpc.reply(QStringLiteral("hotel_known"), 7);
  const OfflineClient &client = OfflineClient::instance();
  EXPECT_EQ(test::await(client.call(QStringLiteral("hotel_known"), {}, {})), QJsonValue(7));
  // The outer macro catches the failure that call() records and requires this text in it; the
  // inner one requires the throw that follows.
  EXPECT_NONFATAL_FAILURE(
      EXPECT_THROW(test::await(client.call(QStringLiteral("hotel_forgotten"), {}, {})),
                   BackendError),
      "unscripted procedure hotel_forgotten");
  EXPECT_EQ(rpc.count(QStringLiteral("hotel_forgotten")), 1);
}

} // namespace

namespace {

TEST(ScriptedRpc, ALateAnswerWaitsForItsGate) {
  test::ScriptedRpc rpc;
  test::Gate gate;
  rpc.answerLater(QStringLiteral("hotel_slow"), [&](QJsonObject) -> QCoro::Task<QJsonValue> {
    co_await qCoro(&gate, &test::Gate::opened);
    co_return QJsonValue(3);
  });
  std::optional<QJsonValue> got;
  const auto ask = [&]() -> QCoro::Task<void> {
    const QString name = QStringLiteral("hotel_slow");
    const QJsonObject params;
    const RpcOptions options;
    got = co_await OfflineClient::instance().call(name, params, options);
  };
  auto waiting = ask();
  // Runs the event loop briefly, so an answer that ignored the gate would have a chance to show.
  QTest::qWait(5);
  EXPECT_FALSE(got);
  // A signal is not remembered, so the answer must already be waiting when the gate opens.
  gate.open();
  EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 30000));
}

} // namespace
