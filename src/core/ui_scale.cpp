/*
 * Keeps the chosen text scale in one shared object, stores it in the preferences, announces
 * changes by signal and combines it with a factor for the window width.
 */
#include "core/ui_scale.h"

#include "platform/system/preferences.h"

#include <QtGlobal>

#include <algorithm>

UiScale &UiScale::instance() {
  static UiScale s;
  return s;
}

const QList<std::pair<double, QString>> &UiScale::options() {
  static const QList<std::pair<double, QString>> o = {
      {0.9, QStringLiteral("صغير")},
      {1.0, QStringLiteral("عادي")},
      {1.15, QStringLiteral("كبير")},
      {1.3, QStringLiteral("كبير جدًا")},
  };
  return o;
}

QCoro::Task<void> UiScale::load() {
  bool ok = false;
  const double stored = Preferences::value(kPrefKey).toDouble(&ok);
  // Only a number that matches an offered scale is taken over; otherwise the scale stays as it was
  // and no signal goes out.
  if (ok) {
    for (const auto &[scale, label] : options()) {
      if (qFuzzyCompare(scale, stored)) {
        instance().user_ = scale;
        emit instance().changed();
        break;
      }
    }
  }
  co_return;
}

QCoro::Task<void> UiScale::set(double scale) {
  instance().user_ = scale;
  emit instance().changed();
  Preferences::setValue(kPrefKey, scale); // a store that cannot be written keeps it for this run
  co_return;
}

double UiScale::user() {
  return instance().user_;
}

double UiScale::effective(double width) {
  // A width of 2250 gives 1.0 + 0.35 * 750 / 1500 = 1.175, and from 3000 on the factor stays 1.35.
  // With a user scale of 1.3 that makes 1.755, which is cut to 1.7.
  const double widthFactor =
      width <= 1500 ? 1.0 : std::min(1.35, 1.0 + 0.35 * (width - 1500) / 1500);
  return std::clamp(user() * widthFactor, 0.85, 1.7);
}
