/*
 * Builds the login screen's maker's mark: a logo beside a column with two names and a support row.
 * The row is a plain widget without a click signal, so the mark installs itself as its event
 * filter and turns a left-button release into a call to openSupport. That call checks the link
 * before handing it to the desktop.
 */
#include "features/hotel_common/zv_brand_mark.h"

#include "core/ui/hs_style.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLogoSide = 72;

QPixmap brandLogo() {
  // Resolved from the program's own folder, so the working directory at start does not matter.
  const QDir data(QCoreApplication::applicationDirPath() + u"/data"_s);
  QPixmap logo(data.filePath(QString::fromUtf8(ZvBrand::logoAsset)));
  // A missing file gives a null pixmap; the logo label keeps its 72 by 72 space, so the names do
  // not shift.
  if (logo.isNull()) return {};
  return logo.scaled(kLogoSide, kLogoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QLabel *plainLabel(const QString &text, int px, int weight, const QColor &color, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  return label;
}

} // namespace

ZvBrandMark::ZvBrandMark(QWidget *parent) : QWidget(parent) {
  setLayoutDirection(Qt::RightToLeft);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);

  // The login screen shows its texts as written: plain labels, not Text.
  auto *logo = new QLabel(this);
  logo->setObjectName(u"zvLogo"_s);
  logo->setFixedSize(kLogoSide, kLogoSide);
  logo->setAlignment(Qt::AlignCenter);
  logo->setPixmap(brandLogo());
  row->addWidget(logo);

  auto *column = new QVBoxLayout;
  column->setSpacing(4);
  column->addWidget(
      plainLabel(QString::fromUtf8(ZvBrand::productName), 16, QFont::Bold, HsC::ink, this));
  column->addWidget(
      plainLabel(QString::fromUtf8(ZvBrand::companyName), 13, QFont::Normal, HsC::muted, this));

  supportRow_ = new QWidget(this);
  supportRow_->setObjectName(u"zvSupport"_s);
  supportRow_->setCursor(Qt::PointingHandCursor);
  supportRow_->installEventFilter(this);
  // The label, then the number, left to right, as a telephone number reads.
  supportRow_->setLayoutDirection(Qt::LeftToRight);
  auto *support = new QHBoxLayout(supportRow_);
  support->setContentsMargins(0, 0, 0, 0);
  support->setSpacing(8);
  support->addWidget(plainLabel(u"الدعم الفني"_s, 13, QFont::DemiBold, HsC::ink, supportRow_));
  // The two characters are the Unicode left-to-right isolate and its end. They keep a leading plus
  // sign and the digit groups in order within right-to-left surroundings.
  auto *chip = plainLabel(QChar(0x2066) + QString::fromUtf8(ZvBrand::supportPhone) + QChar(0x2069),
                          12, QFont::Bold, HsC::blue, supportRow_);
  chip->setObjectName(u"zvSupportChip"_s);
  chip->setStyleSheet(
      u"#zvSupportChip { background: %1; border-radius: 10px; padding: 3px 10px; }"_s.arg(
          HsC::soft.name()));
  support->addWidget(chip);
  support->addStretch();
  column->addWidget(supportRow_);

  row->addLayout(column);
  row->addStretch();
}

bool ZvBrandMark::openSupport(const QString &url) {
  const QUrl link(url, QUrl::StrictMode);
  // A link with another scheme, such as http, one without a host, or one that strict parsing
  // rejects never reaches the desktop.
  if (!link.isValid() || link.scheme() != u"https"_s || link.host().isEmpty()) return false;
  return QDesktopServices::openUrl(link);
}

bool ZvBrandMark::eventFilter(QObject *watched, QEvent *event) {
  if (watched == supportRow_ && event->type() == QEvent::MouseButtonRelease) {
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // A release outside the row after a press inside it does not count, so the user can still back
    // out by dragging away.
    if (mouse->button() == Qt::LeftButton &&
        supportRow_->rect().contains(mouse->position().toPoint())) {
      openSupport(); // a failure shows nothing
      return true;
    }
  }
  // Everything else goes on to the base class, including releases of other buttons.
  return QWidget::eventFilter(watched, event);
}
