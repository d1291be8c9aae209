#pragma once

#include "offline/local_users.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

// Sits between a sign-in and the main hotel screen: loads the hotel's identity,
// opens the main screen, and when that screen closes locks the program (the
// synchroniser stops, identity and user are forgotten) and returns to a fresh
// login page.
class HomeShell : public QWidget {
  Q_OBJECT
public:
  explicit HomeShell(const LocalUser &user, QWidget *parent = nullptr);

  const LocalUser &user() const { return user_; }

private:
  QCoro::Task<void> open();

  LocalUser user_;
};

// A small turning ring: work is under way.
class BusyRing : public QWidget {
  Q_OBJECT
public:
  explicit BusyRing(QWidget *parent = nullptr);
  QSize sizeHint() const override { return {44, 44}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int angle_ = 0;
};
