#include "offline/desk_process.h"

#include "test_support.h"

#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/offline_sync.h"
#include "platform/backend/http_backend_client.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <csignal>

namespace test {

DeskProcess::DeskProcess(const DeskRun &run) : run_(run) {}

DeskProcess::~DeskProcess() {
  if (process_.state() != QProcess::NotRunning) kill();
}

bool DeskProcess::start() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VEL_DESK_DIR", run_.dataDir);
  env.insert("VEL_DESK_URL", run_.url);
  env.insert("VEL_DESK_KEY", run_.anonKey);
  env.insert("VEL_DESK_EMAIL", run_.email);
  env.insert("VEL_DESK_PASSWORD", run_.password);
  env.insert("VEL_DESK_HOTEL", run_.hotel);
  process_.setProcessEnvironment(env);
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=DeskProcessChild.SyncsUntilKilled"});
  return process_.waitForStarted();
}

void DeskProcess::kill() {
  ::kill(pid_t(process_.processId()), SIGKILL);
  process_.waitForFinished(-1);
}

} // namespace test

// The desk's half: runs only when started by a DeskProcess.
TEST(DeskProcessChild, SyncsUntilKilled) {
  const QString dir = QString::fromUtf8(qgetenv("VEL_DESK_DIR"));
  if (dir.isEmpty()) GTEST_SKIP() << "started by test::DeskProcess";
  LocalDb::initAt(dir);
  HttpBackendOptions options;
  options.url = QString::fromUtf8(qgetenv("VEL_DESK_URL"));
  options.anonKey = QString::fromUtf8(qgetenv("VEL_DESK_KEY"));
  options.storageKey.clear();
  BackendClient::setInstance(new HttpBackendClient(options));
  const BackendSession s = test::await(BackendClient::instance()->signInWithEmail(
      QString::fromUtf8(qgetenv("VEL_DESK_EMAIL")), QString::fromUtf8(qgetenv("VEL_DESK_PASSWORD"))));
  const QString hotel = QString::fromUtf8(qgetenv("VEL_DESK_HOTEL"));
  LocalUser me;
  me.uid = s.user.id;
  me.providerId = hotel;
  me.isOwner = true;
  DesktopAuth::setCurrentUser(me);
  OfflineSync::instance().start(hotel);
  for (;;) {
    test::await(OfflineSync::instance().syncNow());
    test::await(QCoro::sleepFor(std::chrono::milliseconds(50)));
  }
}
