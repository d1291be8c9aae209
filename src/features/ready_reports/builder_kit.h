#pragma once

#include "features/documents/report/report_doc.h"
#include "features/ready_reports/report_format.h"

#include <QColor>
#include <QString>

#include <optional>

// Small pieces the ready-report builders share.
namespace rk {

inline RKpi kpi(const QString &label, const QString &value, const QColor &color,
                std::optional<QString> sub = std::nullopt,
                std::optional<QColor> subColor = std::nullopt) {
  return RKpi{label, value, std::move(sub), color, std::move(subColor)};
}

// A table without a total or carried column; flex and alignment one per header.
inline RTable table(const QString &title, const QStringList &headers, const QList<int> &flex,
                    const QList<bool> &right) {
  RTable t;
  t.title = title;
  t.headers = headers;
  t.flex = flex;
  t.right = right;
  return t;
}

// Money as every bar list and carried column formats it.
inline ReportFmt money() {
  return [](double units) { return rf::m(units); };
}

inline RBars bars(const QString &title, const QList<QPair<QString, double>> &items,
                  const std::function<QString(const QString &)> &label, bool showShare) {
  RBars b;
  b.title = title;
  for (const auto &[key, value] : items)
    b.items.append({label(key), value});
  b.fmt = money();
  b.showShare = showShare;
  return b;
}

inline QString total() {
  return rf::tr(QStringLiteral("الإجمالي"), QStringLiteral("Total"));
}

} // namespace rk
