#include "core/app_start.h"

#include "core/ui_scale.h"
#include "core/vel_app.h"
#include "offline/local_db.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
void showFatal(const QString &text) {
  auto *box = new QMessageBox(QMessageBox::Critical, VelApp::kTitle, text, QMessageBox::Ok);
  box->button(QMessageBox::Ok)->setText(QStringLiteral("إغلاق"));
  box->setLayoutDirection(Qt::RightToLeft);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, [] { QCoreApplication::exit(1); });
  box->open();
}
} // namespace

QCoro::Task<void> startApplication(VelAppHost *host) {
  QPointer<QWidget> view = host->view;
  VelApp::applyTheme();
  try {
    co_await LocalDb::init();
  } catch (const LocalDbError &e) {
    showFatal(e.message());
    co_return;
  } catch (const std::exception &e) {
    showFatal(QStringLiteral("تعذّر تشغيل البرنامج: %1").arg(QString::fromUtf8(e.what())));
    co_return;
  }
  co_await UiScale::load();
  if (!view) co_return;
  new VelApp(view, new QWidget);
  if (host->firstPageBuilt) host->firstPageBuilt();
}
