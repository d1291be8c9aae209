#pragma once

#include "offline/offline_client.h"
#include "test_support.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <utility>

namespace test {

// The backend's treasury procedures as a test scripts them: answers by name,
// and every call kept with its parameters.
struct TreasuryBackend {
  using Answer = std::function<QJsonValue(const QJsonObject &params)>;
  QHash<QString, Answer> answers;
  QList<std::pair<QString, QJsonObject>> calls;

  TreasuryBackend() {
    OfflineClient::resetForTests();
    OfflineClient::setOnline([] { return true; });
    OfflineClient::setRemoteRpc(
        [this](QString name, QJsonObject params) -> QCoro::Task<QJsonValue> {
          calls.append({name, params});
          const Answer answer = answers.value(name);
          co_return answer ? answer(params) : QJsonValue(QJsonObject{});
        });
  }
  ~TreasuryBackend() { OfflineClient::resetForTests(); }

  void reply(const QString &name, const QJsonValue &value) {
    answers[name] = [value](const QJsonObject &) { return value; };
  }
  // The parameters of the last call of that procedure (empty when none).
  QJsonObject last(const QString &name) const {
    for (auto it = calls.crbegin(); it != calls.crend(); ++it)
      if (it->first == name) return it->second;
    return {};
  }
  int count(const QString &name) const {
    int n = 0;
    for (const auto &c : calls)
      n += c.first == name;
    return n;
  }
};

// One treasury entry of a summary reply.
inline QJsonObject treasury(const QString &id, const QString &kind, double balance,
                            QJsonObject extra = {}) {
  QJsonObject t{{"id", id},           {"name", "خزينة " + id}, {"kind", kind}, {"code", "10" + id},
                {"balance", balance}, {"can_write", true},     {"level", 2}};
  for (auto it = extra.begin(); it != extra.end(); ++it)
    t.insert(it.key(), it.value());
  return t;
}

inline QJsonObject summaryReply(const QJsonArray &treasuries, QJsonObject extra = {}) {
  QJsonObject s{{"accounting", true}, {"enabled", true},          {"is_manager", true},
                {"can_bank", true},   {"treasuries", treasuries}, {"transit", 0}};
  for (auto it = extra.begin(); it != extra.end(); ++it)
    s.insert(it.key(), it.value());
  return s;
}

} // namespace test
