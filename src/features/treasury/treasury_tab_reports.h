#pragma once

#include "features/documents/hotel_documents_pdf_service.h"
#include "features/documents/report/report_doc.h"
#include "features/treasury/treasury_tab.h"

#include <qcoro/qcorotask.h>

// The reports tab: one treasury's statement and the period documents of all
// treasuries, for the period chosen there, printed, saved or exported.
class TreasuryTabReports : public TreasuryTab {
  Q_OBJECT
public:
  explicit TreasuryTabReports(HotelTreasuriesScreen &screen);

  QString repTreasuryId() const { return repTreasuryId_; }
  QString repPeriod() const { return repPeriod_; }
  const std::optional<HTreLedger> &repLedger() const { return repLedger_; }
  const std::optional<HTreReport> &report() const { return report_; }
  QCoro::Task<void> loadReport();
  void setRepTreasury(const QString &id);
  void setRepPeriod(const QString &period);
  // A new summary arrives: with no treasury chosen yet, its first one is.
  void keepIn(const HTreSummary &summary);
  // The tab's period as the documents print it.
  QString periodText() const;
  // The statement of the tab as a document.
  ReportDoc statementDoc() const;
  // Prints or saves the document, then says how it went.
  QCoro::Task<void> output(ReportDoc doc, HotelOut mode);
  // Saves the document as a workbook named after the prefix and today.
  QCoro::Task<void> exportXlsx(ReportDoc doc, QString prefix);

protected:
  QWidget *build() override;

private:
  QWidget *statementCard();
  QWidget *periodCard();

  QString repTreasuryId_;
  QString repPeriod_ = QStringLiteral("month");
  std::optional<HTreLedger> repLedger_;
  std::optional<HTreReport> report_;
};
