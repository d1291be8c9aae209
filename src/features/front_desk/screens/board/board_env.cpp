/*
 * Gives the board its shared pieces: the name and colour of each room status, the sentences said
 * after a room is reopened or cleaned, and the ways to open a page or show a toast. An environment
 * is built from a page context and finds the hotel screen through it. After a write, the room's
 * status is read from the controller and put into words on that screen.
 */
#include "features/front_desk/screens/board/board_env.h"

#include "core/navigator.h"
#include "core/ui/hs_snack_bar.h"
#include "features/stays/hs_controller.h"
#include "features/front_desk/screens/hotel_system_screen.h"

#include <QPointer>

// The order must follow the numeric values of HsRoomStatus, because the lookup below uses the
// status as an index.
const QList<RoomStatusLook> &roomStatusLooks() {
  static const QList<RoomStatusLook> looks = {
      {HsRoomStatus::available, "available", "متاحة", QColor(0x16A34A)},
      {HsRoomStatus::occupied, "occupied", "مشغولة", QColor(0xDC2626)},
      {HsRoomStatus::reserved, "reserved", "محجوزة", QColor(0xD97706)},
      {HsRoomStatus::cleaning, "cleaning", "تحتاج تنظيف", QColor(0x3B82C4)},
      {HsRoomStatus::maintenance, "maintenance", "صيانة", QColor(0x8A94A0)},
  };
  return looks;
}

const RoomStatusLook &roomStatusLook(HsRoomStatus status) {
  return roomStatusLooks().at(int(status));
}

QString reopenedText(const QString &number, HsRoomStatus after) {
  if (after == HsRoomStatus::maintenance)
    return QStringLiteral("لم يُعَد فتح الغرفة ") + number +
           QStringLiteral(": تبقى في الصيانة حتى يُنجَز أمر الصيانة العاجل المفتوح عليها.");
  return QStringLiteral("أُعيد فتح الغرفة ") + number;
}

QString cleanedText(const QString &number, HsRoomStatus after) {
  const QString room = QStringLiteral("الغرفة ") + number;
  switch (after) {
  case HsRoomStatus::available:
    return room + QStringLiteral(" جاهزة وظهرت كمتاحة");
  case HsRoomStatus::reserved:
    return room + QStringLiteral(" جاهزة وظهرت كمحجوزة");
  case HsRoomStatus::occupied:
    return room + QStringLiteral(" جاهزة وظهرت كمشغولة");
  case HsRoomStatus::maintenance:
    return room + QStringLiteral(" نظيفة وتبقى في الصيانة");
  // Leaves the switch for the sentence at the end, which says the room still waits for cleaning.
  case HsRoomStatus::cleaning:
    break;
  }
  return room + QStringLiteral(" ما زالت بانتظار التنظيف");
}

namespace {

// A free function that takes its arguments by value, so the coroutine holds its own copies and
// doesn't depend on the BoardEnv that started it.
QCoro::Task<void> sayAfter(QPointer<QWidget> screen, QPointer<HsController> c,
                           QCoro::Task<bool> write, QString number,
                           QString (*words)(const QString &, HsRoomStatus)) {
  const bool stored = co_await std::move(write);
  // The screen or controller may be gone once the write ends; a write that wasn't stored says
  // nothing here.
  if (!stored || !screen || !c) co_return;
  // The controller has read the rooms again once the write is stored.
  for (const HsRoom &r : c->rooms)
    if (r.number == number) {
      // The status comes from the room as it is now, so a cleaned room that turns out reserved is
      // announced as reserved.
      BoardEnv::toastOn(screen, words(number, r.status));
      co_return;
    }
}

} // namespace

// Takes a widget off its parent at once but deletes it later, so it can be called from the
// widget's own signal handler.
void retireWidget(QWidget *w) {
  if (!w) return;
  w->hide();
  w->setParent(nullptr);
  w->deleteLater();
}

BoardEnv BoardEnv::of(const PageContext &ctx) {
  BoardEnv env;
  env.ctx = ctx;
  if (auto *screen = HotelSystemScreen::of(ctx)) {
    env.c = &screen->controller();
    env.views = &screen->viewState();
    env.screen = screen;
  }
  return env;
}

void BoardEnv::toastOn(QWidget *screen, const QString &text) {
  if (auto *s = qobject_cast<HotelSystemScreen *>(screen))
    s->toast(text);
  else if (screen)
    hs::toast(screen, text, 3000);
}

bool BoardEnv::canOpen(const QString &id) {
  return PageRegistry::global().isBuilt(id);
}

void BoardEnv::openPage(const QString &id, const QVariantMap &args) const {
  PageContext page = ctx;
  page.args = args;
  page.embedded = false;
  // The back action is needed to make the page, yet must close the page that results. The shared
  // holder is filled in afterwards; being a guarded pointer, it makes a second back do nothing
  // once the page is deleted.
  auto holder = std::make_shared<QPointer<QWidget>>();
  page.back = [holder] {
    if (!*holder) return;
    // A page on the navigator's stack must leave through it; one shown as its own window is simply
    // deleted.
    if (Navigator *nav = Navigator::instance(); nav && nav->indexOf(*holder) >= 0)
      nav->remove(*holder);
    else
      (*holder)->deleteLater();
  };
  QWidget *w = PageRegistry::global().make(id, page);
  if (!w) return;
  *holder = w;
  if (Navigator *nav = Navigator::instance())
    nav->push(w);
  else
    w->show();
}

void BoardEnv::sayRoomAfter(QCoro::Task<bool> write, const QString &number,
                            QString (*words)(const QString &, HsRoomStatus)) const {
  // The task isn't awaited; it goes on by itself after this returns.
  sayAfter(screen, c, std::move(write), number, words);
}
