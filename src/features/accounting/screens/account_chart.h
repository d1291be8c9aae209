#pragma once

#include "features/accounting/hotel_accounting_service.h"

#include <QColor>
#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QTableView>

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

// The accounts of one type as the chart's rows, in code order, each with its
// balance.
class AccountChartModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum Column { Code, Name, Kind, State, Balance, Action, ColumnCount };
  // The kind cell's chips: their texts (QStringList) and colours (QVariantList
  // of QColor), in reading order.
  static constexpr int ChipsRole = Qt::UserRole + 1;
  static constexpr int ChipColorsRole = Qt::UserRole + 2;

  explicit AccountChartModel(AccountType type, QObject *parent = nullptr);
  // Takes the type's accounts of the books afresh.
  void setAccounts(const AcctBundle &books, const QHash<QString, qint64> &balances);

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

  const HAccount &account(int row) const { return accounts_[row]; }
  // The row of the account with that code, or -1.
  int rowOf(const QString &code) const;

private:
  AccountType type_;
  QList<HAccount> accounts_;
  QList<qint64> balances_;
};

// One type's rows inside its card: a click on an account the user made opens
// it, a click on its action cell turns it off or on (not while an action runs).
class AccountChartTable : public QTableView {
  Q_OBJECT
public:
  AccountChartTable(HotelAccountingScreen &screen, const AccountType &type,
                    QWidget *parent = nullptr);
  AccountChartModel *chart() const { return model_; }
  // Takes the screen's books afresh, in place.
  void refresh(const QHash<QString, qint64> &balances);

private:
  void clickedAt(const QModelIndex &index);

  HotelAccountingScreen &screen_;
  AccountChartModel *model_;
};

// Section 0: one card per type, the flat list of its accounts.
class AccountChartView : public QWidget {
  Q_OBJECT
public:
  explicit AccountChartView(HotelAccountingScreen &screen, QWidget *parent = nullptr);
  // Shows the screen's books again in place: counts, totals, rows.
  void refresh();
  // The rows of that type ("asset", ...).
  AccountChartTable *table(const QString &type) const;

private:
  struct TypeCard {
    QString type;
    QLabel *count;
    QLabel *total;
    AccountChartTable *rows;
  };
  HotelAccountingScreen &screen_;
  QList<TypeCard> cards_;
};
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
