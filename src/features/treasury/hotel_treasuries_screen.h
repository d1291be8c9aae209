#pragma once

#include "features/documents/hotel_documents_pdf_service.h"
#include "features/documents/report/report_doc.h"
#include "features/treasury/hotel_treasury_service.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class BusyRunner;
class QDialog;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

// The treasuries section of the main screen: the treasuries the user may see
// with their balances, one treasury's statement, and the actions the user's
// rights allow. Everything comes from HotelTreasuryService and needs the
// network; the summary reloads quietly every minute while nothing runs.
class HotelTreasuriesScreen : public QWidget {
  Q_OBJECT
public:
  HotelTreasuriesScreen(QString pid, QString hotelName, bool embedded, QWidget *parent = nullptr);

  static constexpr int kReloadMs = 60000;

  const std::optional<HTreSummary> &summary() const { return summary_; }
  const std::optional<HTreLedger> &ledger() const { return ledger_; }
  bool loading() const { return loading_; }
  bool busy() const;
  QString error() const { return error_; }
  QString tab() const { return tab_; }
  QString selectedId() const { return selectedId_; }
  QString period() const { return period_; }

  // Reloads the summary; a silent reload keeps what is shown on failure.
  QCoro::Task<void> load(bool silent = false);
  // Reloads the selected treasury's statement for the period.
  QCoro::Task<void> loadLedger();
  // The periodic reload: skipped while an action runs.
  void tick();
  // Taps: a treasury card, a period chip, a tab chip.
  void tapTreasury(const QString &id);
  void setPeriod(const QString &period);
  void setTab(const QString &tab);

  // The actions, each opening its dialog; done once the dialog closed and
  // what it asked for ran.
  QCoro::Task<void> editTreasury(bool create);
  QCoro::Task<void> transfer();
  QCoro::Task<void> move(bool deposit);
  QCoro::Task<void> count(bool handover);
  QCoro::Task<void> editBank(std::optional<HTre> account);
  QCoro::Task<void> respond(QString transferId, bool accept);
  QCoro::Task<void> enable();
  // The bank tab's "الحركات": the account's statement on the treasury tab.
  void showStatement(const QString &id);

  // The reports tab: one treasury's statement and the period documents of
  // all treasuries, for the period chosen there.
  QString repTreasuryId() const { return repTreasuryId_; }
  QString repPeriod() const { return repPeriod_; }
  const std::optional<HTreLedger> &repLedger() const { return repLedger_; }
  const std::optional<HTreReport> &report() const { return report_; }
  QCoro::Task<void> loadReport();
  void setRepTreasury(const QString &id);
  void setRepPeriod(const QString &period);
  // The reports tab's period as the documents print it.
  QString periodText() const;
  // The statement of the reports tab as a document.
  ReportDoc statementDoc() const;
  // Prints or saves the document, then says how it went.
  QCoro::Task<void> output(ReportDoc doc, HotelOut mode);
  // Saves the document as a workbook named after the prefix and today.
  QCoro::Task<void> exportXlsx(ReportDoc doc, QString prefix);

  // The dialog open now, or null (tests fill it in).
  QDialog *openDialog() const { return dialog_; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  int cardsPerRow() const;
  using Action = std::function<QCoro::Task<void>()>;
  using Message = std::function<std::optional<QString>()>;
  // One action behind the busy flag: the action, its message, a quiet
  // reload; a failure shows the service's sentence.
  QCoro::Task<void> run(Action action, Message message);
  QCoro::Task<void> run(Action action, QString ok);
  // Opens the dialog and waits for its end; true when confirmed.
  QCoro::Task<bool> ask(QDialog *dialog);
  void toast(const QString &text);
  const HTre *selected() const;

  void redraw();
  QWidget *buildView();
  QWidget *buildMain();
  QWidget *actionBar();
  QWidget *treasuryTab();
  QWidget *treasuryCard(const HTre &t);
  QWidget *ledgerCard(const HTre &t);
  QWidget *pendingTab();
  QWidget *bankTab();
  QWidget *reportsTab();
  QWidget *statementCard();
  QWidget *periodCard();
  QPushButton *button(const QString &label, std::function<void()> tap, const char *look);

  QString pid_;
  QString hotelName_;
  std::optional<HTreSummary> summary_;
  bool loading_ = true;
  QString error_;
  QString tab_ = QStringLiteral("tre");
  QString selectedId_;
  QString period_ = QStringLiteral("today");
  std::optional<HTreLedger> ledger_;
  QString repTreasuryId_;
  QString repPeriod_ = QStringLiteral("month");
  std::optional<HTreLedger> repLedger_;
  std::optional<HTreReport> report_;
  BusyRunner *runner_;
  QTimer *timer_;
  QScrollArea *scroll_;
  QPointer<QDialog> dialog_;
  int shownPerRow_ = 0;
};
