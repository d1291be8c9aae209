#include "features/front_desk/screens/change_pin_dialog.h"

#include "core/ui/hs_style.h"
#include "offline/desktop_auth.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QLineEdit *pinField(const QString &label, QWidget *parent) {
  auto *e = new QLineEdit(parent);
  e->setEchoMode(QLineEdit::Password);
  e->setPlaceholderText(label);
  e->setAccessibleName(label);
  e->setMaxLength(6);
  e->setLayoutDirection(Qt::LeftToRight);
  e->setAlignment(Qt::AlignCenter);
  e->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  return e;
}

// Takes the field's text out and leaves nothing of it behind in the field.
QString takeText(QLineEdit *e) {
  QString text = e->text();
  e->clear();
  return text;
}

// Overwrites the only copy of a secret before it is released.
void wipe(QString &s) {
  if (!s.isDetached()) s.detach();
  s.fill(QChar(u'0'));
  s.clear();
}

} // namespace

ChangePinDialog::ChangePinDialog(const LocalUser &user, QWidget *parent)
    : QDialog(parent), user_(user) {
  setLayoutDirection(Qt::RightToLeft);
  setModal(true);
  setWindowTitle(QStringLiteral("تغيير الرمز (PIN)"));
  setMinimumWidth(380);
  setStyleSheet(HsStyle::withPalette(QStringLiteral(
      "QDialog{background:white;}"
      "QLineEdit{border:1px solid $line;border-radius:8px;padding:8px;background:white;"
      "letter-spacing:4px;}"
      "QLineEdit:focus{border-color:$blue;}")));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(22, 20, 22, 18);
  col->setSpacing(10);
  auto *title = new QLabel(QStringLiteral("تغيير الرمز (PIN)"), this);
  HsStyle::sheet(title,
                 QStringLiteral("color:%1;font-size:13pt;font-weight:800;").arg(HsC::navy.name()));
  col->addWidget(title);
  current_ = pinField(QStringLiteral("الرمز الحالي"), this);
  fresh_ = pinField(QStringLiteral("الرمز الجديد"), this);
  repeat_ = pinField(QStringLiteral("أعد كتابة الرمز الجديد"), this);
  col->addWidget(current_);
  col->addWidget(fresh_);
  col->addWidget(repeat_);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("error"));
  error_->setWordWrap(true);
  error_->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::red.name()));
  error_->hide();
  col->addWidget(error_);
  auto *buttons = new QHBoxLayout;
  auto *cancel = HsStyle::button(QStringLiteral("إلغاء"), HsStyle::Button::Ghost, this);
  auto *ok = HsStyle::button(QStringLiteral("حفظ"), HsStyle::Button::Primary, this);
  ok->setObjectName(QStringLiteral("save"));
  ok->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  col->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, [this] {
    current_->clear();
    fresh_->clear();
    repeat_->clear();
    reject();
  });
  connect(ok, &QPushButton::clicked, this, &ChangePinDialog::save);
}

QString ChangePinDialog::error() const {
  return error_->isHidden() ? QString() : error_->text();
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
  if (refusal) {
    error_->setText(*refusal);
    error_->show();
    current_->setFocus();
    return;
  }
  emit changed();
  DesktopAuth::syncPin(user_); // not awaited; its failures wait for a later sign-in
  accept();
}
