/*
 * Draws the outlet's grid of electronic payment services, with helpers for showing an amount and
 * finding a service by key. The grid walks the shared service list once, in its constructor, and
 * records a key for each tile it builds, so keys() follows the order on screen. The set of
 * switched-off keys hides services in choice mode and dims them in switch mode. A press runs the
 * owner's callback and leaves the grid's own fields as they were built.
 */
#include "features/hotel_common/outlet_pay_ui.h"

#include "core/ui/flow_layout.h"
#include "core/ui/text.h"
#include "features/hotel_common/money.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QString oMoney(qint64 millis) {
  return Money::fromMillis(millis).screenSymbol();
}

std::optional<HotelPayMethod> oSvcMethod(const QString &key) {
  for (const HotelPayMethod &m : kEPayMethods())
    if (m.key == key) return m;
  return std::nullopt;
}

OSvcGrid::OSvcGrid(QSet<QString> off, std::optional<QString> selected,
                   std::function<void(const QString &)> onTap, bool manage, QWidget *parent)
    : QWidget(parent), off_(std::move(off)), selected_(std::move(selected)),
      onTap_(std::move(onTap)), manage_(manage) {
  // A wrapping row of 104-wide tiles, 6 apart: as many to a line as the width takes.
  auto *flow = new FlowLayout(this, 6, 6);
  for (const HotelPayMethod &m : kEPayMethods()) {
    // Skipped before the key is recorded, so keys() holds no service without a tile. Switch mode
    // keeps it, or it could not be turned on again from here.
    if (!manage_ && off_.contains(m.key)) continue;
    keys_ << m.key;
    flow->addWidget(tile(m));
  }
}

QStringList OSvcGrid::keys() const {
  return keys_;
}

QWidget *OSvcGrid::tile(const HotelPayMethod &m) {
  // Switch mode marks no choice, even when a selected key was passed in.
  const bool chosen = !manage_ && selected_ && *selected_ == m.key;
  const bool on = !off_.contains(m.key);
  auto *t = new QPushButton(this);
  t->setObjectName(u"svcTile"_s);
  t->setProperty("svc", m.key);
  t->setCursor(Qt::PointingHandCursor);
  t->setFixedWidth(104);
  t->setStyleSheet(chosen ? u"QPushButton#svcTile{background:#EAF0FF;border:2px solid #1E4FD8;"
                            "border-radius:10px;}"_s
                          : u"QPushButton#svcTile{background:#FFFFFF;border:1px solid #DDE4F5;"
                            "border-radius:10px;}"_s);
  auto *col = new QVBoxLayout(t);
  col->setContentsMargins(6, 6, 6, 6);
  col->setSpacing(3);
  auto *logo = new QLabel(t);
  logo->setFixedSize(80, 34);
  logo->setAlignment(Qt::AlignCenter);
  QPixmap pic;
  // A missing or unreadable picture leaves the label blank; its fixed 80 by 34 still holds the
  // name below in place.
  if (!m.asset.isEmpty() && pic.load(m.asset))
    logo->setPixmap(pic.scaled(80, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  col->addWidget(logo, 0, Qt::AlignHCenter);
  auto *label = new Text(m.label, t);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPointSizeF(8);
  f.setWeight(chosen ? QFont::Bold : QFont::Medium);
  label->setFont(f);
  label->setStyleSheet(u"color:#14213D;background:transparent;border:none;"_s);
  col->addWidget(label);
  if (manage_) {
    auto *sw = new QLabel(on ? u"● ━"_s : u"━ ○"_s, t);
    sw->setObjectName(on ? u"svcOn"_s : u"svcOff"_s);
    sw->setAlignment(Qt::AlignCenter);
    sw->setStyleSheet(u"color:%1;font-weight:700;background:transparent;border:none;"_s.arg(
        on ? u"#16A34A"_s : u"#6B7794"_s));
    col->addWidget(sw);
    // The effect fades logo, name and switch mark together; the tile still takes presses.
    if (!on) {
      auto *dim = new QGraphicsOpacityEffect(t);
      dim->setOpacity(0.4);
      t->setGraphicsEffect(dim);
    }
  }
  t->setMinimumHeight(manage_ ? 96 : 74);
  const QString key = m.key;
  connect(t, &QPushButton::clicked, this, [this, key] {
    if (onTap_) onTap_(key);
  });
  return t;
}
