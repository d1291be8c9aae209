/*
 * Registers two page builders that must know the user's edit right before their screen can be
 * made. Each builder returns a host widget at once, holding a progress indicator, while fill()
 * reads the access in the background and then swaps in the real screen.
 */
#include "features/rates/direct_pages.h"

#include "core/page_registry.h"
#include "features/hotel_common/hotel_roles_service.h"
#include "features/rates/hotel_direct_service.h"
#include "features/rates/screens/direct_kit.h"
#include "features/rates/screens/hotel_channels_screen.h"
#include "features/rates/screens/hotel_direct_screen.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using Make = std::function<QWidget *(bool canEdit)>;

// Reads the user's access first (an unread one grants nothing), then shows
// the screen made with the edit right it gives.
QCoro::Task<void> fill(QPointer<QWidget> host, QString pid, Make make) {
  HotelAccess access;
  try {
    auto reading = HotelRolesService::fetchMyAccess(pid);
    access = co_await std::move(reading);
  } catch (...) {
    access = HotelAccess{};
  }
  // The page may have been closed during the wait; the QPointer is then null and there is nothing
  // left to fill.
  if (!host) co_return;
  auto *column = static_cast<QVBoxLayout *>(host->layout());
  // takeAt() hands over the layout item but not its widget, so both have to be deleted.
  while (QLayoutItem *item = column->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  column->addWidget(make(HotelDirectService::canEdit(access)));
}

QWidget *page(const PageContext &c, QWidget *parent, Make make) {
  auto *host = new QWidget(parent);
  auto *column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(direct::progress());
  // Started last, because fill() empties the column and needs the layout in place.
  fill(host, c.providerId, std::move(make));
  return host;
}

// An empty function on wide layouts tells the screen there is no way back to offer.
std::function<void()> backOf(const PageContext &c) {
  return c.wide ? std::function<void()>() : c.back;
}

} // namespace

void registerDirectSalesPages() {
  PageRegistry &r = PageRegistry::global();
  r.provide(u"direct"_s, [](const PageContext &c, QWidget *parent) -> QWidget * {
    // Values are copied out of the context because the inner lambda runs after the access read,
    // when the reference may no longer be valid.
    const QString pid = c.providerId;
    const bool embedded = c.embedded;
    const auto back = backOf(c);
    return page(c, parent, [pid, embedded, back](bool canEdit) -> QWidget * {
      return new HotelDirectScreen(pid, canEdit, embedded, back);
    });
  });
  r.provide(u"channels"_s, [](const PageContext &c, QWidget *parent) -> QWidget * {
    const QString pid = c.providerId;
    const bool embedded = c.embedded;
    const auto back = backOf(c);
    return page(c, parent, [pid, embedded, back](bool canEdit) -> QWidget * {
      return new HotelChannelsScreen(pid, canEdit, embedded, back);
    });
  });
}
