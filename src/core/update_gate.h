#pragma once

#include "core/vel_update.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// Covers the whole window with the update card while a newer build waits to
// be installed (until put off, for an optional one). Runs the release checks:
// 3 s after start, every 180 s, and whenever the program comes back to the
// foreground.
class UpdateGate : public QWidget {
  Q_OBJECT
public:
  explicit UpdateGate(QWidget *parent = nullptr);

  // Whether the card is meant to cover the window now.
  bool covering() const;

protected:
  void changeEvent(QEvent *event) override;

private:
  void rebuild();
  void startInstall();

  QTimer firstCheck_;
  QTimer periodic_;
  bool busy_ = false;
  qint64 received_ = 0;
  qint64 expected_ = 0;
  QString failure_;
  QWidget *card_ = nullptr;
};
