/*
 * Builds summary replies for the treasury tests: a usable default, with extra keys laid over it so
 * that a test names only what differs.
 */
#pragma once

#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonObject>

namespace test {

// One treasury entry of a summary reply.
inline QJsonObject treasury(const QString &id, const QString &kind, double balance,
                            QJsonObject extra = {}) {
  // Name and code derive from the id: "r" gets code "10r".
  QJsonObject t{{"id", id},           {"name", "خزينة " + id}, {"kind", kind}, {"code", "10" + id},
                {"balance", balance}, {"can_write", true},     {"level", 2}};
  for (auto it = extra.begin(); it != extra.end(); ++it)
    t.insert(it.key(), it.value());
  return t;
}

// The default is an enabled page seen by a manager.
inline QJsonObject summaryReply(const QJsonArray &treasuries, QJsonObject extra = {}) {
  QJsonObject s{{"accounting", true}, {"enabled", true},          {"is_manager", true},
                {"can_bank", true},   {"treasuries", treasuries}, {"transit", 0}};
  for (auto it = extra.begin(); it != extra.end(); ++it)
    s.insert(it.key(), it.value());
  return s;
}

} // namespace test
