// The login block of an employee's card: PIN on this device, username and a
// card locked after wrong PINs.
#include "features/staff/screens/hotel_staff_roles_screen.h"
#include "features/staff/screens/staff_dialog.h"

#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "offline/desktop_auth.h"
#include "offline/session_vault.h"
#include "platform/backend/backend_error.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// QCoro tasks begin to run when called and go on after their handle is dropped, so a button
// handler can start one without waiting for it.
void start(QCoro::Task<void> task) {
  Q_UNUSED(task);
}
void startValue(QCoro::Task<std::optional<QString>> task) {
  Q_UNUSED(task);
}

QPushButton *textButton(const QString &label, std::function<void()> action) {
  auto *b = HsStyle::button(label, HsStyle::Button::Text);
  b->setObjectName(label);
  QObject::connect(b, &QPushButton::clicked, b, [action] { action(); });
  return b;
}

} // namespace

// The username field of the staff dialogs: Latin letters, digits and a few signs.
void usernameField(QLineEdit *e) {
  e->setMaxLength(20);
  e->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                         Qt::ImhPreferLatin);
  // The star lets the field be emptied again, and the hyphen stands last in the brackets so that
  // it means itself and not a range. The line edit is the validator's parent and deletes it.
  e->setValidator(new QRegularExpressionValidator(
      QRegularExpression(u"[A-Za-z0-9._@#$%&*!-]*"_s), e));
}

// Returns null when the current user is not an admin or the member is inactive, so the caller has
// to test the result before using it. A manager gets a note in place of the PIN and username
// controls.
QWidget *HotelStaffRolesScreen::pinRow(const HotelStaffMember &m) {
  if (!StaffAccountsService::currentUserIsAdmin() || !m.isActive) return nullptr;
  if (m.role == u"manager"_s) {
    auto *l = StaffDialog::grey(u"يدخل باسم المستخدم والرمز المكوّن من 6 أرقام"_s);
    l->setObjectName(u"loginNote"_s);
    return l;
  }
  auto *box = new QWidget;
  box->setObjectName(u"loginBlock"_s);
  auto *col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);

  const bool pin = StaffAccountsService::hasPin(pid_, m.id);
  auto *pinLine = new QHBoxLayout;
  auto *mark = new QLabel(pin ? u"✔"_s : u"○"_s);
  mark->setStyleSheet(u"color:%1;font-weight:800;"_s.arg(pin ? u"#16A34A"_s : u"#6B7794"_s));
  pinLine->addWidget(mark);
  auto *state = new Text(pin ? u"مفعّل على هذا الجهاز"_s : u"غير مفعّل على هذا الجهاز"_s);
  state->setObjectName(u"pinState"_s);
  state->setStyleSheet(u"color:%1;"_s.arg(pin ? u"#16A34A"_s : u"#6B7794"_s));
  pinLine->addWidget(state);
  // The handlers copy the member, because m is a reference that need not live as long as the
  // buttons.
  pinLine->addWidget(textButton(pin ? u"إعادة تعيين الرمز"_s : u"تعيين رمز"_s,
                                [this, m] { start(setPin(m)); }));
  pinLine->addStretch();
  col->addLayout(pinLine);

  // A member missing from unames_ reads as an empty string, which counts here as having no
  // username.
  const QString uname = unames_.value(m.id);
  auto *userLine = new QHBoxLayout;
  userLine->addWidget(new QLabel(u"@"_s));
  auto *name = new QLabel(uname.isEmpty() ? u"بلا اسم مستخدم (لا يستطيع الدخول)"_s : uname);
  name->setObjectName(u"username"_s);
  if (!uname.isEmpty()) name->setLayoutDirection(Qt::LeftToRight);
  name->setStyleSheet(u"color:%1;"_s.arg(uname.isEmpty() ? u"#DC2626"_s : u"#6B7794"_s));
  userLine->addWidget(name);
  userLine->addWidget(textButton(uname.isEmpty() ? u"تعيين اسم مستخدم"_s : u"تغيير"_s,
                                 [this, m] { startValue(askUsername(m)); }));
  userLine->addStretch();
  col->addLayout(userLine);

  // Either an entry in locks_ or a lock on this device is enough to show the box. The device name
  // comes from the entry alone, so a purely local lock gets the shorter text.
  const auto lock = locks_.constFind(m.id);
  const bool locked =
      lock != locks_.constEnd() || StaffAccountsService::lockedHere(pid_, m.id);
  if (locked) {
    // Going through QVariant also turns a number into text, where QJsonValue::toString would give
    // an empty string.
    const QString device =
        lock != locks_.constEnd() ? lock->value("device"_L1).toVariant().toString() : QString();
    auto *lockBox = new QFrame;
    lockBox->setObjectName(u"lockBox"_s);
    lockBox->setStyleSheet(u"QFrame#lockBox{background:#FDECEC;border-radius:8px;}"_s);
    auto *row = new QHBoxLayout(lockBox);
    auto *said = new QLabel(device.isEmpty()
                                ? u"بطاقة مقفلة: 3 محاولات خاطئة"_s
                                : u"بطاقة مقفلة: 3 محاولات خاطئة على الجهاز "_s + device);
    said->setObjectName(u"lockText"_s);
    said->setStyleSheet(u"color:#DC2626;font-weight:700;"_s);
    said->setWordWrap(true);
    row->addWidget(said, 1);
    auto *open = HsStyle::button(u"فتح البطاقة"_s, HsStyle::Button::Danger);
    open->setObjectName(u"unlock"_s);
    open->setEnabled(!busy_);
    connect(open, &QPushButton::clicked, this, [this, m] { start(unlock(m)); });
    row->addWidget(open);
    col->addWidget(lockBox);
  }
  return box;
}

