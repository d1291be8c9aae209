#include "build_config.h"
#include "runner/arguments.h"
#include "runner/engine_window.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv) {
  // Taken before Qt removes the options it understands, so the application
  // receives every argument in its order and number.
  QList<QByteArray> arguments = commandLineArguments(argc, argv);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("velmora"));
  QApplication::setApplicationVersion(QString::fromLatin1(BuildConfig::versionText));
  // Only the main window ends the program; a closed dialog never does.
  QApplication::setQuitOnLastWindowClosed(false);

  EngineWindow window(QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data")),
                      std::move(arguments));
  if (!window.open(QStringLiteral("velmora"), QPoint(10, 10), QSize(1280, 720))) {
    std::fprintf(stderr, "velmora: %s\n", qPrintable(window.errorString()));
    return 1;
  }
  window.setCloseEndsLoop(true);
  return QApplication::exec();
}
