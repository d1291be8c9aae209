/*
 * Stands in for remote procedures by handing OfflineClient a function that ends in call(). Fixed
 * replies, computed answers and refusals are all stored as coroutines in one table, so call() logs
 * the request, finds its script and awaits it in the same way for each kind.
 */
#include "support/scripted_rpc.h"

#include "platform/backend/backend_error.h"

#include <gtest/gtest.h>

namespace test {

ScriptedRpc::ScriptedRpc() {
  install();
}

ScriptedRpc::~ScriptedRpc() {
  OfflineClient::resetForTests();
}

void ScriptedRpc::install() {
  OfflineClient::setOnline([] { return true; });
  // The installed function holds a bare `this`, so the destructor has to reset the client before
  // this object is gone.
  OfflineClient::setRemoteRpc([this](QString name, QJsonObject params) {
    return call(std::move(name), std::move(params));
  });
}

void ScriptedRpc::reply(const QString &name, const QJsonValue &value) {
  answer(name, [value](const QJsonObject &) { return value; });
}

void ScriptedRpc::answer(const QString &name, Answer answer) {
  script_[name] = [answer = std::move(answer)](QJsonObject params) -> QCoro::Task<QJsonValue> {
    co_return answer(params);
  };
}

void ScriptedRpc::answerLater(const QString &name, LateAnswer answer) {
  script_[name] = std::move(answer);
}

void ScriptedRpc::refuse(const QString &name, const QString &message, const QString &code) {
  // The throw happens inside the coroutine that answer() builds, so the error reaches whoever
  // awaits the call.
  answer(name,
         [message, code](const QJsonObject &) -> QJsonValue { throw BackendError(message, code); });
}

void ScriptedRpc::unscript(const QString &name) {
  script_.remove(name);
}

QCoro::Task<QJsonValue> ScriptedRpc::call(QString name, QJsonObject params) {
  // Logged before the lookup, so refused and unscripted calls count too.
  calls.append({name, params});
  // A copy, held for the whole wait: a lambda coroutine reads its captures from its closure, which
  // must survive even if the script is replaced or removed meanwhile.
  const LateAnswer answer = script_.value(name);
  if (!answer) {
    ADD_FAILURE() << "unscripted procedure " << name.toStdString();
    const QString message = QStringLiteral("unscripted procedure ") + name;
    const QString code = QStringLiteral("PGRST202");
    throw BackendError(message, code);
  }
  // Named, not a temporary of the awaiting expression (GCC 12).
  QCoro::Task<QJsonValue> replying = answer(std::move(params));
  co_return co_await std::move(replying);
}

QList<QJsonObject> ScriptedRpc::callsOf(const QString &name) const {
  QList<QJsonObject> out;
  for (const auto &[n, p] : calls)
    if (n == name) out << p;
  return out;
}

QJsonObject ScriptedRpc::last(const QString &name) const {
  for (auto it = calls.crbegin(); it != calls.crend(); ++it)
    if (it->first == name) return it->second;
  return {};
}

int ScriptedRpc::count(const QString &name) const {
  int n = 0;
  for (const auto &c : calls)
    n += c.first == name;
  return n;
}

} // namespace test
