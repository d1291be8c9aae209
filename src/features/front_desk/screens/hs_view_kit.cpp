#include "features/front_desk/screens/hs_view_kit.h"

#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "core/ui/text.h"
#include "features/hotel_common/hotel_profile.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace hsv {

Card *card(const QList<QWidget *> &content, QWidget *parent) {
  auto *c = new Card(parent);
  for (QWidget *w : content)
    c->column()->addWidget(w);
  return c;
}

QWidget *heading(const QString &title, const QString &trailing, QWidget *parent) {
  auto *w = new QWidget(parent);
  w->setObjectName(QStringLiteral("hsHeading"));
  auto *row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  auto *t = new Text(title, w);
  t->setObjectName(QStringLiteral("headingTitle"));
  t->setWordWrap(true);
  HsStyle::sheet(t,
                 QStringLiteral("color:%1;font-size:12pt;font-weight:800;").arg(HsC::ink.name()));
  row->addWidget(t, 1);
  if (!trailing.isEmpty()) {
    auto *s = new Text(trailing, w);
    s->setObjectName(QStringLiteral("headingTrailing"));
    HsStyle::sheet(s, QStringLiteral("color:%1;font-size:9pt;").arg(HsC::muted.name()));
    row->addWidget(s);
  }
  return w;
}

QLabel *note(const QString &text, QWidget *parent) {
  QLabel *l = ::note(text, NoteTone::Muted, parent);
  HsStyle::sheet(l, QStringLiteral("color:%1;font-size:10pt;").arg(HsC::muted.name()));
  return l;
}

QLabel *bold(const QString &text, QWidget *parent) {
  auto *l = new Text(text, parent);
  l->setStyleSheet(QStringLiteral("color:%1;font-weight:700;").arg(HsC::ink.name()));
  return l;
}

QWidget *row(QWidget *title, const QString &subtitle, QWidget *trailing, QWidget *parent) {
  auto *w = new QWidget(parent);
  auto *line = new QHBoxLayout(w);
  line->setContentsMargins(0, 6, 0, 6);
  line->setSpacing(10);
  auto *col = new QVBoxLayout;
  col->setSpacing(2);
  col->addWidget(title);
  if (!subtitle.isEmpty()) {
    auto *s = new Text(subtitle, w);
    s->setObjectName(QStringLiteral("rowSubtitle"));
    s->setWordWrap(true);
    s->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::muted.name()));
    col->addWidget(s);
  }
  line->addLayout(col, 1);
  if (trailing) line->addWidget(trailing, 0, Qt::AlignVCenter);
  return w;
}

QPushButton *btn(const QString &label, std::function<void()> action, const BtnLook &look,
                 QWidget *parent) {
  auto *b = new QPushButton(label, parent);
  b->setCursor(Qt::PointingHandCursor);
  const int padV = look.small ? 6 : 11;
  const int padH = look.small ? 12 : 16;
  const int font = look.small ? 12 : 13;
  if (look.outlined) {
    b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid "
                                    "%1;border-radius:10px;padding:%2px %3px;font-size:%4px;"
                                    "font-weight:700;}"
                                    "QPushButton:hover{background:%5;}"
                                    "QPushButton:disabled{color:#6114213d;border-color:#3314213d;}")
                         .arg(look.color.name())
                         .arg(padV - 1)
                         .arg(padH)
                         .arg(font)
                         .arg(HsC::tagBg(look.color).name()));
  } else {
    HsButtonStyle style{look.color, Qt::white};
    style.paddingV = padV;
    style.paddingH = padH;
    style.fontSize = font;
    style.applyTo(b);
  }
  if (look.full) b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (action)
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] { action(); });
  return b;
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

KpiTile *kpi(const QString &value, const QString &label, const QColor &color, QWidget *parent) {
  return new KpiTile(label, value, color, {}, parent);
}

QWidget *kv(const QString &label, const QString &value, bool boldLabel, const QColor &color,
            QWidget *parent) {
  auto *w = new QWidget(parent);
  auto *line = new QHBoxLayout(w);
  line->setContentsMargins(0, 3, 0, 3);
  auto *l = new Text(label, w);
  l->setObjectName(QStringLiteral("kvLabel"));
  l->setStyleSheet(
      QStringLiteral("color:%1;%2")
          .arg(HsC::ink.name(), boldLabel ? QStringLiteral("font-weight:700;") : QString()));
  auto *v = new QLabel(value, w);
  v->setObjectName(QStringLiteral("kvValue"));
  v->setStyleSheet(QStringLiteral("color:%1;font-weight:700;")
                       .arg(color.isValid() ? color.name() : HsC::ink.name()));
  line->addWidget(l, 1);
  line->addWidget(v);
  return w;
}

} // namespace hsv

QString hsMoney(double amount) {
  const qint64 whole = std::llround(std::fabs(amount));
  // An amount that rounds to nothing shows no sign.
  const bool negative = amount < 0 && whole > 0;
  const QString grouped = HotelProfile::groupDigits(QString::number(whole));
  QString out;
  // A leading minus, or groups split by blanks, stay beside the digits in a
  // right-to-left line only after a left-to-right mark.
  if (negative || grouped.contains(QLatin1Char(' '))) out += QChar(0x200E);
  if (negative) out += QLatin1Char('-');
  return out + grouped + QLatin1Char(' ') + HotelProfile::currencySymbol();
}

QString hsDayLong(int offset) {
  static const char16_t *const names[] = {u"الأحد",  u"الاثنين", u"الثلاثاء", u"الأربعاء",
                                          u"الخميس", u"الجمعة",  u"السبت"};
  const QDate day = QDate::currentDate().addDays(offset);
  // dayOfWeek: Monday 1 .. Sunday 7.
  const QString name = QString::fromUtf16(names[day.dayOfWeek() % 7]);
  return QStringLiteral("%1 %2/%3").arg(name).arg(day.day()).arg(day.month());
}
