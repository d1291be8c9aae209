// How long waits at their limits take:
//  - a call within a limit of 50 ms whose procedure hangs for 400 ms gives up;
//  - the backend stand-in answers 10,000 requests pipelined on one connection, and refuses a
//    select nested 10,000 levels deep (as deep as a request line within the stand-in's header
//    limit goes).
#include "hotel/bench_await.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "platform/backend/backend_error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#if __has_include("backend_standin.h")
#include "backend_standin.h"
#endif

namespace {

// Whether the task threw that error.
template <typename E> bool threw(const std::exception_ptr &thrown) {
  try {
    if (thrown) std::rethrow_exception(thrown);
  } catch (const E &) {
    return true;
  } catch (...) {
  }
  return false;
}

void BM_CallWithinALimitGivesUpOnAHungCall(benchmark::State &state) {
  using std::chrono::milliseconds;
  OfflineClient::setOnline([] { return true; });
  OfflineClient::setRemoteRpc([](QString, QJsonObject) -> QCoro::Task<QJsonValue> {
    co_await QCoro::sleepFor(milliseconds(400));
    co_return QJsonValue();
  });
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    const BenchAwait::Ended<QJsonValue> ended = BenchAwait::settle(OfflineClient::instance().call(
        QStringLiteral("hangs"), {}, RpcOptions::reads().within(milliseconds(50))));
    if (ended.ok())
      BenchAwait::fail(state, "the call did not give up");
    else if (!threw<BackendNetworkError>(ended.thrown))
      BenchAwait::fail(state, ended.error);
    if (state.error_occurred()) break;
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    // The hung call ends before the next one starts.
    QElapsedTimer rest;
    rest.start();
    while (rest.elapsed() < 450)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // As the program has them.
  OfflineClient::setRemoteRpc({});
  OfflineClient::setOnline([] { return OfflineSync::instance().online(); });
}
BENCHMARK(BM_CallWithinALimitGivesUpOnAHungCall)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

#if __has_include("backend_standin.h")

// A connection to the stand-in that sends raw bytes and gathers what comes back.
class RawPeer {
public:
  explicit RawPeer(quint16 port) { socket_.connectToHost(QHostAddress::LocalHost, port); }
  void send(const QByteArray &bytes) { socket_.write(bytes); }
  // Runs the loop until done(received so far) holds, the peer is closed or a minute passed.
  bool waitFor(const std::function<bool(const QByteArray &)> &done) {
    QElapsedTimer t;
    t.start();
    while (!done(received_ += socket_.readAll())) {
      if (socket_.state() == QAbstractSocket::UnconnectedState || t.elapsed() > 60000) return false;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
  }
  const QByteArray &received() const { return received_; }

private:
  QTcpSocket socket_;
  QByteArray received_;
};

struct StandIn {
  QTemporaryDir dir;
  std::unique_ptr<BackendStandIn> server;
  QByteArray key;
  StandIn() {
    BackendStandIn::Options o;
    o.databasePath = dir.filePath(QStringLiteral("standin.db"));
    key = o.anonKey.toUtf8();
    server = std::make_unique<BackendStandIn>(o);
    if (!server->start()) qFatal("the stand-in did not start");
  }
  QByteArray get(const QByteArray &target) const {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key + "\r\n\r\n";
  }
  // The same, asked by a signed-in user (the tables answer nobody else).
  QByteArray getSignedIn(const QByteArray &target) const {
    const QString uid = server->createUser(QStringLiteral("limits-bench@velmora.test"), {},
                                           QStringLiteral("limits-bench-pass-1234"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString token = server->signToken({{"sub", uid},
                                             {"role", "authenticated"},
                                             {"aud", "authenticated"},
                                             {"iat", double(now)},
                                             {"exp", double(now + 3600)}});
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
           "\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n\r\n";
  }
};

StandIn &standIn() {
  static StandIn s;
  return s;
}

void BM_StandInAnswersTenThousandPipelinedRequests(benchmark::State &state) {
  constexpr int kRequests = 10000;
  const QByteArray one = standIn().get("/auth/v1/health");
  QByteArray all;
  all.reserve(one.size() * kRequests);
  for (int i = 0; i < kRequests; ++i)
    all += one;
  for (auto _ : state) {
    RawPeer peer(standIn().server->port());
    peer.send(all);
    int answered = 0, scanFrom = 0;
    const bool done = peer.waitFor([&](const QByteArray &in) {
      for (int at; (at = in.indexOf("HTTP/1.1 200 OK\r\n", scanFrom)) >= 0; scanFrom = at + 1)
        ++answered;
      return answered >= kRequests;
    });
    if (!done) state.SkipWithError("not every request was answered");
  }
}
BENCHMARK(BM_StandInAnswersTenThousandPipelinedRequests)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_StandInRefusesADeeplyNestedSelect(benchmark::State &state) {
  const QByteArray deep =
      QByteArray("a(").repeated(10000) + QByteArray("id") + QByteArray(")").repeated(10000);
  const QByteArray ask = standIn().getSignedIn("/rest/v1/bookings?select=" + deep);
  for (auto _ : state) {
    RawPeer peer(standIn().server->port());
    peer.send(ask);
    if (!peer.waitFor([](const QByteArray &in) { return in.contains("\r\n\r\n"); }) ||
        !peer.received().startsWith("HTTP/1.1 400 "))
      state.SkipWithError("not refused as a bad request");
  }
}
BENCHMARK(BM_StandInRefusesADeeplyNestedSelect)->Iterations(3)->Unit(benchmark::kMillisecond);

#endif

} // namespace
