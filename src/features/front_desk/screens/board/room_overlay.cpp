/*
 * Lays a shaded layer over its parent widget and slides a panel in on it, a drawer at the left or
 * a sheet at the bottom. The constructor leaves it hidden; open() shows it, and setContent() swaps
 * what the panel scrolls. An event filter on the parent keeps the layer as large as the parent.
 * The close button, Esc and a press on the shade all end in dismiss(), which takes effect once and
 * lets the object be deleted.
 */
#include "features/front_desk/screens/board/room_overlay.h"

#include "core/ui/hs_style.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

RoomOverlay::RoomOverlay(Kind kind, QWidget *screen) : QWidget(screen), kind_(kind) {
  setObjectName(kind == Kind::Drawer ? QStringLiteral("roomDrawer") : QStringLiteral("roomSheet"));
  setLayoutDirection(Qt::RightToLeft);
  setAttribute(Qt::WA_DeleteOnClose);
  // A child widget is not resized with its parent, so the overlay watches the screen's resize
  // events. The screen must not be null.
  screen->installEventFilter(this);

  panel_ = new QFrame(this);
  panel_->setObjectName(QStringLiteral("roomPanelFrame"));
  panel_->setStyleSheet(
      kind == Kind::Drawer
          ? QStringLiteral("QFrame#roomPanelFrame{background:white;}")
          : QStringLiteral("QFrame#roomPanelFrame{background:white;border-top-left-radius:18px;"
                           "border-top-right-radius:18px;}"));
  auto *shadow = new QGraphicsDropShadowEffect(panel_);
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 0);
  shadow->setColor(QColor(0, 0, 0, 90));
  panel_->setGraphicsEffect(shadow);

  auto *col = new QVBoxLayout(panel_);
  col->setSpacing(0);
  if (kind == Kind::Drawer) {
    col->setContentsMargins(0, 8, 0, 0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(10, 0, 10, 0);
    auto *close = new QPushButton(QStringLiteral("✕"), panel_);
    close->setObjectName(QStringLiteral("drawerClose"));
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(34, 34);
    close->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:17px;color:%1;"
                                        "font-size:16px;background:transparent;}"
                                        "QPushButton:hover{background:%2;}")
                             .arg(HsC::ink.name(), HsC::bg.name()));
    connect(close, &QPushButton::clicked, this, &RoomOverlay::dismiss);
    top->addStretch(1);
    top->addWidget(close);
    col->addLayout(top);
  } else {
    col->setContentsMargins(0, 8, 0, 0);
    auto *grip = new QFrame(panel_);
    grip->setFixedSize(40, 4);
    grip->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(HsC::line.name()));
    col->addWidget(grip, 0, Qt::AlignHCenter);
  }
  scroll_ = new QScrollArea(panel_);
  scroll_->setObjectName(QStringLiteral("roomPanelScroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea#roomPanelScroll{background:transparent;}"));
  col->addWidget(scroll_, 1);
  // It takes the keyboard when it opens, so that Esc reaches it.
  panel_->setFocusPolicy(Qt::StrongFocus);
  fit();
  hide();
}

void RoomOverlay::setContent(QWidget *content) {
  auto *holder = new QWidget;
  holder->setObjectName(QStringLiteral("roomPanelHolder"));
  holder->setStyleSheet(QStringLiteral("QWidget#roomPanelHolder{background:white;}"));
  auto *col = new QVBoxLayout(holder);
  if (kind_ == Kind::Drawer)
    col->setContentsMargins(18, 0, 18, 24);
  else
    col->setContentsMargins(16, 16, 16, 40);
  col->addWidget(content);
  col->addStretch(1);
  // The old content may be the sender of the click that asked for this.
  if (QWidget *old = scroll_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  scroll_->setWidget(holder);
  content_ = content;
  if (kind_ == Kind::Sheet) fit();
}

QRect RoomOverlay::panelRect() const {
  if (kind_ == Kind::Drawer) return {0, 0, std::min(kDrawerWidth, width()), height()};
  // As tall as the content, within 85 % of the screen.
  int want = height() / 2;
  if (scroll_->widget()) want = scroll_->widget()->sizeHint().height() + 24;
  // In a height of 800, content of 500 asks for 524 and the rectangle starts at y 276, while
  // content of 900 is held at 680. Before there is content, half the height is asked for.
  const int h = std::clamp(want, 160, height() * 85 / 100);
  return {0, height() - h, width(), h};
}

void RoomOverlay::fit() {
  if (QWidget *screen = parentWidget()) setGeometry(screen->rect());
  panel_->setGeometry(panelRect());
}

void RoomOverlay::open() {
  fit();
  show();
  raise();
  panel_->setFocus(Qt::PopupFocusReason);
  const QRect end = panelRect();
  // Starts just outside the edge: a drawer of full width at x -390, a sheet with its top at the
  // overlay's height.
  QRect start = end;
  if (kind_ == Kind::Drawer)
    start.moveLeft(-end.width());
  else
    start.moveTop(height());
  auto *slide = new QPropertyAnimation(panel_, "geometry", this);
  slide->setDuration(kind_ == Kind::Drawer ? 250 : 220);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  slide->setStartValue(start);
  slide->setEndValue(end);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// hide() comes before closed(), so the room board already sees the overlay as not visible when it
// rebuilds and puts no new panel into it. close() then has it deleted later through
// WA_DeleteOnClose. The flag turns away a second call and is not reset, so a dismissed overlay is
// not opened again.
void RoomOverlay::dismiss() {
  if (closing_) return;
  closing_ = true;
  hide();
  emit closed();
  close();
}

bool RoomOverlay::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) fit();
  return QWidget::eventFilter(watched, event);
}

// The focus is on the panel or on something inside it; a key left unhandled there climbs to this
// widget.
void RoomOverlay::keyPressEvent(QKeyEvent *event) {
  // Esc closes the drawer or the sheet as a tap outside it does.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    dismiss();
    return;
  }
  QWidget::keyPressEvent(event);
}

// A press that the panel leaves unhandled also arrives here, hence the test against its rectangle.
// The event stays accepted, so a press on the shade does not reach the screen below.
void RoomOverlay::mousePressEvent(QMouseEvent *event) {
  if (!panel_->geometry().contains(event->position().toPoint())) dismiss();
}

void RoomOverlay::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // Black at alpha 82 of 255 darkens white beneath it to 173.
  p.fillRect(rect(), QColor(0, 0, 0, 82));
}
