#include "features/front_desk/screens/board/board_env.h"

#include "core/navigator.h"
#include "core/ui/hs_snack_bar.h"
#include "features/stays/hs_controller.h"
#include "features/front_desk/screens/hotel_system_screen.h"

#include <QPointer>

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
  auto holder = std::make_shared<QPointer<QWidget>>();
  page.back = [holder] {
    if (!*holder) return;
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
