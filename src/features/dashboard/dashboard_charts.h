#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class QPainter;

// The occupancy ring. Angles are in radians, measured clockwise from three
// o'clock as on the screen; the ring starts at twelve o'clock.
struct DashSeg {
  double value = 0.0;
  QColor color;
};

struct DashArc {
  double start = 0.0;
  double sweep = 0.0;
  QColor color;
};

inline constexpr double kDonutStroke = 15.0;
inline constexpr double kDonutGap = 0.03;

// The oval the ring is stroked on: the box inset by half the stroke.
QRectF dashDonutOval(const QRectF &box);
// One arc per segment above 0, in list order, each short of its full sweep by
// the gap; none when the total is not above 0 (only the track shows).
QList<DashArc> dashDonutArcs(const QList<DashSeg> &segments);
void paintDashDonut(QPainter &p, const QRectF &box, const QList<DashSeg> &segments);

// The curve of a series, oldest value first. With fewer than two values there
// are no points and a faint flat line is drawn near the bottom.
QList<QPointF> dashSparkPoints(const QList<double> &values, double w, double h);
// The smooth line through the points: cubic steps whose control points share
// the middle x of the two ends.
QPainterPath dashSparkLine(const QList<QPointF> &points);
void paintDashSpark(QPainter &p, const QRectF &box, const QList<double> &values,
                    const QColor &color);

class DashDonut : public QWidget {
  Q_OBJECT
public:
  explicit DashDonut(QWidget *parent = nullptr);
  void setSegments(QList<DashSeg> segments);
  QSize sizeHint() const override { return {138, 138}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QList<DashSeg> segments_;
};

class DashSparkline : public QWidget {
  Q_OBJECT
public:
  explicit DashSparkline(QColor color, int height, QWidget *parent = nullptr);
  void setValues(QList<double> values);
  const QList<double> &values() const { return values_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QColor color_;
  QList<double> values_;
};
