/*
 * Builds small pieces for the desk's views: a guest name that shortens to fit its row, a coloured
 * source tag and a day written out with its weekday. NameText supplies the size hints that
 * guestName() relies on to shrink. The functions keep no state between calls.
 */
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

#include <algorithm>
#include <cmath>

namespace {

// An elided text that asks for the width of its whole text and can shrink to
// a few letters, so that a row gives it what it has and no more.
class NameText : public Text {
public:
  using Text::Text;
  QSize sizeHint() const override {
    QSize size = Text::sizeHint();
    // text() can be the shortened text, so the width is worked out again from the whole one. If
    // the base hint is 90 and the shown text takes 80, the frame is 10, and a whole text of 200
    // asks for 210.
    const QString whole = Text::relabel() ? Text::relabel()(data()) : data();
    const int frame = size.width() - fontMetrics().horizontalAdvance(text());
    size.setWidth(fontMetrics().horizontalAdvance(whole) + std::max(frame, 0));
    return size;
  }
  QSize minimumSizeHint() const override {
    QSize size = Text::minimumSizeHint();
    // The sample is measured in the current font, so the limit follows the text size. A name
    // already narrower than the sample keeps its smaller minimum.
    size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("محمد…"))));
    return size;
  }
};

} // namespace

namespace hsv {

QLabel *guestName(const QString &name, QWidget *parent) {
  auto *label = new NameText(name, parent);
  label->setObjectName(QStringLiteral("guestName"));
  label->setStyleSheet(QStringLiteral("color:%1;font-weight:700;").arg(HsC::ink.name()));
  label->setElided(true);
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  label->setToolTip(name);
  return label;
}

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
