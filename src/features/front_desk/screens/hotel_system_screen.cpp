#include "features/front_desk/screens/hotel_system_screen.h"

#include "core/navigator.h"
#include "core/ui/hs_style.h"
#include "features/hotel_common/hotel_branding.h"
#include "features/hotel_common/hotel_logo.h"
#include "features/hotel_common/hotel_profile.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

HotelSystemScreen::HotelSystemScreen(const QString &hotelName, const QString &hotelId,
                                     QWidget *parent)
    : QWidget(parent), hotelName_(hotelName), hotelId_(hotelId) {
  setObjectName(QStringLiteral("hotelSystemScreen"));
  setLayoutDirection(Qt::RightToLeft);
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  auto *bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("titleBar"));
  bar->setStyleSheet(QStringLiteral("QFrame#titleBar{background:%1;}").arg(HsC::navy.name()));
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(18, 10, 18, 10);
  auto *title = new QLabel(hotelName_, bar);
  title->setObjectName(QStringLiteral("pageTitle"));
  title->setStyleSheet(QStringLiteral("color:white;font-size:16pt;font-weight:800;"));
  auto *lockBtn = new QPushButton(QStringLiteral("قفل"), bar);
  lockBtn->setObjectName(QStringLiteral("lockButton"));
  lockBtn->setCursor(Qt::PointingHandCursor);
  lockBtn->setStyleSheet(
      QStringLiteral("QPushButton{background:rgba(255,255,255,0.14);color:white;border:none;"
                     "border-radius:9px;padding:7px 16px;font-weight:700;}"));
  row->setSpacing(12);
  row->addWidget(new HotelLogo(hotelName_, 38, 10, false, bar));
  row->addWidget(title, 1);
  row->addWidget(lockBtn);
  col->addWidget(bar);
  col->addStretch(1);
  connect(lockBtn, &QPushButton::clicked, this, &HotelSystemScreen::lock);
  // The hotel's identity as it is now; the logo tile follows when it arrives.
  HotelBranding::load(hotelId_);
  HotelProfile::load(hotelId_);
}

void HotelSystemScreen::lock() {
  if (Navigator *nav = Navigator::instance()) nav->remove(this);
}
