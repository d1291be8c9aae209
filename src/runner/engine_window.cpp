/*
 * Hosts an application loaded from a shared library inside a top-level window. open loads the
 * library and finds its entry, then start builds the view and hands it over through host_; the
 * window stays hidden until the application calls firstPageBuilt. Closing is held back until the
 * application, if it set beforeQuit, reports that it is done.
 */
#include "runner/engine_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

EngineWindow::EngineWindow(QString dataFolder, QList<QByteArray> arguments)
    : dataFolder_(std::move(dataFolder)), arguments_(std::move(arguments)) {}

EngineWindow::~EngineWindow() {
  // The application's widgets live in the view; they go before the library does.
  delete view_;
  view_ = nullptr;
}

bool EngineWindow::open(const QString &title, QPoint origin, QSize size) {
  // Resolved against the program's own folder, never the working directory.
  library_.setFileName(QDir(dataFolder_).filePath(QStringLiteral("libapp.so")));
  if (!library_.load()) {
    error_ = library_.errorString();
    return false;
  }
  auto entry = reinterpret_cast<VelAppEntry>(library_.resolve(kVelAppEntrySymbol));
  if (!entry) {
    error_ = library_.errorString();
    return false;
  }
  return start(entry, title, origin, size);
}

bool EngineWindow::start(VelAppEntry entry, const QString &title, QPoint origin, QSize size) {
  setWindowTitle(title);
  if (QScreen *screen = QGuiApplication::screenAt(origin)) setScreen(screen);
  setGeometry(QRect(origin, size));

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new QWidget(this);
  layout->addWidget(view_);

  host_.view = view_;
  host_.arguments = arguments_;
  host_.firstPageBuilt = [this] { show(); };
  if (!entry(&host_)) {
    error_ = QStringLiteral("the application could not start");
    return false;
  }
  return true;
}

void EngineWindow::closeEvent(QCloseEvent *event) {
  // The application finishes what it must first; the window stays meanwhile.
  if (host_.beforeQuit && !mayEnd_) {
    // Asked once only: further closes while the answer is pending skip the call and are ignored
    // below.
    if (!asked_) {
      asked_ = true;
      inClose_ = true;
      // The answer can come after the window is gone, hence the QPointer.
      host_.beforeQuit([self = QPointer<EngineWindow>(this)] {
        if (!self) return;
        self->mayEnd_ = true;
        // An answer given inside beforeQuit only sets mayEnd_, and the close under way carries on;
        // a later one needs a new close, which then passes the check.
        if (!self->inClose_) self->close();
      });
      inClose_ = false;
    }
    if (!mayEnd_) {
      event->ignore();
      return;
    }
  }
  QWidget::closeEvent(event);
  if (event->isAccepted() && closeEndsLoop_) QCoreApplication::exit(0);
}
