#include "features/front_desk/screens/hs_view_kit.h"

#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "core/ui/text.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/stays/hs_controller.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace hsv {

QLabel *srcTag(bool platform, QWidget *parent) {
  auto *tag = new Chip(platform ? QStringLiteral("زنتافو") : QStringLiteral("داخلي"),
                       platform ? HsC::blue : HsC::amber, parent);
  tag->setObjectName(QStringLiteral("srcTag"));
  // The desk's own pair of colours for the two sources.
  tag->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:9px;padding:2px 10px;"
                                    "font-weight:600;")
                         .arg(platform ? QStringLiteral("#E8EEFA") : QStringLiteral("#FDF1D4"),
                              platform ? QStringLiteral("#1E4FD8") : QStringLiteral("#8A5A00")));
  return tag;
}

} // namespace hsv

QString hsDayLong(int offset) {
  static const char16_t *const names[] = {u"الأحد",  u"الاثنين", u"الثلاثاء", u"الأربعاء",
                                          u"الخميس", u"الجمعة",  u"السبت"};
  const QDate day = HsController::dateOf(offset);
  // dayOfWeek: Monday 1 .. Sunday 7.
  const QString name = QString::fromUtf16(names[day.dayOfWeek() % 7]);
  return QStringLiteral("%1 %2/%3").arg(name).arg(day.day()).arg(day.month());
}
