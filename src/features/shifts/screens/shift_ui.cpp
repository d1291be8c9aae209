/*
 * Builds the plain labels and scroll areas, and turns colours into style sheet text.
 */
#include "features/shifts/screens/shift_ui.h"

#include "core/ui/hs_style.h"
#include "core/ui/text.h"

#include <QPalette>
#include <QScrollArea>

namespace shiftui {

QString hex(const QColor &c) {
  return c.name(QColor::HexRgb);
}

QLabel *label(const QString &text, const QString &css) {
  auto *l = new Text(text);
  HsStyle::sheet(l, css);
  return l;
}

QScrollArea *scrolled(QWidget *content, int width) {
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content->setMinimumWidth(width);
  // White like the dialog around it, not the window's grey.
  QPalette white = content->palette();
  white.setColor(QPalette::Window, Qt::white);
  content->setPalette(white);
  content->setAutoFillBackground(true);
  scroll->setWidget(content);
  // The area stays 16 pixels wider than the content's minimum; with the horizontal bar off, a
  // narrower area would cut the content off with no way to reach the rest.
  scroll->setMinimumWidth(width + 16);
  return scroll;
}

} // namespace shiftui
