#include "core/app_start.h"

#include "offline/local_db.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
void showFatal(const QString &text) {
  auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("منظومة زنتافو"), text,
                              QMessageBox::Ok);
  box->button(QMessageBox::Ok)->setText(QStringLiteral("إغلاق"));
  box->setLayoutDirection(Qt::RightToLeft);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, [] { QCoreApplication::exit(1); });
  box->open();
}

void buildFrame(QWidget *view) {
  view->setLayoutDirection(Qt::RightToLeft);
  view->setAutoFillBackground(true);
  QPalette pal = view->palette();
  pal.setColor(QPalette::Window, QColor(0xF5, 0xF7, 0xFC));
  view->setPalette(pal);
  auto *layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
}
} // namespace

QCoro::Task<void> startApplication(VelAppHost *host) {
  QPointer<QWidget> view = host->view;
  try {
    co_await LocalDb::init();
  } catch (const LocalDbError &e) {
    showFatal(e.message());
    co_return;
  } catch (const std::exception &e) {
    showFatal(QStringLiteral("تعذّر تشغيل البرنامج: %1").arg(QString::fromUtf8(e.what())));
    co_return;
  }
  if (!view) co_return;
  buildFrame(view);
  if (host->firstPageBuilt) host->firstPageBuilt();
}
