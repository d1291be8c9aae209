/*
 * Lets the desk record an expense and then shows it in the register. The form offers the default
 * categories and a last choice that uncovers a row for a typed name. Saving checks the entries,
 * hands them to the controller, closes the dialog and moves the main screen to the expenses tab. A
 * refused entry returns before any of this, so nothing is recorded.
 */
#include "features/front_desk/screens/accounts/new_expense_dialog.h"

#include "core/ui/dialogs.h"
#include "core/ui/drop_box.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/stays/hs_controller.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

const QStringList &defaultExpenseCategories() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const QStringList categories = {QStringLiteral("كهرباء"), QStringLiteral("رواتب"),
                                         QStringLiteral("صيانة"), QStringLiteral("مشتريات")};
  return categories;
}

bool canExpense(const HsController &controller) {
  return controller.access.isOwner || controller.access.can(QStringLiteral("close"));
}

std::optional<double> readExpenseAmount(const QString &text) {
  const std::optional<Money> amount = Money::parse(text);
  // Unreadable text and zero give the same empty result, so save() has one message for both.
  if (!amount || amount->isZero()) return std::nullopt;
  return amount->units();
}

NewExpenseDialog::NewExpenseDialog(HotelSystemScreen &host, QWidget *parent)
    : FormDialog(QStringLiteral("تسجيل مصروف"), parent, 380), host_(host) {
  setObjectName(QStringLiteral("newExpenseDialog"));
  category_ = new DropBox;
  category_->setObjectName(QStringLiteral("category"));
  for (const QString &c : defaultExpenseCategories())
    category_->addItem(c, c);
  // The other items carry their own name as data; this one carries kOther, which is how save() and
  // the row below tell it apart.
  category_->addItem(QStringLiteral("بند آخر (اكتبه بنفسك)…"), kOther);
  addField(QStringLiteral("البند"), category_);

  otherName_ = new QLineEdit;
  otherName_->setObjectName(QStringLiteral("otherName"));
  otherRow_ = addField(QStringLiteral("اسم البند (مثال: وقود، نظافة، إنترنت)"), otherName_);
  // Hidden by hand: the signal is connected after the items are added, so the choice of the first
  // item did not reach the handler.
  otherRow_->hide();
  connect(category_, &QComboBox::currentIndexChanged, this,
          [this] { otherRow_->setVisible(category_->currentData().toString() == kOther); });

  amount_ =
      addLine(QStringLiteral("amount"),
              QStringLiteral("المبلغ (") + HotelProfile::currencySymbol() + QLatin1Char(')'), true);
  note_ = addLine(QStringLiteral("note"), QStringLiteral("ملاحظة"));
  body()->addStretch(1);
  require(otherName_);
  require(amount_);
  setButtons(QStringLiteral("إلغاء"), QStringLiteral("حفظ المصروف"));
  confirmButton()->setObjectName(QStringLiteral("save"));
}

QString NewExpenseDialog::error() const {
  return problem();
}

void NewExpenseDialog::confirm() {
  save();
}

void NewExpenseDialog::save() {
  const auto value = readExpenseAmount(amount_->text());
  const bool other = category_->currentData().toString() == kOther;
  const QString name = otherName_->text().trimmed();
  // The name is checked before the amount, so with both missing the user is told of the name
  // first. A name of spaces counts as empty.
  if (other && name.isEmpty()) return refuse(QStringLiteral("اكتب اسم البند"), otherName_);
  if (!value) return refuse(QStringLiteral("أدخل المبلغ"), amount_);
  const QString category = other ? name : category_->currentData().toString();
  // The controller reloads and tells of a failure itself; the toast below
  // shows first.
  host_.controller().addExpense(category, note_->text().trimmed(), *value);
  accept();
  // Set before the section is asked for, so that the expenses tab is already the chosen one.
  host_.viewState().accView = QStringLiteral("exp");
  host_.setSection(QStringLiteral("acc"));
  host_.toast(kSaved);
}

QCoro::Task<void> openNewExpense(HotelSystemScreen &host) {
  auto *dlg = new NewExpenseDialog(host, &host);
  // The dialog deletes itself once closed, so dlg must not be used after the wait.
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  co_await Dialogs::await(dlg);
}
