#pragma once

#include "features/documents/hotel_documents_pdf_service.h"
#include "features/documents/report/report_doc.h"
#include "features/reports/hotel_report.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class StatePane;

// The ready reports of a period: an information line, a search, group chips, and one card per
// group whose tiles print, save as PDF or export a report. One action runs at a time.
class ReadyReportsTab : public QWidget {
  Q_OBJECT
public:
  ReadyReportsTab(QString providerId, QString hotelName, QWidget *parent = nullptr);

  // Shows the catalogue for the period's figures.
  void setReport(const HotelReport &report);
  // Loads the figures of the days given (both included) and shows them.
  QCoro::Task<void> load(QDate from, QDate to);

  QString search() const { return search_; }
  QString group() const { return group_; }
  bool busy() const { return busy_; }
  // Columns of the tile grid for a card of that width.
  static int columnsFor(int width);

private:
  void rebuild();
  QWidget *tile(const QString &key);
  void setBusy(bool busy);
  QCoro::Task<void> printKind(QString key, HotelOut out);
  QCoro::Task<void> xlsxKind(QString key);
  // Hands the period's figures to the output, whose answer is the message to show; a failure
  // shows `failure`. One at a time.
  using Output = std::function<QCoro::Task<QString>(HotelReport)>;
  QCoro::Task<void> output(Output write, QString failure);

  QString providerId_;
  QString hotelName_;
  std::optional<HotelReport> report_;
  QString search_;
  QString group_;
  bool busy_ = false;
  StatePane *pane_;
  QPointer<QWidget> content_;
  QLabel *info_ = nullptr;
  QVBoxLayout *cards_ = nullptr;
  QList<QPushButton *> chips_;
};
