#pragma once

#include "runner/app_entry_api.h"

#include <QLibrary>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

// The program's one top-level window. Its whole client area is the view in
// which the application library builds its screens. It stays hidden until the
// application has built its first page.
class EngineWindow : public QWidget {
  Q_OBJECT
public:
  // dataFolder holds the application library (libapp.so).
  EngineWindow(QString dataFolder, QList<QByteArray> arguments);
  ~EngineWindow() override;

  // Loads the application library, places the window in logical pixels on the
  // screen that holds origin, and starts the application. False when the
  // library or its entry cannot be had.
  bool open(const QString &title, QPoint origin, QSize size);
  // The same with the entry given instead of the library's.
  bool start(VelAppEntry entry, const QString &title, QPoint origin, QSize size);
  void setCloseEndsLoop(bool value) { closeEndsLoop_ = value; }
  QString errorString() const { return error_; }
  QWidget *view() const { return view_; }

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  QString dataFolder_;
  QList<QByteArray> arguments_;
  QLibrary library_;
  QWidget *view_ = nullptr;
  VelAppHost host_;
  bool closeEndsLoop_ = false;
  // The application was asked before the window closes; it said the program may end.
  bool asked_ = false;
  bool mayEnd_ = false;
  bool inClose_ = false;
  QString error_;
};
