#pragma once

#include "features/outlets/outlet_records.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QVBoxLayout;

// The outlets' sales of a short period (today, the last 7 days, this month) for all the
// outlets given or one of them: key-figure tiles and the tables by outlet, by staff member, by
// payment service and of the best sellers, as the backend computed them. The view shows the
// answer to the period and outlet chosen last; a reply for an earlier choice is dropped.
class OutletReportView : public QWidget {
  Q_OBJECT
public:
  // With one outlet there is no outlet choice and every request names it.
  OutletReportView(QString providerId, QList<HOutlet> outlets, QWidget *parent = nullptr);

  // First and last day of a period key ("today", "7", "month") counted from today.
  static std::pair<QDate, QDate> rangeOf(const QString &period, const QDate &today);
  // The bar fractions of the payment services: each total over the largest (0 when none).
  static QList<double> shares(const QList<QJsonObject> &bySvc);

  QString period() const { return period_; }
  std::optional<QString> outletFilter() const { return filter_; }
  const std::optional<HOReport> &report() const { return report_; }
  bool loading() const { return loading_; }
  QString error() const { return error_; }

  void choosePeriod(const QString &period);
  void chooseOutlet(std::optional<QString> outletId);
  QCoro::Task<void> load();

private:
  void render();
  void drawChips();
  QWidget *table(const QString &title, const QList<QStringList> &rows, const QString &badge,
                 const QColor &light, const QColor &strong, const QString &icon, bool ranked,
                 const QList<double> &bars);

  QString providerId_;
  QList<HOutlet> outlets_;
  QString period_ = QStringLiteral("today");
  std::optional<QString> filter_;
  std::optional<HOReport> report_;
  bool loading_ = true;
  QString error_;
  QVBoxLayout *body_ = nullptr;
  QHBoxLayout *chips_ = nullptr;
};

// The outlets tab of the reports screen: the outlets the user may see, then their sales report;
// the backend's sentence when the list cannot be read, a hint when the hotel has no outlet.
class OutletReportsPage : public QWidget {
  Q_OBJECT
public:
  OutletReportsPage(QString providerId, QWidget *parent = nullptr);
  QCoro::Task<void> load();

private:
  QString providerId_;
  QVBoxLayout *column_;
};
