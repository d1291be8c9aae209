#include "core/app_start.h"

#include "core/app_quit.h"
#include "core/navigator.h"
#include "core/screens/login_screen.h"
#include "core/screens/store_damaged_screen.h"
#include "core/screens/sync_bar.h"
#include "core/ui_scale.h"
#include "core/update_gate.h"
#include "core/vel_app.h"
#include "offline/auto_backup.h"
#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/offline_sync.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {
// A small window while start-up takes long before the login page (the check
// of a large replica, the indexed columns filled after an update, the daily
// backup of a large file): shown only after a moment, with how far the
// filling has come once it is known.
class StoreOpening {
public:
  explicit StoreOpening(QString text = QStringLiteral("جارٍ تجهيز البيانات المحلية…"))
      : text_(std::move(text)) {
    QObject::connect(&showTimer_, &QTimer::timeout, [this] { show(); });
    showTimer_.setSingleShot(true);
    showTimer_.start(400);
  }

private:
  void show() {
    window_ = std::make_unique<QWidget>();
    window_->setWindowTitle(VelApp::kTitle);
    window_->setLayoutDirection(Qt::RightToLeft);
    auto *box = new QVBoxLayout(window_.get());
    box->setContentsMargins(28, 24, 28, 24);
    box->setSpacing(14);
    auto *text = new QLabel(text_);
    text->setAlignment(Qt::AlignCenter);
    bar_ = new QProgressBar;
    bar_->setRange(0, 0); // busy until a share is known
    bar_->setTextVisible(false);
    box->addWidget(text);
    box->addWidget(bar_);
    window_->setFixedWidth(360);
    window_->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
      window_->move(screen->availableGeometry().center() - window_->rect().center());
    window_->show();
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (const auto share = LocalDb::openProgress()) {
        bar_->setRange(0, 100);
        bar_->setValue(int(*share * 100));
      }
    });
    poll_.start(100);
  }

  QString text_;
  QTimer showTimer_;
  QTimer poll_;
  std::unique_ptr<QWidget> window_;
  QProgressBar *bar_ = nullptr;
};
} // namespace

namespace {
void showFatal(const QString &text) {
  auto *box = new QMessageBox(QMessageBox::Critical, VelApp::kTitle, text, QMessageBox::Ok);
  box->button(QMessageBox::Ok)->setText(QStringLiteral("إغلاق"));
  box->setLayoutDirection(Qt::RightToLeft);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, [] { AppQuit::exit(1); });
  box->open();
}

// Everything after the local store opened: the synchroniser, the daily backup,
// the backend client, then the frame on the login page.
QCoro::Task<void> startOnOpenStore(VelAppHost *host, bool windowShown) {
  QPointer<QWidget> view = host->view;
  // Writes made before the first cycle must already wake the synchroniser.
  OfflineSync::instance();
  co_await UiScale::load();
  {
    // The copy of a large file takes seconds: it runs apart, with the window up.
    const auto backingUp = std::make_unique<StoreOpening>(
        QStringLiteral("جارٍ حفظ النسخة الاحتياطية اليومية…"));
    const QDateTime now = QDateTime::currentDateTime();
    co_await AutoBackup::run(now);
  }
  // Without a backend client the program starts offline.
  try {
    co_await SupabaseConfig::init();
    DesktopAuth::startSessionVault();
  } catch (...) {
  }
  if (!view) co_return;
  // The frame first, so that the pages follow its text scale from the start.
  auto *app = new VelApp(view, nullptr);
  app->setTopBar(new SyncBar);
  app->setCover(new UpdateGate);
  app->navigator()->push(new LoginScreen);
  // Damage met by any read or write later in the run covers the frame.
  QObject::connect(
      &LocalDbHealth::instance(), &LocalDbHealth::damaged, app,
      [app] {
        if (app->findChild<StoreDamagedScreen *>(QString(), Qt::FindDirectChildrenOnly)) return;
        auto *screen = new StoreDamagedScreen(LocalDb::damagedMessage(),
                                              StoreDamagedScreen::AfterRestore::Reopen, app);
        screen->show();
      },
      Qt::QueuedConnection);
  if (host->firstPageBuilt && !windowShown) host->firstPageBuilt();
}

// A damaged replica at start: the window shows the damaged state; once the
// newest backup is restored the start-up goes on.
void showDamagedAtStart(VelAppHost *host, const QString &message) {
  auto *screen =
      new StoreDamagedScreen(message, StoreDamagedScreen::AfterRestore::Continue, host->view);
  QObject::connect(screen, &StoreDamagedScreen::restored, screen, [host, screen] {
    screen->hide();
    screen->deleteLater();
    startOnOpenStore(host, true);
  });
  screen->show();
  if (host->firstPageBuilt) host->firstPageBuilt();
}
} // namespace

QCoro::Task<void> startApplication(VelAppHost *host) {
  AppQuit::install(host);
  VelApp::applyTheme();
  try {
    const auto opening = std::make_unique<StoreOpening>();
    co_await LocalDb::init();
  } catch (const LocalDbError &e) {
    if (e.isDamaged() && host->view)
      showDamagedAtStart(host, e.message());
    else
      showFatal(e.message());
    co_return;
  } catch (const std::exception &e) {
    showFatal(QStringLiteral("تعذّر تشغيل البرنامج: %1").arg(QString::fromUtf8(e.what())));
    co_return;
  }
  co_await startOnOpenStore(host, false);
}