// Gives the saved name, or none when the dialog is cancelled or the save fails. The service is
// told first, and the screen's map and the device's copy follow once that succeeds, so a failed
// save leaves both unchanged.
QCoro::Task<std::optional<QString>> HotelStaffRolesScreen::askUsername(HotelStaffMember member) {
  QPointer<HotelStaffRolesScreen> self = this;
  auto *dlg = new StaffDialog(this, u"اسم المستخدم — "_s + member.name, 340);
  // Belongs to this coroutine's frame, so the text can still be read after the dialog has deleted
  // itself.
  QString typed = unames_.value(member.id);
  const QHash<QString, QString> unames = unames_;
  dlg->setBuild([dlg, &typed, unames, member](QVBoxLayout *body) {
    body->addWidget(StaffDialog::title(u"اسم المستخدم — "_s + member.name));
    body->addWidget(StaffDialog::grey(u"يكتبه الموظف عند الدخول ثم Enter. حروف إنجليزية كبيرة أو "
                                      u"صغيرة وأرقام ورموز، ولا يُميَّز فيه بين الكبير والصغير."_s));
    QLineEdit *field = StaffDialog::line(body, u"اسم المستخدم"_s, typed, u"uname"_s);
    usernameField(field);
    field->setFocus();
    auto *hint = new QLabel;
    hint->setObjectName(u"hint"_s);
    body->addWidget(hint);
    QPushButton *save = nullptr;
    StaffDialog::buttons(body, dlg, u"إلغاء"_s, u"حفظ"_s, [dlg] { dlg->accept(); });
    save = dlg->findChild<QPushButton *>(u"main"_s);
    const auto check = [hint, save, unames, member](const QString &t) {
      // The member's id goes along with the map of names, unlike in the wizard, where the new
      // employee has no id yet.
      const QString said = staff::unameHint(t, unames, member.id);
      const bool ok = said == staff::kUnameFree;
      hint->setText(said);
      hint->setStyleSheet(u"color:%1;"_s.arg(ok ? u"#16A34A"_s : u"#DC2626"_s));
      if (save) save->setEnabled(ok);
    };
    QObject::connect(field, &QLineEdit::textChanged, field, [&typed, check](const QString &t) {
      typed = t;
      check(t);
    });
    check(typed);
  });
  dialog_ = dlg;
  const int answer = co_await dlg->ask();
  if (!self || answer != QDialog::Accepted) co_return std::nullopt;
  const QString uname = typed.trimmed();
  const QString pid = pid_;
  try {
    co_await StaffAccountsService::setUsername(pid, member.id, uname);
  } catch (const BackendError &e) {
    if (self)
      toast(e.message.isEmpty() ? u"تعذّر حفظ اسم المستخدم، تأكد من الاتصال بالإنترنت"_s
                                : e.message);
    co_return std::nullopt;
  } catch (...) {
    if (self) toast(u"تعذّر حفظ اسم المستخدم، تأكد من الاتصال بالإنترنت"_s);
    co_return std::nullopt;
  }
  // The name has been saved by now, so it is returned even though the screen has gone.
  if (!self) co_return uname;
  unames_.insert(member.id, uname);
  StaffAccountsService::setUsernameHere(pid, member.id, uname);
  redraw();
  co_return uname;
}

