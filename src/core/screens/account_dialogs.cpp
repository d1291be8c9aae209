/*
 * Runs two modal account forms that await LoginService and show its answer in place. The password
 * reset moves from step 0, asking for a code, to step 1, sending the code with a new password;
 * submit() changes step_, busy_, error_ and done_, and rebuild() turns them into what is visible.
 * The user-name form saves one name and stays open until that succeeds. Both hold a QPointer to
 * themselves across the wait, because the dialog may be destroyed meanwhile.
 */
#include "core/screens/account_dialogs.h"

#include "core/ui/hs_style.h"
#include "offline/desktop_auth.h"
#include "offline/login_service.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

#include <qcoro/qcorosignal.h>

namespace {

QLineEdit *field(const QString &name) {
  auto *e = new QLineEdit;
  e->setAccessibleName(name);
  return e;
}
} // namespace

// ---------------------------------------------------------------- reset

PasswordResetDialog::PasswordResetDialog(const QString &identifier, QWidget *parent)
    : FormDialog(QStringLiteral("استعادة كلمة المرور"), parent, 380) {
  setModal(true);
  intro_ = addNote({});
  identifier_ = field(QStringLiteral("اسم المستخدم أو رقم الهاتف"));
  identifier_->setText(identifier);
  // The order of rows_ matters: rebuild() picks the rows by number, 0 for the identifier, 1 for
  // the code, 2 for the password and 3 for its repeat.
  rows_ << addField(identifier_->accessibleName(), identifier_);
  code_ = field(QStringLiteral("رمز التحقق"));
  code_->setMaxLength(6);
  code_->setInputMethodHints(Qt::ImhDigitsOnly);
  code_->setLayoutDirection(Qt::LeftToRight);
  rows_ << addField(code_->accessibleName(), code_);
  password_ = field(QStringLiteral("كلمة المرور الجديدة"));
  password_->setEchoMode(QLineEdit::Password);
  rows_ << addField(password_->accessibleName(), password_);
  guide_ = addNote(QStringLiteral("6 خانات على الأقل: حرف كبير وصغير ورقم"));
  repeat_ = field(QStringLiteral("أعد كتابة كلمة المرور"));
  repeat_->setEchoMode(QLineEdit::Password);
  rows_ << addField(repeat_->accessibleName(), repeat_);
  for (QLineEdit *e : {identifier_, code_, password_, repeat_})
    require(e);
  doneLabel_ = new QLabel;
  doneLabel_->setObjectName(QStringLiteral("done"));
  doneLabel_->setWordWrap(true);
  HsStyle::sheet(doneLabel_, QStringLiteral("color:%1;font-weight:600;").arg(HsC::green.name()));
  body()->addWidget(doneLabel_);
  problemLine()->setObjectName(QStringLiteral("error"));
  setButtons(QStringLiteral("إلغاء"), QStringLiteral("إرسال الرمز"));
  rebuild();
}

void PasswordResetDialog::confirm() {
  submit();
}

void PasswordResetDialog::reject() {
  // While a call runs the dialog stays open, so its answer can still be shown. After a success
  // even cancelling gives Accepted, which tells the opener that the password was changed.
  if (!busy_) done(succeeded() ? QDialog::Accepted : QDialog::Rejected);
}

// Brings the widgets in line with step_, busy_, error_ and done_; call it after changing one of
// them. With step_ 1 and no success yet, the identifier row is hidden and the code, the two
// password rows and the guide show. Once done_ has text, the rows and the confirm button go, and
// the message shows with the cancel button renamed to close.
void PasswordResetDialog::rebuild() {
  const bool finished = succeeded();
  intro_->setVisible(!finished);
  intro_->setText(
      step_ == 0
          ? QStringLiteral("اكتب اسم المستخدم أو رقم هاتفك المسجّل. سنرسل رمز تحقق من 6 أرقام إلى "
                           "هاتفك. هذه الخدمة للمالك والمدير (أرقام ليبيا \u2066+218\u2069).")
          : QStringLiteral(
                "إن كان الحساب موجوداً فقد وصل الرمز إلى هاتفه. أدخل الرمز وكلمة المرور الجديدة."));
  rows_[0]->setVisible(!finished && step_ == 0);
  for (QWidget *w : {rows_[1], rows_[2], static_cast<QWidget *>(guide_), rows_[3]})
    w->setVisible(!finished && step_ == 1);
  if (finished || error_.isEmpty())
    clearProblem();
  else
    refuse(error_);
  doneLabel_->setVisible(finished);
  doneLabel_->setText(done_);
  cancelButton()->setText(finished ? QStringLiteral("إغلاق") : QStringLiteral("إلغاء"));
  cancelButton()->setEnabled(!busy_);
  confirmButton()->setVisible(!finished);
  confirmButton()->setEnabled(!busy_);
  confirmButton()->setText(busy_        ? QStringLiteral("الرجاء الانتظار…")
                           : step_ == 0 ? QStringLiteral("إرسال الرمز")
                                        : QStringLiteral("تغيير كلمة المرور"));
  if (!finished) (step_ == 0 ? identifier_ : code_)->setFocus();
}

