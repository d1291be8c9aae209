/*
 * Sets the application-wide look and builds the frame that holds the pages. applyTheme() has to
 * run first, because the constructor takes the application font it sets as the base for all later
 * scaling. The constructor puts the navigator in a column; setTopBar() adds a strip above it and
 * setCover() a layer over both. A resize of the frame and a change in UiScale both lead to
 * applyScale(), which resizes the font and announces the new scale.
 */
#include "core/vel_app.h"

#include "core/navigator.h"
#include "core/ui/wheel_guard.h"
#include "core/ui_scale.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>
#include <QVBoxLayout>

namespace {
QPointer<VelApp> g_app;

const QColor kSeed(0x1E, 0x4F, 0xD8);
const QColor kPageBg(0xF5, 0xF7, 0xFC);
const QColor kInk(0x14, 0x21, 0x3D);
const QColor kMuted(0x6B, 0x77, 0x94);
} // namespace

void VelApp::applyTheme() {
  // Arabic texts with Latin digits, as the hotel's documents and amounts use.
  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Libya));
  QApplication::setLayoutDirection(Qt::RightToLeft);
  QApplication::setApplicationDisplayName(VelApp::kTitle);

  // Qt's own Arabic texts for its standard controls and dialogs.
  auto *qtTr = new QTranslator(qApp);
  // Without a matching translation file load() returns false, and Qt's built-in texts stay in use.
  if (qtTr->load(QLocale(QLocale::Arabic), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(qtTr);

  if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(fusion);
  WheelGuard::install();

  QPalette pal;
  pal.setColor(QPalette::Window, kPageBg);
  pal.setColor(QPalette::WindowText, kInk);
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::AlternateBase, QColor(0xEA, 0xF0, 0xFF));
  pal.setColor(QPalette::Text, kInk);
  pal.setColor(QPalette::Button, Qt::white);
  pal.setColor(QPalette::ButtonText, kSeed);
  pal.setColor(QPalette::Highlight, kSeed);
  pal.setColor(QPalette::HighlightedText, Qt::white);
  pal.setColor(QPalette::Link, kSeed);
  pal.setColor(QPalette::ToolTipBase, Qt::white);
  pal.setColor(QPalette::ToolTipText, kInk);
  pal.setColor(QPalette::PlaceholderText, kMuted);
  // setColor() without a group writes every colour group, so the disabled colours must come after
  // the general ones or they would be overwritten.
  pal.setColor(QPalette::Disabled, QPalette::Text, kMuted);
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, kMuted);
  pal.setColor(QPalette::Disabled, QPalette::WindowText, kMuted);
  QApplication::setPalette(pal);

  // The Windows faces first; Noto carries the Arabic glyphs where they are missing.
  QFont font = QApplication::font();
  font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Tahoma"), QStringLiteral("Arial"),
                    QStringLiteral("Noto Sans Arabic UI"), QStringLiteral("Noto Sans Arabic"),
                    QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
  font.setPointSizeF(10);
  QApplication::setFont(font);
}

VelApp::VelApp(QWidget *view, QWidget *firstPage) : QWidget(view) {
  g_app = this;
  // pointSizeF() is -1 for a font sized in pixels; 10 points then serves as the base.
  baseFontSize_ = QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10.0;
  setLayoutDirection(Qt::RightToLeft);
  setAutoFillBackground(true);

  auto *outer = new QVBoxLayout(view);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(this);

  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  navigator_ = new Navigator(this);
  column_->addWidget(navigator_, 1);
  if (firstPage) navigator_->push(firstPage);

  connect(&UiScale::instance(), &UiScale::changed, this, &VelApp::applyScale);
  applyScale();
}

VelApp::~VelApp() {
  // A newer frame may already have taken g_app over, so only the current one clears it.
  if (g_app == this) g_app = nullptr;
}

VelApp *VelApp::instance() {
  return g_app;
}

void VelApp::setTopBar(QWidget *bar) {
  if (topBar_) topBar_->deleteLater();
  topBar_ = bar;
  if (bar) column_->insertWidget(0, bar);
}

void VelApp::setCover(QWidget *cover) {
  if (cover_ && cover_ != cover) cover_->deleteLater();
  cover_ = cover;
  if (!cover) return;
  // The cover decides itself when it is shown.
  cover->setParent(this);
  // The cover belongs to no layout, so its size is set by hand here and again in resizeEvent().
  cover->setGeometry(rect());
  cover->raise();
}

void VelApp::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (cover_) cover_->setGeometry(rect());
  applyScale();
}

// Works from baseFontSize_, not from the current font, so repeated changes do not add up: base 10
// at scale 1.2 gives 12 points, and back at 1.0 it gives 10 again. The early return keeps resizes
// that leave the scale alone from setting the font and emitting the signal again.
void VelApp::applyScale() {
  const double scale = UiScale::effective(width() > 0 ? width() : 1280);
  if (qFuzzyCompare(scale, textScale_) && font().pointSizeF() > 0 &&
      qFuzzyCompare(font().pointSizeF(), baseFontSize_ * scale))
    return;
  textScale_ = scale;
  QFont f = font();
  f.setPointSizeF(baseFontSize_ * scale);
  setFont(f); // every child that does not set its own size follows
  emit textScaleChanged(scale);
}
