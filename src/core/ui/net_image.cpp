#include "core/ui/net_image.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>

namespace {

QNetworkAccessManager &network() {
  // One manager is shared by the images and made at first use; it is never deleted.
  static QNetworkAccessManager *nam = new QNetworkAccessManager;
  return *nam;
}

} // namespace

NetImage::NetImage(const QString &link, QSize size, QWidget *parent)
    : QWidget(parent), tint_(QColor::fromRgba(0xFFEAF0FF)) {
  setFixedSize(size);
  const QUrl url(link);
  const QString scheme = url.scheme().toLower();
  if (link.isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    // Set directly, without a signal, as nobody can be connected during construction; a caller
    // reads state() instead.
    state_ = link.isEmpty() ? State::Empty : State::Failed;
    return;
  }
  state_ = State::Loading;
  QNetworkRequest request(url);
  // A transfer stalled for 20 seconds is aborted, which ends in the handler below as an error and
  // so in Failed.
  request.setTransferTimeout(20000);
  reply_ = network().get(request);
  connect(reply_, &QNetworkReply::finished, this, [this] {
    QNetworkReply *r = reply_;
    if (!r) return;
    // The reply is still emitting its signal here, so it may only be deleted later. Bytes that
    // arrive without an error but do not decode as an image also count as Failed.
    r->deleteLater();
    QImage image;
    if (r->error() == QNetworkReply::NoError && image.loadFromData(r->readAll()) && !image.isNull()) {
      pixmap_ = QPixmap::fromImage(std::move(image));
      setState(State::Shown);
    } else {
      setState(State::Failed);
    }
  });
}

NetImage::~NetImage() {
  // The shared manager does not stop a download when the widget goes, so it is stopped here.
  // reply_ turns null by itself once a finished reply has been deleted.
  if (reply_) {
    reply_->abort();
    reply_->deleteLater();
  }
}

void NetImage::setPlaceholder(const QString &symbol, const QColor &tint) {
  symbol_ = symbol;
  tint_ = tint;
  update();
}

void NetImage::setRadius(int radius) {
  radius_ = radius;
  update();
}

void NetImage::setGrey(bool grey) {
  grey_ = grey;
  update();
}

void NetImage::setState(State state) {
  state_ = state;
  update();
  emit stateChanged(state);
}

void NetImage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), radius_, radius_);
  p.setClipPath(clip);
  if (state_ == State::Shown && !pixmap_.isNull()) {
    // Cropped to fill: scaled to cover the box, centred.
    const QSize cover = pixmap_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    // A 400x200 picture in a 100x100 box covers 200x100 and starts at x = -50; the clip path cuts
    // 50 off each side.
    const QRect target(QPoint((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover);
    if (grey_) {
      // Converted on each paint; pixmap_ keeps its colours, so setGrey(false) brings them back.
      QImage g = pixmap_.toImage().convertToFormat(QImage::Format_Grayscale8);
      p.drawImage(target, g);
    } else {
      p.drawPixmap(target, pixmap_);
    }
    return;
  }
  p.fillRect(rect(), tint_);
  QFont f = font();
  // A quarter of the shorter side: an 80x120 box gets a 20 point symbol.
  f.setPointSizeF(std::min(width(), height()) / 4.0);
  p.setFont(f);
  p.setPen(QColor::fromRgba(0xFF6B7794));
  p.setOpacity(state_ == State::Loading ? 0.35 : 0.7);
  p.drawText(rect(), Qt::AlignCenter, symbol_);
}
