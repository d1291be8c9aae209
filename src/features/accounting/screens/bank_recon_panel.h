#pragma once

#include "features/accounting/screens/books_extra_kit.h"
#include "offline/row.h"

#include <QDate>
#include <QPointer>

#include <optional>

class KpiTile;
class QLineEdit;
class QPlainTextEdit;

// The typed statement balance less the expected one, in thousandths; none
// when the typed text is not a number. `settled` when within 0.001.
struct StatementGap {
  qint64 millis = 0;
  bool settled = false;
};
std::optional<StatementGap> statementGap(const QString &typed, const QJsonValue &expected);

// A bank account's book movements against the bank's statement: import,
// automatic and manual pairing, booking a statement line.
class BankReconPanel : public BxPanel {
public:
  explicit BankReconPanel(QString pid, QWidget *parent = nullptr);
  QCoro::Task<void> init();
  QCoro::Task<void> load() override;

  void selectAccount(const QString &id);
  void setAsOf(const QDate &date);
  QCoro::Task<void> importStatement();
  QCoro::Task<void> autoMatch();
  QCoro::Task<void> matchByHand(Row line);
  QCoro::Task<void> book(Row line);

protected:
  QWidget *build() override;

private:
  QWidget *controlsCard();
  QWidget *importCard();
  QWidget *statementCard();
  QWidget *booksCard();
  void showGap();
  QCoro::Task<void> pickDate();
  QCoro::Task<bool> confirmImport(QString text, QStringList lines);

  QString pid_;
  std::optional<QList<Row>> accounts_;
  QString failure_;
  QString account_;
  QDate asOf_;
  std::optional<Row> recon_;
  QList<Row> unmatchedStmt_;
  QList<Row> unmatchedBook_;
  QPointer<QLineEdit> balance_;
  QPointer<QPlainTextEdit> paste_;
  QPointer<KpiTile> gapTile_;
};
