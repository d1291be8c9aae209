/*
 * Draws a square tile with the hotel's logo, or the first letter of its name while there is none.
 * The constructor connects reload to the shared logo's changed() signal, and reload decodes the
 * bytes into logo_ and asks for a repaint. paintEvent works from logo_ alone, so no decoding
 * happens while painting.
 */
#include "features/hotel_common/hotel_logo.h"

#include "core/ui/hs_style.h"
#include "features/hotel_common/hotel_branding.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

HotelLogo::HotelLogo(const QString &hotelName, int size, int radius, bool border, QWidget *parent)
    : QWidget(parent), name_(hotelName), size_(size), radius_(radius), border_(border) {
  setFixedSize(size, size);
  connect(&HotelBranding::logo(), &HotelLogoNotifier::changed, this, &HotelLogo::reload);
  // The signal reports later changes only, so the logo already published is fetched here.
  reload();
}

QString HotelLogo::initialOf(const QString &hotelName) {
  const QString name = hotelName.trimmed();
  if (name.isEmpty()) return u"؟"_s;
  // One whole character, even when it is made of several code units.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
  const qsizetype end = graphemes.toNextBoundary();
  return name.left(end > 0 ? end : 1);
}

void HotelLogo::reload() {
  const std::optional<QByteArray> bytes = HotelBranding::bytes();
  if (!bytes) {
    logo_ = QPixmap();
  } else {
    QPixmap next;
    // A picture that does not decode keeps the one shown.
    if (next.loadFromData(*bytes)) logo_ = next;
  }
  update();
}

void HotelLogo::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  const QRectF tile(0, 0, size_, size_);
  QPainterPath shape;
  shape.addRoundedRect(tile, radius_, radius_);
  p.setClipPath(shape);
  if (!logo_.isNull()) {
    p.fillRect(tile, Qt::white);
    const int inset = border_ ? 1 : 0;
    const QRect target(inset, inset, size_ - 2 * inset, size_ - 2 * inset);
    // Shrunk to fit and centred, never enlarged.
    const qreal dpr = devicePixelRatioF();
    // Sizes are compared in logical pixels, but the scaling is done in device pixels to stay
    // sharp: a large square logo in a bordered 40-pixel tile is shown at 38, and at a ratio of 2
    // it is scaled to 76.
    QSizeF shown = QSizeF(logo_.size()) / logo_.devicePixelRatio();
    if (shown.width() > target.width() || shown.height() > target.height())
      shown.scale(target.size(), Qt::KeepAspectRatio);
    const QPixmap fitted =
        logo_.scaled((shown * dpr).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QRectF place(QPointF(), shown);
    place.moveCenter(QRectF(target).center());
    p.drawPixmap(place, fitted, QRectF(fitted.rect()));
  } else {
    p.fillRect(tile, HsC::primaryBtn().background);
    QFont f = font();
    // A 40-pixel tile gets an 18-pixel letter; qMax is there because a font's pixel size must be
    // above 0.
    f.setPixelSize(qMax(1, qRound(size_ * 0.46)));
    f.setWeight(QFont::ExtraBold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(tile, Qt::AlignCenter, initialOf(name_));
  }
  if (border_) {
    p.setClipping(false);
    p.setPen(QPen(HsC::line, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-pixel line wholly inside the widget.
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
  }
}
