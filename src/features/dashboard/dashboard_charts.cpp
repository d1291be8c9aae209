/*
 * Draws the dashboard's two small charts, an occupancy ring and a revenue-style curve, with the
 * geometry kept apart from the painting. The ring goes from segment values to arcs in clockwise
 * radians, which are turned into Qt angles as they are drawn; the curve goes from values to
 * points, to a smooth path, to a filled area under a stroked line. The paint functions work on
 * whichever painter they are given and restore its state. The two widgets hold their data, ask for
 * a repaint when it is replaced and pass their own rectangle as the box.
 */
#include "features/dashboard/dashboard_charts.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <numbers>

namespace {

// Qt counts angles in sixteenths of a degree, anticlockwise.
int qtAngle(double radiansClockwise) {
  // The minus sign turns clockwise into anticlockwise: a start of -pi/2 becomes 1440, which is 90
  // degrees or twelve o'clock, and a positive sweep becomes negative, so Qt draws it clockwise.
  return qRound(-radiansClockwise * 180.0 / std::numbers::pi * 16.0);
}

QColor withAlpha(QColor c, double opacity) {
  c.setAlphaF(float(opacity));
  return c;
}

} // namespace

QRectF dashDonutOval(const QRectF &box) {
  // A stroke lies half on each side of its path, so without the inset the outer half would fall
  // outside the box.
  const double half = kDonutStroke / 2;
  return box.adjusted(half, half, -half, -half);
}

QList<DashArc> dashDonutArcs(const QList<DashSeg> &segments) {
  double total = 0;
  for (const DashSeg &s : segments)
    total += s.value;
  QList<DashArc> arcs;
  if (total <= 0)
    return arcs;
  double start = -std::numbers::pi / 2;
  for (const DashSeg &s : segments) {
    if (s.value <= 0)
      continue;
    // Values 1 and 3 give sweeps of pi/2 and 3pi/2. The gap shortens the drawn arc alone while
    // start moves on by the full sweep, so the shares stay in place; a share narrower than the gap
    // becomes an arc of length 0.
    const double sweep = s.value / total * 2 * std::numbers::pi;
    arcs.append({start, std::max(0.0, sweep - kDonutGap), s.color});
    start += sweep;
  }
  return arcs;
}

void paintDashDonut(QPainter &p, const QRectF &box, const QList<DashSeg> &segments) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  const QRectF oval = dashDonutOval(box);
  p.setPen(QPen(withAlpha(Qt::white, 0.6), kDonutStroke));
  p.drawEllipse(oval);
  for (const DashArc &a : dashDonutArcs(segments)) {
    p.setPen(QPen(a.color, kDonutStroke, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(oval, qtAngle(a.start), qtAngle(a.sweep));
  }
  p.restore();
}

QList<QPointF> dashSparkPoints(const QList<double> &values, double w, double h) {
  QList<QPointF> points;
  const qsizetype n = values.size();
  if (n < 2)
    return points;
  const auto [lo, hi] = std::minmax_element(values.cbegin(), values.cend());
  const double low = *lo;
  // Equal values would divide by zero; with a span of 1 they all lie on the lowest level, h - 6.
  const double span = *hi - *lo == 0 ? 1.0 : *hi - *lo;
  // The lowest value lands at h - 6 and the highest at 8, whatever h is: with h = 54 they are at
  // 48 and 8, which leaves room for the thick line.
  for (qsizetype i = 0; i < n; ++i)
    points.append({double(i) * w / double(n - 1), h - 6 - (values[i] - low) / span * (h - 14)});
  return points;
}

QPainterPath dashSparkLine(const QList<QPointF> &points) {
  QPainterPath path;
  if (points.isEmpty())
    return path;
  path.moveTo(points.first());
  for (qsizetype i = 1; i < points.size(); ++i) {
    const QPointF &a = points[i - 1];
    const QPointF &b = points[i];
    const double mx = (a.x() + b.x()) / 2;
    path.cubicTo(mx, a.y(), mx, b.y(), b.x(), b.y());
  }
  return path;
}

void paintDashSpark(QPainter &p, const QRectF &box, const QList<double> &values,
                    const QColor &color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  const double w = box.width();
  const double h = box.height();
  const QList<QPointF> points = dashSparkPoints(values, w, h);
  if (points.isEmpty()) {
    p.setPen(QPen(withAlpha(color, 0.35), 2));
    p.drawLine(QPointF(0, h - 2), QPointF(w, h - 2));
    p.restore();
    return;
  }
  const QPainterPath line = dashSparkLine(points);
  // The curve runs from x = 0 to x = w, so two bottom corners are enough to close the shape under
  // it.
  QPainterPath area = line;
  area.lineTo(w, h);
  area.lineTo(0, h);
  area.closeSubpath();
  QLinearGradient fill(0, 0, 0, h);
  fill.setColorAt(0, withAlpha(color, 0.28));
  fill.setColorAt(1, withAlpha(color, 0));
  p.fillPath(area, fill);
  p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The curve is an open path, and a brush left on the painter would fill it.
  p.setBrush(Qt::NoBrush);
  p.drawPath(line);
  p.restore();
}

DashDonut::DashDonut(QWidget *parent) : QWidget(parent) { setFixedSize(138, 138); }

void DashDonut::setSegments(QList<DashSeg> segments) {
  segments_ = std::move(segments);
  update();
}

void DashDonut::paintEvent(QPaintEvent *) {
  QPainter p(this);
  paintDashDonut(p, rect(), segments_);
}

DashSparkline::DashSparkline(QColor color, int height, QWidget *parent)
    : QWidget(parent), color_(std::move(color)) {
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DashSparkline::setValues(QList<double> values) {
  values_ = std::move(values);
  update();
}

void DashSparkline::paintEvent(QPaintEvent *) {
  QPainter p(this);
  paintDashSpark(p, rect(), values_, color_);
}
