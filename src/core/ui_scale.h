#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <utility>

// The interface text scale chosen on this device, and the factor that the
// frame applies for a given window width.
class UiScale : public QObject {
  Q_OBJECT
public:
  static UiScale &instance();

  // Scale and label, in the order they are offered.
  static const QList<std::pair<double, QString>> &options();

  static QCoro::Task<void> load();
  static QCoro::Task<void> set(double scale);
  static double user();
  // The text scale for a window of this width in logical pixels.
  static double effective(double width);

  static inline const QString kPrefKey = QStringLiteral("ui_font_scale");

signals:
  void changed();

private:
  UiScale() = default;
  double user_ = 1.0;
};