// Checks the input of the current step, sends it and applies the answer. A second call while one
// runs, or after success, returns at once. A failed check sets error_ and leaves before busy_ is
// set, so the user can correct the input and try again.
QCoro::Task<void> PasswordResetDialog::submit() {
  if (busy_ || succeeded()) co_return;
  QPointer<PasswordResetDialog> self = this;
  const QString identifier = identifier_->text().trimmed();
  QJsonObject body;
  if (step_ == 0) {
    if (identifier.isEmpty()) {
      error_ = QStringLiteral("اكتب اسم المستخدم أو رقم الهاتف.");
      rebuild();
      co_return;
    }
    body.insert(QStringLiteral("action"), QStringLiteral("request"));
    body.insert(QStringLiteral("identifier"), identifier);
  } else {
    const QString code = code_->text().trimmed();
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    if (!sixDigits.match(code).hasMatch()) {
      error_ = QStringLiteral("رمز التحقق 6 أرقام.");
      rebuild();
      co_return;
    }
    if (password_->text() != repeat_->text()) {
      error_ = QStringLiteral("كلمتا المرور غير متطابقتين.");
      rebuild();
      co_return;
    }
    body.insert(QStringLiteral("action"), QStringLiteral("confirm"));
    body.insert(QStringLiteral("identifier"), identifier);
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("new_password"), password_->text());
  }
  busy_ = true;
  error_.clear();
  rebuild();
  // body lives in this coroutine's frame, so the reference given to resetCall() holds for the
  // whole wait.
  const std::optional<QString> failure = co_await resetCall(body);
  if (!self) co_return;
  busy_ = false;
  if (failure) {
    error_ = *failure;
  } else if (step_ == 0) {
    // busy_ kept other submits out during the wait, so step_ still names the step that was sent.
    step_ = 1;
    keepAsUntouched();
  } else {
    done_ = QStringLiteral("تم تغيير كلمة المرور. يمكنك الدخول بها الآن.");
    password_->clear();
    repeat_->clear();
    keepAsUntouched();
  }
  rebuild();
}

QCoro::Task<std::optional<QString>> PasswordResetDialog::resetCall(const QJsonObject &body) {
  return LoginService::resetPassword(body);
}

// ---------------------------------------------------------------- user name

UsernameDialog::UsernameDialog(LocalUser user, QWidget *parent)
    : FormDialog(QStringLiteral("اختر اسم مستخدم"), parent, 380), user_(std::move(user)) {
  setModal(true);
  // Together with the empty reject() and the swallowed Escape key, this leaves saving as the
  // user's way to close the dialog.
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  addNote(QStringLiteral(
      "من الآن يكون الدخول باسم المستخدم وكلمة المرور فقط، ولن يُطلب البريد أو الهاتف."));
  name_ = field(QStringLiteral("اسم المستخدم"));
  name_->setPlaceholderText(QStringLiteral("مثال: owner.hotel (3 إلى 20 حرفاً إنجليزياً)"));
  name_->setLayoutDirection(Qt::LeftToRight);
  addField(name_->accessibleName(), name_);
  require(name_);
  problemLine()->setObjectName(QStringLiteral("error"));
  setButtons({}, QStringLiteral("حفظ ومتابعة"));
  name_->setFocus();
}

void UsernameDialog::confirm() {
  save();
}

void UsernameDialog::keyPressEvent(QKeyEvent *event) {
  // No way out: Esc neither closes nor asks.
  if (event->key() == Qt::Key_Escape) return event->accept();
  FormDialog::keyPressEvent(event);
}

QCoro::Task<void> UsernameDialog::save() {
  // The button's enabled state doubles as the busy flag: it is off while a save runs, so a second
  // confirm does nothing.
  if (!confirmButton()->isEnabled()) co_return;
  QPointer<UsernameDialog> self = this;
  const QString name = name_->text().trimmed();
  confirmButton()->setEnabled(false);
  clearProblem();
  const QString failure = co_await LoginService::saveUsername(user_, name);
  if (failure.isEmpty()) {
    // A saved name closes through accept(), as reject() does nothing here.
    if (self) accept();
    co_return;
  }
  if (!self) co_return;
  confirmButton()->setEnabled(true);
  refuse(failure, name_);
}
