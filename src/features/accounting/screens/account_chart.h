#pragma once

#include "features/accounting/hotel_accounting_service.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

class DropBox;
class HotelAccountingScreen;
class QCheckBox;
class QLabel;
class QLineEdit;

// The five account types in the chart's order, with label and colour.
struct AccountType {
  QString key;
  QString label;
  QColor color;
};
const QList<AccountType> &accountTypes();

// Each account's balance by its own nature (a contra revenue account's debit
// balance is positive); a group holds only what is posted on itself.
QHash<QString, qint64> accountBalances(const AcctBundle &books);
// The total of a type's card: its non-group accounts added with the type's
// sign, so that a contra account lowers it.
qint64 typeTotal(const AcctBundle &books, const QHash<QString, qint64> &balances,
                 const QString &type);

// Section 0: one card per type, the flat list of its accounts.
QWidget *chartSection(HotelAccountingScreen &screen);

// Adds an account (edit none) or renames one. A failed check keeps it open
// with what was typed.
class AccountDialog : public QDialog {
  Q_OBJECT
public:
  AccountDialog(const QList<HAccount> &chart, std::optional<HAccount> edit,
                QWidget *parent = nullptr);

  // What "حفظ" saves: the parent's type when a parent is chosen; the contra
  // flag only while its box is shown.
  HotelAccountingService::AccountEdit values() const;

private:
  void follow();
  void save();

  std::optional<HAccount> edit_;
  QList<HAccount> parents_;
  QLineEdit *code_;
  QLineEdit *name_;
  DropBox *parent_ = nullptr;
  QLabel *typeLabel_ = nullptr;
  DropBox *type_ = nullptr;
  QCheckBox *group_ = nullptr;
  QCheckBox *contra_ = nullptr;
};

// Opens the dialog; on "حفظ" saves through the screen's runner.
QCoro::Task<void> accountDialog(HotelAccountingScreen &screen, std::optional<HAccount> edit);
