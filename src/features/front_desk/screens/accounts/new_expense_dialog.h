#pragma once

#include "core/ui/form_dialog.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class HotelSystemScreen;
class HsController;
class QComboBox;
class QLineEdit;
class QWidget;

// The expense categories every hotel starts with, in the order they are offered
// and listed.
const QStringList &defaultExpenseCategories();

// Whether the user may record expenses: the owner, or the key "close".
bool canExpense(const HsController &controller);

// A typed expense amount, read as every amount field reads it (Arabic digits
// and separator too); nothing for any other text, an empty one or zero.
std::optional<double> readExpenseAmount(const QString &text);

// Records one expense: a default category or one typed in, the amount and a
// note. Saving starts the controller's write without waiting for it.
class NewExpenseDialog : public FormDialog {
  Q_OBJECT
public:
  explicit NewExpenseDialog(HotelSystemScreen &host, QWidget *parent = nullptr);

  static inline const QString kOther = QStringLiteral("__other__");
  static inline const QString kSaved = QStringLiteral("تم تسجيل المصروف وخُصم من الأرباح");

  QComboBox *category() const { return category_; }
  QLineEdit *amount() const { return amount_; }
  QLineEdit *note() const { return note_; }
  QLineEdit *otherName() const { return otherName_; }
  // The message of a refused save ("" when none).
  QString error() const;
  // The save button's action.
  void save();

protected:
  void confirm() override;

private:
  HotelSystemScreen &host_;
  QComboBox *category_;
  QLineEdit *otherName_;
  QWidget *otherRow_;
  QLineEdit *amount_;
  QLineEdit *note_;
};

// Opens the dialog over the main screen and completes when it has closed.
QCoro::Task<void> openNewExpense(HotelSystemScreen &host);
