#include "core/screens/account_dialogs.h"

#include "core/ui/hs_style.h"
#include "offline/desktop_auth.h"
#include "offline/login_service.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace {

// The dialogs' looks in the house colours.
QString dialogStyle() {
  return HsStyle::withPalette(QStringLiteral(R"(
  QDialog { background: white; }
  QLabel#dialogTitle { color: $navy; font-weight: 700; }
  QLabel#muted { color: $muted; }
  QLabel#error { color: $red; }
  QLabel#done { color: $green; font-weight: 600; }
  QLineEdit { border: 1px solid $line; border-radius: 8px; padding: 8px; background: white; }
  QLineEdit:focus { border-color: $blue; }
  QPushButton { border-radius: 8px; padding: 8px 16px; }
  QPushButton#primary { background: $blue; color: white; border: none; font-weight: 600; }
  QPushButton#primary:disabled { background: #A9B8E8; }
  QPushButton#ghost { background: transparent; color: $blue; border: none; }
)"));
}

QLabel *titleLabel(const QString &text) {
  auto *l = new QLabel(text);
  l->setObjectName(QStringLiteral("dialogTitle"));
  QFont f = l->font();
  f.setPointSizeF(f.pointSizeF() * 1.25);
  l->setFont(f);
  return l;
}

QLabel *textLabel(const QString &text, const char *name) {
  auto *l = new QLabel(text);
  l->setObjectName(QString::fromLatin1(name));
  l->setWordWrap(true);
  return l;
}

QLineEdit *field(const QString &placeholder) {
  auto *e = new QLineEdit;
  e->setPlaceholderText(placeholder);
  e->setAccessibleName(placeholder);
  return e;
}

void prepare(QDialog *d, const QString &title) {
  d->setLayoutDirection(Qt::RightToLeft);
  d->setModal(true);
  d->setWindowTitle(title);
  d->setStyleSheet(dialogStyle());
  d->setMinimumWidth(420);
}
} // namespace

// ---------------------------------------------------------------- reset

PasswordResetDialog::PasswordResetDialog(const QString &identifier, QWidget *parent)
    : QDialog(parent) {
  prepare(this, QStringLiteral("استعادة كلمة المرور"));
  auto *col = new QVBoxLayout(this);
  col->setSpacing(10);
  col->addWidget(titleLabel(QStringLiteral("استعادة كلمة المرور")));
  intro_ = textLabel({}, "muted");
  col->addWidget(intro_);
  identifier_ = field(QStringLiteral("اسم المستخدم أو رقم الهاتف"));
  identifier_->setText(identifier);
  col->addWidget(identifier_);
  code_ = field(QStringLiteral("رمز التحقق"));
  code_->setMaxLength(6);
  code_->setInputMethodHints(Qt::ImhDigitsOnly);
  code_->setLayoutDirection(Qt::LeftToRight);
  col->addWidget(code_);
  password_ = field(QStringLiteral("كلمة المرور الجديدة"));
  password_->setEchoMode(QLineEdit::Password);
  col->addWidget(password_);
  guide_ = textLabel(QStringLiteral("6 خانات على الأقل: حرف كبير وصغير ورقم"), "muted");
  col->addWidget(guide_);
  repeat_ = field(QStringLiteral("أعد كتابة كلمة المرور"));
  repeat_->setEchoMode(QLineEdit::Password);
  col->addWidget(repeat_);
  errorLabel_ = textLabel({}, "error");
  col->addWidget(errorLabel_);
  doneLabel_ = textLabel({}, "done");
  col->addWidget(doneLabel_);

  auto *row = new QHBoxLayout;
  action_ = new QPushButton;
  action_->setObjectName(QStringLiteral("primary"));
  action_->setDefault(true);
  cancel_ = new QPushButton;
  cancel_->setObjectName(QStringLiteral("ghost"));
  row->addStretch();
  row->addWidget(cancel_);
  row->addWidget(action_);
  col->addLayout(row);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (!busy_) done(succeeded() ? QDialog::Accepted : QDialog::Rejected);
  });
  connect(action_, &QPushButton::clicked, this, [this] { submit(); });
  rebuild();
}

