/*
 * Holds the place between login and main screen while a coroutine runs the hotel session. open()
 * waits until the main screen has left the navigator, then stops the sync, clears the identity,
 * logs out and swaps the shell for a new login page. A timer-driven ring turns in the shell
 * meanwhile.
 */
#include "core/screens/home_shell.h"

#include "core/navigator.h"
#include "core/screens/entry_hooks.h"
#include "core/screens/login_screen.h"
#include "core/screens/sync_link.h"
#include "core/ui/hs_style.h"
#include "offline/desktop_auth.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

HomeShell::HomeShell(const LocalUser &user, QWidget *parent) : QWidget(parent), user_(user) {
  setObjectName(QStringLiteral("homeShell"));
  auto *col = new QVBoxLayout(this);
  col->addStretch(1);
  col->addWidget(new BusyRing(this), 0, Qt::AlignCenter);
  col->addStretch(1);
  if (entryHooks().loadIdentity) entryHooks().loadIdentity(user_.providerId);
  // Runs from the event loop, after the caller has put this widget on the stack.
  QTimer::singleShot(0, this, [this] { open(); });
}

QCoro::Task<void> HomeShell::open() {
  QPointer<HomeShell> self = this;
  QPointer<Navigator> nav = Navigator::instance();
  if (!nav || !entryHooks().mainScreen) co_return;
  co_await nav->pushAndWait(entryHooks().mainScreen(user_.hotelName, user_.providerId));

  // Lock: the outbox stays in the database and the backend session stays.
  SyncLink::instance()->stop();
  if (entryHooks().clearIdentity) entryHooks().clearIdentity();
  DesktopAuth::logout();
  if (!self || !nav) co_return;
  // Pushed first, so the stack is not empty when the shell goes.
  nav->push(new LoginScreen);
  nav->remove(self);
}

BusyRing::BusyRing(QWidget *parent) : QWidget(parent) {
  setFixedSize(44, 44);
  auto *timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] {
    // 30 degrees every 80 ms: a full turn takes 12 steps, 960 ms.
    angle_ = (angle_ + 30) % 360;
    update();
  });
  timer->start(80);
}

void BusyRing::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(5, 5, -5, -5);
  p.setPen(QPen(HsC::line, 4));
  p.drawEllipse(r);
  p.setPen(QPen(HsC::blue, 4, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arcs in sixteenths of a degree and anticlockwise, so the minus sign makes the
  // 100-degree arc turn clockwise.
  p.drawArc(r, -angle_ * 16, 100 * 16);
}
