#pragma once

#include "features/accounting/hotel_accounting_service.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// View choices of the books screen that live as long as the screen, so that
// switching sections and back finds them as they were.
struct BooksView {
  QString ledgerAccountId;                           // empty: none chosen
  QString ledgerPeriod = QStringLiteral("all");      // of the account ledger
  QString statementPeriod = QStringLiteral("month"); // income statement, profit and loss
};

// What a section of the books screen reads, and how it runs a change. The
// screen builds a section only once books are loaded.
class BooksScreenHost {
public:
  virtual ~BooksScreenHost() = default;

  virtual QString pid() const = 0;
  virtual bool isOwner() const = 0;
  virtual const AcctBundle &bundle() const = 0;
  virtual const std::optional<BooksHealth> &health() const = 0;
  virtual BooksView &view() = 0;
  virtual bool busy() const = 0;
  // Runs one change: the action, then a reload of the books, then the message
  // as a toast; a failure shows its own message instead. Asked while another
  // runs, it does nothing.
  virtual QCoro::Task<void> run(std::function<QCoro::Task<void>()> action, QString message) = 0;
  // Builds the shown section afresh (after one of its view choices changed).
  virtual void rebuild() = 0;
  virtual void toast(const QString &text) = 0;
};

// Statements, read from the loaded books: sections 3 to 7.
QWidget *ledgerSection(BooksScreenHost &host);
QWidget *trialBalanceSection(BooksScreenHost &host);
QWidget *incomeSection(BooksScreenHost &host);
QWidget *profitLossSection(BooksScreenHost &host);
QWidget *balanceSheetSection(BooksScreenHost &host);
// Period lock, books settings and the automatic posting table: section 11.
QWidget *autoPostingSection(BooksScreenHost &host);
// The panels whose figures the backend keeps: sections 8 to 10.
QWidget *inventoryPanel(const QString &pid);
QWidget *fixedAssetsPanel(const QString &pid);
QWidget *bankReconPanel(const QString &pid);
