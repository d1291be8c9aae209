#pragma once

#include "offline/offline_client.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

namespace test {

// The backend's remote procedures as a test scripts them, installed at
// OfflineClient's rpc seam, online, for its lifetime: a reply, or an answer
// made from the parameters (it may throw or wait), per procedure name, and
// every call kept with its parameters. A procedure the test did not script
// fails the test, naming it, and throws as the backend does for an unknown
// function, so that no test leans on a silent default.
class ScriptedRpc {
public:
  using Answer = std::function<QJsonValue(const QJsonObject &params)>;
  using LateAnswer = std::function<QCoro::Task<QJsonValue>(QJsonObject params)>;

  ScriptedRpc();
  // Leaves the client as a fresh one (every seam cleared).
  ~ScriptedRpc();
  ScriptedRpc(const ScriptedRpc &) = delete;
  ScriptedRpc &operator=(const ScriptedRpc &) = delete;

  // Installs the procedures again, online (after a reset of the client).
  void install();
  void reply(const QString &name, const QJsonValue &value);
  void answer(const QString &name, Answer answer);
  // An answer that may await (a gate, a timer) before it replies.
  void answerLater(const QString &name, LateAnswer answer);
  // The procedure fails with the backend's message and code.
  void refuse(const QString &name, const QString &message, const QString &code = "P0001");
  // Forgets the script of that procedure.
  void unscript(const QString &name);

  // The call as the seam makes it (for a stand-in of another seam too).
  QCoro::Task<QJsonValue> call(QString name, QJsonObject params);

  QList<QJsonObject> callsOf(const QString &name) const;
  // The parameters of the last call of that procedure (empty when none).
  QJsonObject last(const QString &name) const;
  int count(const QString &name) const;

  QList<std::pair<QString, QJsonObject>> calls;

private:
  QHash<QString, LateAnswer> script_;
};

} // namespace test
