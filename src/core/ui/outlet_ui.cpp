/*
 * Builds the cards, buttons, chips and labels of a common look, and turns times, colours, result
 * codes and stored preferences into usable values. Widgets come back without a parent, so the
 * caller has to place them in a layout. Buttons and chips take their look from the arguments once,
 * when built; another look means building another one. Point sizes go through HsStyle::sheet and
 * use the text scale of that moment.
 */
#include "core/ui/outlet_ui.h"

#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "platform/system/preferences.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString hex(const QColor &c) {
  // HexRgb leaves the alpha out, so a translucent colour comes out opaque.
  return c.name(QColor::HexRgb);
}

} // namespace

QWidget *oCard(QWidget *child, const QColor &border, QMargins pad) {
  auto *holder = new QWidget;
  auto *outer = new QVBoxLayout(holder);
  outer->setContentsMargins(0, 0, 0, 10);
  auto *box = new QFrame;
  // The name limits the rule to this box; otherwise labels inside the child, which are frames too,
  // would get the border.
  box->setObjectName(u"oCard"_s);
  box->setStyleSheet(u"QFrame#oCard{background:#FFFFFF;border:1px solid %1;border-radius:14px;}"_s
                         .arg(hex(border)));
  auto *inner = new QVBoxLayout(box);
  inner->setContentsMargins(pad);
  inner->addWidget(child);
  outer->addWidget(box);
  return holder;
}

QPushButton *oBtn(const QString &label, std::function<void()> action, const OBtnLook &look) {
  // A QPushButton does not relabel its text as Text does, so the relabelling function, when one is
  // set, is applied here.
  auto *b = new QPushButton(Text::relabel() ? Text::relabel()(label) : label);
  b->setIcon(look.icon);
  b->setCursor(Qt::PointingHandCursor);
  QColor bg = QColor::fromRgba(0xFFEAF0FF), fg = kOBlue;
  // The first flag set wins, in the order primary, ok, danger. The border looks at danger alone,
  // so primary with danger gives a blue fill with a red border.
  if (look.primary) {
    bg = kOBlue;
    fg = Qt::white;
  } else if (look.ok) {
    bg = QColor::fromRgba(0xFF16A34A);
    fg = Qt::white;
  } else if (look.danger) {
    bg = Qt::white;
    fg = QColor::fromRgba(0xFFDC2626);
  }
  const QString border = look.danger ? u"1px solid #DC2626"_s : u"none"_s;
  HsStyle::sheet(b, u"QPushButton{background:%1;color:%2;border:%3;border-radius:10px;"
                    "padding:7px 14px;font-weight:700;font-size:9.5pt;}"
                    "QPushButton:disabled{background:#E5E7EB;color:#9CA3AF;border:none;}"_s
                        .arg(hex(bg), hex(fg), border));
  if (look.wide) b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Names the look by the same precedence as the colours: primary with danger reads "primary".
  b->setProperty("oLook", look.primary ? "primary"
                          : look.ok    ? "ok"
                          : look.danger ? "danger"
                                        : "plain");
  if (action)
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] { action(); });
  else
    b->setEnabled(false);
  return b;
}

QPushButton *oChip(const QString &label, bool selected, std::function<void()> action,
                   const QColor &color) {
  auto *c = new QPushButton(Text::relabel() ? Text::relabel()(label) : label);
  c->setCursor(Qt::PointingHandCursor);
  c->setCheckable(true);
  c->setChecked(selected);
  // The colours are filled in first, then the finished text goes into the sheet below as its %1.
  const QString look = selected ? u"background:%1;border:1px solid %1;color:#FFFFFF;"_s.arg(hex(color))
                                : u"background:#FFFFFF;border:1px solid #DDE4F5;color:#14213D;"_s;
  HsStyle::sheet(c, u"QPushButton{%1border-radius:16px;padding:6px 14px;font-weight:700;"
                    "font-size:10pt;}"_s.arg(look));
  QObject::connect(c, &QPushButton::clicked, c, [c, selected, action = std::move(action)] {
    // A checkable button flips itself on a click, so this puts the state back to match the
    // colours. It comes before the action, which may take the chip away.
    c->setChecked(selected); // the caller redraws with the new choice
    if (action) action();
  });
  return c;
}

QLabel *oSmall(const QString &text) {
  auto *l = new Text(text);
  l->setWordWrap(true);
  HsStyle::sheet(l, u"color:#6B7794;font-size:9.5pt;"_s);
  return l;
}

QLabel *oTag(const QString &text, const QColor &background, const QColor &foreground) {
  auto *l = new Text(text);
  HsStyle::sheet(l, u"background:%1;color:%2;border-radius:8px;padding:1px 7px;"
                    "font-weight:700;font-size:8.5pt;"_s
                        .arg(hex(background), hex(foreground)));
  // Maximum keeps a layout from stretching the tag beyond its text.
  l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return l;
}

void oToast(QWidget *context, const QString &message) {
  hs::toast(context, message);
}

QString oTime(const std::optional<QDateTime> &at) {
  if (!at) return u"—"_s;
  const QTime t = at->time();
  // No time zone conversion takes place; five past nine gives "09:05".
  return QString::asprintf("%02d:%02d", t.hour(), t.minute());
}

QColor oCol(const std::optional<QString> &text) {
  // Only the seven-character form passes: none, "#FFF" and a name such as "red" give the default
  // here, and "#GGGGGG" does after the failed hex parse.
  if (!text || text->size() != 7 || !text->startsWith(u'#')) return kOBlue;
  bool ok = false;
  const uint rgb = text->mid(1).toUInt(&ok, 16);
  if (!ok) return kOBlue;
  return QColor::fromRgb(0xFF000000u | rgb);
}

std::optional<QString> oPrintMsg(const QString &code) {
  // "direct:" and "saved:" are prefixes and the rest of the code is ignored, while "nodefault"
  // must match whole. An unknown code gives no sentence, which leaves the choice to the caller.
  if (code.startsWith(u"direct:"_s)) return u"أُرسل إلى الطابعة الافتراضية"_s;
  if (code == u"nodefault"_s)
    return u"لا توجد طابعة افتراضية في ويندوز، فُتحت نافذة اختيار الطابعة"_s;
  if (code.startsWith(u"saved:"_s)) return u"تم حفظ الملف"_s;
  return std::nullopt;
}

bool oPref(const QString &key, bool fallback) {
  const QVariant v = Preferences::value(key);
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  // A store that keeps text gives the words back.
  const QString t = v.toString();
  // The match is exact: "True", a stored number 1 and an absent key all end at the fallback.
  if (t == u"true"_s) return true;
  if (t == u"false"_s) return false;
  return fallback;
}

void oSetPref(const QString &key, bool value) {
  Preferences::setValue(key, value);
}