void PasswordResetDialog::rebuild() {
  const bool finished = succeeded();
  intro_->setVisible(!finished);
  intro_->setText(
      step_ == 0
          ? QStringLiteral("اكتب اسم المستخدم أو رقم هاتفك المسجّل. سنرسل رمز تحقق من 6 أرقام إلى "
                           "هاتفك. هذه الخدمة للمالك والمدير (أرقام ليبيا +218).")
          : QStringLiteral(
                "إن كان الحساب موجوداً فقد وصل الرمز إلى هاتفه. أدخل الرمز وكلمة المرور الجديدة."));
  identifier_->setVisible(!finished && step_ == 0);
  for (QWidget *w : {static_cast<QWidget *>(code_), static_cast<QWidget *>(password_),
                     static_cast<QWidget *>(guide_), static_cast<QWidget *>(repeat_)})
    w->setVisible(!finished && step_ == 1);
  errorLabel_->setVisible(!finished && !error_.isEmpty());
  errorLabel_->setText(error_);
  doneLabel_->setVisible(finished);
  doneLabel_->setText(done_);
  cancel_->setText(finished ? QStringLiteral("إغلاق") : QStringLiteral("إلغاء"));
  cancel_->setEnabled(!busy_);
  action_->setVisible(!finished);
  action_->setEnabled(!busy_);
  action_->setText(busy_        ? QStringLiteral("الرجاء الانتظار…")
                   : step_ == 0 ? QStringLiteral("إرسال الرمز")
                                : QStringLiteral("تغيير كلمة المرور"));
  if (!finished) (step_ == 0 ? identifier_ : code_)->setFocus();
}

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
  const std::optional<QString> failure = co_await resetCall(body);
  if (!self) co_return;
  busy_ = false;
  if (failure) {
    error_ = *failure;
  } else if (step_ == 0) {
    step_ = 1;
  } else {
    done_ = QStringLiteral("تم تغيير كلمة المرور. يمكنك الدخول بها الآن.");
    password_->clear();
    repeat_->clear();
  }
  rebuild();
}

QCoro::Task<std::optional<QString>> PasswordResetDialog::resetCall(const QJsonObject &body) {
  return LoginService::resetPassword(body);
}

// ---------------------------------------------------------------- user name

UsernameDialog::UsernameDialog(LocalUser user, QWidget *parent)
    : QDialog(parent), user_(std::move(user)) {
  prepare(this, QStringLiteral("اختر اسم مستخدم"));
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  auto *col = new QVBoxLayout(this);
  col->setSpacing(10);
  col->addWidget(titleLabel(QStringLiteral("اختر اسم مستخدم")));
  col->addWidget(textLabel(
      QStringLiteral(
          "من الآن يكون الدخول باسم المستخدم وكلمة المرور فقط، ولن يُطلب البريد أو الهاتف."),
      "muted"));
  name_ = field(QStringLiteral("اسم المستخدم"));
  name_->setPlaceholderText(QStringLiteral("مثال: owner.hotel (3 إلى 20 حرفاً إنجليزياً)"));
  name_->setLayoutDirection(Qt::LeftToRight);
  col->addWidget(name_);
  error_ = textLabel({}, "error");
  error_->hide();
  col->addWidget(error_);
  save_ = new QPushButton(QStringLiteral("حفظ ومتابعة"));
  save_->setObjectName(QStringLiteral("primary"));
  save_->setDefault(true);
  auto *row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(save_);
  col->addLayout(row);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  name_->setFocus();
}

QCoro::Task<void> UsernameDialog::save() {
  if (!save_->isEnabled()) co_return;
  QPointer<UsernameDialog> self = this;
  const QString name = name_->text().trimmed();
  save_->setEnabled(false);
  error_->hide();
  const QString failure = co_await LoginService::saveUsername(user_, name);
  if (failure.isEmpty()) {
    if (self) accept();
    co_return;
  }
  if (!self) co_return;
  save_->setEnabled(true);
  error_->setText(failure);
  error_->show();
}