// A member without a username is asked for one first, and giving none ends the whole action. After
// the PIN dialog comes the activation, then the unlock, and last the redraw with the outcome.
QCoro::Task<void> HotelStaffRolesScreen::setPin(HotelStaffMember member) {
  QPointer<HotelStaffRolesScreen> self = this;
  std::optional<QString> uname = unames_.value(member.id);
  if (uname->isEmpty()) {
    uname = co_await askUsername(member);
    if (!self || !uname) co_return;
  }
  auto *dlg = new StaffDialog(this, u"رمز الدخول — "_s + member.name, 320);
  QString pin, again, error;
  dlg->setBuild([dlg, &pin, &again, &error, member](QVBoxLayout *body) {
    body->addWidget(StaffDialog::title(u"رمز الدخول — "_s + member.name));
    body->addWidget(StaffDialog::grey(u"اختر رمزاً من 6 أرقام يدخل به الموظف على هذا الجهاز. "
                                      u"يستطيع الموظف تغييره لاحقاً."_s));
    QLineEdit *first = StaffDialog::line(body, u"الرمز"_s, pin, u"pin"_s);
    QLineEdit *second = StaffDialog::line(body, u"أعد كتابة الرمز"_s, again, u"pin2"_s);
    for (QLineEdit *e : {first, second}) {
      e->setEchoMode(QLineEdit::Password);
      e->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    first->setFocus();
    // The PIN is kept as pinDigits returns it, so the checks below work on the converted value and
    // not on the raw text of the field.
    QObject::connect(first, &QLineEdit::textChanged, first,
                     [&pin](const QString &t) { pin = DesktopAuth::pinDigits(t); });
    QObject::connect(second, &QLineEdit::textChanged, second,
                     [&again](const QString &t) { again = DesktopAuth::pinDigits(t); });
    if (!error.isEmpty()) body->addWidget(StaffDialog::red(error));
    StaffDialog::buttons(body, dlg, u"إلغاء"_s, u"تفعيل"_s, [dlg, &pin, &again, &error] {
      // The first failed check sets the message: six digits, then a weak pattern, then the repeat.
      // Returning accept() leaves the handler before rebuild(), which draws the error line and
      // refills both fields from pin and again.
      if (!Credentials::isSixDigits(pin))
        error = u"الرمز 6 أرقام."_s;
      else if (DesktopAuth::weakPin(pin))
        error = u"رمز بسيط جداً (أرقام متكررة أو متتابعة)."_s;
      else if (again != pin)
        error = u"الرمزان غير متطابقين."_s;
      else
        return dlg->accept();
      dlg->rebuild();
    });
  });
  dialog_ = dlg;
  const int answer = co_await dlg->ask();
  if (!self || answer != QDialog::Accepted) co_return;
  busy_ = true;
  redraw();
  const QString pid = pid_;
  const QString chosen = pin;
  const ActivationResult result =
      co_await StaffAccountsService::activate(pid, member.id, chosen, uname);
  // A successful activation also lifts the card's lock. A failure of that call is ignored, since
  // the activation itself has already gone through. The step stands before the screen check, so it
  // is tried even when the screen has closed.
  if (result.ok) {
    try {
      co_await StaffAccountsService::unlock(pid, member.id);
    } catch (...) {
    }
  }
  if (!self) co_return;
  busy_ = false;
  redraw();
  hs::toastPlain(this, result.msg.value_or(result.ok ? u"فُعّل الموظف على هذا الجهاز"_s
                                                      : u"تعذّر التفعيل"_s));
}

// busy_ turns away a second unlock while one is running, and the redraw disables the button.
QCoro::Task<void> HotelStaffRolesScreen::unlock(HotelStaffMember member) {
  if (busy_) co_return;
  QPointer<HotelStaffRolesScreen> self = this;
  busy_ = true;
  redraw();
  const QString pid = pid_;
  bool told = true;
  try {
    co_await StaffAccountsService::unlock(pid, member.id);
  } catch (...) {
    told = false;
  }
  // Runs whether or not the service call above succeeded, so the card opens on this device without
  // a connection too; `told` then picks between the two messages.
  StaffAccountsService::unlockHere(pid, member.id);
  if (!self) co_return;
  // The data is loaded again before busy_ is cleared, so the unlock button stays disabled until
  // the load has ended.
  co_await load();
  if (!self) co_return;
  busy_ = false;
  redraw();
  toast(told ? u"فُتحت بطاقة %1. تُفتح على جهازها عند اتصاله بالإنترنت."_s.arg(member.name)
             : u"فُتحت بطاقة %1 على هذا الجهاز فقط (لا إنترنت لإبلاغ الخادم)."_s.arg(member.name));
}
