#include "features/front_desk/screens/change_pin_dialog.h"

#include "offline/desktop_auth.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

QLineEdit *pinField(const QString &label) {
  auto *e = new QLineEdit;
  e->setEchoMode(QLineEdit::Password);
  e->setAccessibleName(label);
  e->setMaxLength(6);
  e->setLayoutDirection(Qt::LeftToRight);
  e->setAlignment(Qt::AlignCenter);
  e->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  return e;
}

// Takes the PIN out of the field, its digits read as ASCII ones, and leaves
// nothing of it behind in the field.
QString takeText(QLineEdit *e) {
  QString text = e->text();
  e->clear();
  return DesktopAuth::pinDigits(std::move(text));
}

// Overwrites the only copy of a secret before it is released.
void wipe(QString &s) {
  if (!s.isDetached()) s.detach();
  s.fill(QChar(u'0'));
  s.clear();
}

} // namespace

ChangePinDialog::ChangePinDialog(const LocalUser &user, QWidget *parent)
    : FormDialog(QStringLiteral("تغيير الرمز (PIN)"), parent, 300), user_(user) {
  setModal(true);
  current_ = pinField(QStringLiteral("الرمز الحالي"));
  fresh_ = pinField(QStringLiteral("الرمز الجديد"));
  repeat_ = pinField(QStringLiteral("أعد كتابة الرمز الجديد"));
  for (QLineEdit *e : {current_, fresh_, repeat_}) {
    addField(e->accessibleName(), e);
    require(e);
  }
  problemLine()->setObjectName(QStringLiteral("error"));
  setButtons(QStringLiteral("إلغاء"), QStringLiteral("حفظ"));
  confirmButton()->setObjectName(QStringLiteral("save"));
}

QString ChangePinDialog::error() const {
  return problem();
}

void ChangePinDialog::confirm() {
  save();
}

void ChangePinDialog::reject() {
  current_->clear();
  fresh_->clear();
  repeat_->clear();
  FormDialog::reject();
}

void ChangePinDialog::save() {
  QString oldPin = takeText(current_);
  QString newPin = takeText(fresh_);
  QString again = takeText(repeat_);
  std::optional<QString> refusal;
  if (newPin != again)
    refusal = QStringLiteral("الرمزان غير متطابقين.");
  else
    refusal = DesktopAuth::changePin(user_, oldPin, newPin);
  wipe(oldPin);
  wipe(newPin);
  wipe(again);
  if (refusal) return refuse(*refusal, current_);
  emit changed();
  DesktopAuth::syncPin(user_); // not awaited; its failures wait for a later sign-in
  accept();
}
