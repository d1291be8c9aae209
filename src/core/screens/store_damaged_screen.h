#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// What the program shows when the local replica is damaged, at start or later
// in the run: it says so, offers to restore the newest automatic backup, or to
// close the program. It covers its parent (the window at start, the frame
// later) and follows its size.
class StoreDamagedScreen : public QWidget {
  Q_OBJECT
public:
  enum class AfterRestore {
    Continue, // restored() lets the start-up go on
    Reopen,   // the pages still hold what they read: the program must be reopened
  };

  StoreDamagedScreen(const QString &message, AfterRestore after, QWidget *parent);

  // Null when there is no backup to restore.
  QPushButton *restoreButton() const { return restore_; }
  QString title() const;
  QString errorText() const;

signals:
  void restored();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void restoreLatest();
  void showRestored();

  AfterRestore after_;
  QLabel *title_ = nullptr;
  QLabel *message_ = nullptr;
  QLabel *backup_ = nullptr;
  QLabel *note_ = nullptr;
  QLabel *error_ = nullptr;
  QPushButton *restore_ = nullptr;
};
