#include "offline/desk_process.h"

#include "test_support.h"

#include "core/app_quit.h"
#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/offline_sync.h"
#include "platform/backend/http_backend_client.h"
#include "runner/engine_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstdio>
#include <unistd.h>

namespace test {

namespace {
// What the desk writes once its window was asked to close.
constexpr char kCloseAsked[] = "desk: window closing";

// Runs a function when the widget is hidden.
class OnHide : public QObject {
public:
  OnHide(QWidget *widget, std::function<void()> run) : run_(std::move(run)) {
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Hide) run_();
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> run_;
};
} // namespace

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
  QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_,
                   [this] { output_ += process_.readAllStandardOutput(); });
  process_.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=DeskProcessChild.SyncsUntilKilledOrClosed"});
  return process_.waitForStarted();
}

void DeskProcess::kill() {
  ::kill(pid_t(process_.processId()), SIGKILL);
  process_.waitForFinished(-1);
}

bool DeskProcess::closeWindow() {
  process_.write("close\n");
  return QTest::qWaitFor(
      [&] { return output_.contains(kCloseAsked) || process_.state() == QProcess::NotRunning; },
      30000);
}

bool DeskProcess::waitForEnd() {
  return QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning; }, 120000);
}

} // namespace test

// The desk's half: runs only when started by a DeskProcess.
TEST(DeskProcessChild, SyncsUntilKilledOrClosed) {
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
  // The program's window, with the application's answer before it quits.
  EngineWindow window(QString(), {});
  const VelAppEntry entry = [](VelAppHost *host) {
    AppQuit::install(host);
    host->firstPageBuilt();
    return true;
  };
  ASSERT_TRUE(window.start(entry, QStringLiteral("desk"), QPoint(0, 0), QSize(900, 600)));
  // "close" on the input closes the window as a person would.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
    char line[64];
    const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    if (QByteArray(line, int(n)).contains("close")) {
      window.close();
      std::printf("%s\n", test::kCloseAsked);
      std::fflush(stdout);
    }
  });
  // Once the window has closed the program ends, as its event loop does then, whatever is
  // still on its way.
  test::OnHide end(&window, [] {
    std::fflush(stdout);
    ::_exit(0);
  });
  OfflineSync::instance().start(hotel);
  for (;;) {
    test::await(OfflineSync::instance().syncNow());
    test::await(QCoro::sleepFor(std::chrono::milliseconds(50)));
  }
}
