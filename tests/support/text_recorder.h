/*
 * Captures the strings a painter draws, so that a test can check text without comparing pixels. A
 * text item reaches the engine's drawTextItem, which appends it to texts; shapes and pixmaps
 * handed to the engine are dropped.
 */
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>

namespace test {

// A paint device that keeps the texts drawn on it and nothing else.
class TextRecorder : public QPaintDevice {
public:
  QStringList texts;
  QPaintEngine *paintEngine() const override { return &engine_; }

protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
    case PdmWidth:
      return 600;
    case PdmHeight:
      return 100;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return 96;
    case PdmDepth:
      return 32;
    case PdmDevicePixelRatioScaled:
      // Qt divides this metric by the same scale to get the pixel ratio, which makes the ratio
      // here 1.
      return int(devicePixelRatioFScale());
    default:
      return 1;
    }
  }

private:
  class Engine : public QPaintEngine {
  public:
    explicit Engine(QStringList &out) : QPaintEngine(AllFeatures), out_(out) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override { out_ << item.text(); }
    Type type() const override { return User; }

  private:
    QStringList &out_;
  };
  // Has to stay declared after texts, to which it is bound; mutable, as the const paintEngine()
  // gives out a non-const pointer.
  mutable Engine engine_{texts};
};

} // namespace test
