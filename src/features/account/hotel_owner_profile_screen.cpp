/*
 * Shows and edits the hotel owner's profile: personal data, login details, two-factor protection
 * and the sign-in log. load() fetches the data into member fields, and rebuild() discards the old
 * cards and builds new ones from those fields. The line edits are created once and moved from the
 * old content into the new, so typed text survives. Button handlers copy what they need, then
 * mostly go through run(), which holds the busy state and turns the outcome into a message. Code
 * that touches the screen after a co_await first checks a QPointer to it, since the screen may
 * have been closed meanwhile.
 */
#include "features/account/hotel_owner_profile_screen.h"

#include "core/ui/busy_runner.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/dialogs.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/qr_code_view.h"
#include "core/ui/text.h"
#include "features/hotel_common/business_clock.h"

#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QString kLoadFailed =
    QStringLiteral("تعذّر تحميل الملف الشخصي: يلزم اتصال بالإنترنت وأن تكون مالك الفندق.");
// Compared in devicesCard() with the version of the first login entry. VelUpdate::kVersion holds
// the same text separately, so a new release has to change both.
const QString kOwnVersion = QStringLiteral("1.0.5");

// titleSide is placed only together with a title; with an empty title it is not used.
Card *card(const QString &title, QWidget *titleSide = nullptr) {
  auto *c = new Card;
  if (!title.isEmpty()) c->addHeading(title, titleSide);
  return c;
}

// The field is returned without a parent, so the caller has to place it. The label serves both as
// placeholder and as the name for screen readers, because no separate label stands beside the
// field.
QLineEdit *input(const QString &label, bool ltr = false) {
  auto *e = new QLineEdit;
  e->setPlaceholderText(label);
  e->setAccessibleName(label);
  if (ltr) e->setLayoutDirection(Qt::LeftToRight);
  return e;
}

QPushButton *button(const QString &text, const HsButtonStyle &style) {
  auto *b = new QPushButton(text);
  style.applyTo(b);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QPushButton *redOutline(const QString &text) {
  auto *b = new QPushButton(text);
  // The name ties the button to its rules in kPageStyle; a change in one needs the same change in
  // the other.
  b->setObjectName(QStringLiteral("redOutline"));
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// HsStyle::withPalette() fills in the $ names. The text goes through fromLatin1(), so it must stay
// plain ASCII. The dialogs opened below are children of the screen and inherit these rules, which
// is why they reuse the names cardTitle, textBtn and error.
const char *kPageStyle = R"(
  #cardTitle { color: $navy; font-weight: 700; }
  QLabel#error { color: $red; }
  QLineEdit { border: 1px solid $line; border-radius: 8px; padding: 8px; background: white; }
  QLineEdit:focus { border-color: $blue; }
  QPushButton#redOutline { color: $red; background: white; border: 1px solid $red; border-radius: 10px; padding: 9px 16px; font-weight: 600; }
  QPushButton#redOutline:disabled, QPushButton:disabled { color: #9AA3B8; border-color: $line; }
  QPushButton#textBtn { color: $blue; background: transparent; border: none; padding: 6px 10px; font-weight: 600; }
)";

} // namespace

HotelOwnerProfileScreen::HotelOwnerProfileScreen(QString pid, bool embedded, QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), embedded_(embedded) {
  setLayoutDirection(Qt::RightToLeft);
  setStyleSheet(HsStyle::withPalette(QString::fromLatin1(kPageStyle)));
  // Created before the first rebuild(), which may ask busy(). Several actions change fields
  // without calling rebuild() themselves and rely on this callback for the redraw.
  busy_ = new BusyRunner(this, [this] { rebuild(); });
  fullName_ = input(QStringLiteral("الاسم الكامل"));
  contactPhone_ = input(QStringLiteral("رقم الهاتف الشخصي للتواصل"), true);
  contactPhone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  contactEmail_ = input(QStringLiteral("البريد الإلكتروني للتواصل"), true);
  contactEmail_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  currentPw_ = input(QStringLiteral("كلمة السر الحالية"));
  newPw_ = input(QStringLiteral("كلمة السر الجديدة (8 أحرف فأكثر)"));
  confirmPw_ = input(QStringLiteral("تأكيد كلمة السر الجديدة"));
  for (QLineEdit *e : {currentPw_, newPw_, confirmPw_})
    e->setEchoMode(QLineEdit::Password);
  newPhone_ = input(QStringLiteral("الرقم الجديد"), true);
  newPhone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  phoneCode_ = input(QStringLiteral("رمز التحقق (6 أرقام)"), true);
  phoneCode_->setMaxLength(6);
  factorCode_ = input(QStringLiteral("الرمز"), true);
  factorCode_->setMaxLength(6);
  // Only a hint for on-screen keyboards; it does not filter what a hardware keyboard types.
  for (QLineEdit *e : {phoneCode_, factorCode_})
    e->setInputMethodHints(Qt::ImhDigitsOnly);
  for (QLineEdit *e : findChildren<QLineEdit *>())
    e->setParent(this), e->hide();
  // The header card follows the name as it is typed.
  connect(fullName_, &QLineEdit::textEdited, this, [this] { rebuild(); });

  stack_ = new QStackedLayout(this);
  loadingPage_ = new QWidget;
  auto *lp = new QVBoxLayout(loadingPage_);
  auto *spinner = new QProgressBar;
  // An equal minimum and maximum make Qt show an endless busy bar.
  spinner->setRange(0, 0);
  spinner->setMaximumWidth(160);
  spinner->setTextVisible(false);
  lp->addWidget(spinner, 0, Qt::AlignCenter);
  stack_->addWidget(loadingPage_);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  stack_->addWidget(scroll_);
  rebuild();
  // Started without waiting; the coroutine goes on after the constructor has returned.
  load();
}

bool HotelOwnerProfileScreen::busy() const {
  return busy_->busy();
}

// Hides the part that points to a single device: a.b.c.d becomes a.b.*.*. A text without exactly
// four dotted parts keeps only what stands before its first colon, so x:y::z becomes x:… and an
// empty text stays empty.
QString HotelOwnerProfileScreen::maskIp(const QString &ip) {
  if (ip.isEmpty()) return {};
  const QStringList parts = ip.split(QLatin1Char('.'));
  if (parts.size() == 4) return parts[0] + QLatin1Char('.') + parts[1] + QStringLiteral(".*.*");
  return ip.section(QLatin1Char(':'), 0, 0) + QStringLiteral(":…");
}

// An unreadable time gives an empty text, which devicesCard() then leaves out of its line.
QString HotelOwnerProfileScreen::when(const QString &iso) {
  const QDateTime t = BusinessClock::hotelTime(iso);
  return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

// Fetches the four parts one after another. Only the profile is essential: without it the page
// shows the error alone. If the user name, the log or the factors cannot be had, the earlier value
// stays and the page still appears. The three personal fields are refilled from the stored profile
// each time, also when another action calls load() after a success.
QCoro::Task<void> HotelOwnerProfileScreen::load() {
  QPointer<HotelOwnerProfileScreen> self = this;
  loading_ = true;
  error_.clear();
  // Shows the spinner before the first wait.
  rebuild();
  const std::optional<OwnerProfile> profile = co_await HotelOwnerProfileService::profile(pid_);
  // The wait may outlast the screen; past this point no member may be used without this test.
  if (!self) co_return;
  if (!profile) {
    error_ = kLoadFailed;
  } else {
    profile_ = *profile;
    fullName_->setText(profile_.name);
    contactPhone_->setText(profile_.contactPhone);
    contactEmail_->setText(profile_.contactEmail);
    const std::optional<QString> name = co_await HotelOwnerProfileService::username(pid_);
    if (!self) co_return;
    if (name) username_ = *name;
    const std::optional<QList<OwnerLogin>> log = co_await HotelOwnerProfileService::loginLog(pid_);
    if (!self) co_return;
    if (log) loginLog_ = *log;
    const std::optional<QStringList> factors = co_await HotelOwnerProfileService::verifiedFactors();
    if (!self) co_return;
    if (factors) factors_ = *factors;
  }
  if (!self) co_return;
  loading_ = false;
  rebuild();
}

// Runs one action under the busy state and shows okText or a failure text. Exceptions end here, so
// a caller cannot tell success from the return; those that must know set a flag as the last step
// of their action. The action is taken by reference, so the caller has to await run() to keep it
// alive.
QCoro::Task<void> HotelOwnerProfileScreen::run(const Action &action, const char *okText,
                                               const char *failText) {
  // A null okText means that success shows no message, as when startFactor() lets the new card
  // speak for itself.
  const std::optional<QString> ok =
      okText ? std::optional<QString>(QString::fromUtf8(okText)) : std::nullopt;
  const QString fail = QString::fromUtf8(failText);
  std::optional<QString> message;
  const BusyRunner::Action guarded = [&]() -> QCoro::Task<void> {
    try {
      co_await action();
      message = ok;
    } catch (...) {
      // The given text is passed along for failureText() to use with the exception.
      message = HotelOwnerProfileService::failureText(std::current_exception(), fail);
    }
  };
  const BusyRunner::Action none;
  // A callable and not a value, because the message is only known once the guarded action has
  // ended.
  const BusyRunner::Message shown = [&] { return message; };
  co_await busy_->runThen(guarded, none, shown);
}

void HotelOwnerProfileScreen::rebuild() {
  // The old content stays untouched behind the spinner and is replaced by the rebuild that follows
  // loading.
  if (loading_) {
    stack_->setCurrentWidget(loadingPage_);
    return;
  }
  // The inputs outlive every rebuild: take them out of the old content first.
  for (QLineEdit *e : findChildren<QLineEdit *>()) {
    // The search also finds the fields of an open dialog, which is a child of the screen. They
    // lack the mark and stay where they are; without this test a rebuild would pull them out of
    // the dialog.
    if (e->parent() != this && e->property("persistent").toBool()) {
      e->hide();
      e->setParent(this);
    }
  }
  for (QLineEdit *e : {fullName_, contactPhone_, contactEmail_, currentPw_, newPw_, confirmPw_,
                       newPhone_, phoneCode_, factorCode_}) {
    // Sets the mark that the loop above looks for, and takes home any field that did not carry it
    // yet.
    e->setProperty("persistent", true);
    if (e->parent() != this) {
      e->hide();
      e->setParent(this);
    }
  }
  // These point to buttons of the old content, so the list is emptied before that content goes;
  // the card builders fill it again.
  busyButtons_.clear();
  // Later, not now: a rebuild often starts inside a click on a button of the old content.
  if (QWidget *old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(buildContent());
  stack_->setCurrentWidget(scroll_);
  // While busy the whole content ignores the mouse, including the small text buttons that are not
  // in busyButtons_. The listed buttons are disabled as well, which greys them out and stops the
  // keyboard from pressing them.
  scroll_->widget()->setAttribute(Qt::WA_TransparentForMouseEvents, busy());
  for (QPushButton *b : busyButtons_)
    b->setEnabled(!busy());
}

// Builds either the error card alone or the five cards. Fields that no card takes up stay hidden
// children of the screen and keep their text.
QWidget *HotelOwnerProfileScreen::buildContent() {
  auto *page = new QWidget;
  auto *outer = new QHBoxLayout(page);
  auto *column = new QWidget;
  column->setMaximumWidth(860);
  auto *col = new QVBoxLayout(column);
  col->setSpacing(14);
  outer->addStretch();
  // The column grows to at most 860 pixels; on a wider window the stretches on both sides share
  // the rest and centre it.
  outer->addWidget(column, 1);
  outer->addStretch();
  if (!error_.isEmpty()) {
    Card *c = card({});
    auto *err = new QLabel(error_);
    err->setObjectName(QStringLiteral("error"));
    err->setWordWrap(true);
    c->layout()->addWidget(err);
    col->addWidget(c);
  } else {
    col->addWidget(headerCard());
    col->addWidget(personalCard());
    col->addWidget(loginCard());
    col->addWidget(factorCard());
    col->addWidget(devicesCard());
  }
  col->addStretch();
  return page;
}

QWidget *HotelOwnerProfileScreen::headerCard() {
  Card *c = card({});
  auto *row = new QHBoxLayout;
  // Read from the input and not from profile_, so the card shows the name before it is saved. An
  // empty or blank name gives a question mark and the general title.
  const QString name = fullName_->text().trimmed();
  auto *avatar = new QLabel(name.isEmpty() ? QStringLiteral("؟") : name.left(1));
  avatar->setAlignment(Qt::AlignCenter);
  avatar->setFixedSize(54, 54);
  // The radius of 27 is half of the 54-pixel side, which makes the square a circle.
  avatar->setStyleSheet(HsStyle::withPalette(QStringLiteral(
      "background:$soft; color:$blue; border-radius:27px; font-weight:700; font-size:20px;")));
  row->addWidget(avatar);
  auto *col = new QVBoxLayout;
  auto *title = new QLabel(name.isEmpty() ? QStringLiteral("مالك النظام") : name);
  title->setObjectName(QStringLiteral("cardTitle"));
  col->addWidget(title);
  auto *tags = new QHBoxLayout;
  tags->addWidget(new Chip(QStringLiteral("مالك النظام"), HsC::blue));
  const QString hotel = profile_.hotel;
  if (!hotel.isEmpty()) tags->addWidget(new Chip(hotel, HsC::green));
  tags->addStretch();
  col->addLayout(tags);
  row->addLayout(col, 1);
  c->column()->addLayout(row);
  return c;
}

QWidget *HotelOwnerProfileScreen::personalCard() {
  Card *c = card(QStringLiteral("البيانات الشخصية"));
  auto *col = c->column();
  // rebuild() hid the fields explicitly, and such a widget stays hidden in its new layout, hence
  // the show() after each addWidget().
  for (QLineEdit *e : {fullName_, contactPhone_, contactEmail_}) {
    col->addWidget(e);
    e->show();
  }
  auto *save = button(QStringLiteral("حفظ البيانات"), HsC::primaryBtn());
  // Being on this list is what gets the button disabled while an action runs; a new action button
  // has to be added to it too.
  busyButtons_ << save;
  connect(save, &QPushButton::clicked, this, [this] { savePersonal(); });
  col->addLayout(actionRow({save}));
  col->addWidget(note(QStringLiteral(
      "رقم التواصل والبريد هنا للتواصل مع الإدارة والإشعارات، ولا يغيّران بيانات الدخول.")));
  return c;
}

QWidget *HotelOwnerProfileScreen::loginCard() {
  Card *c = card(QStringLiteral("بيانات الدخول"));
  auto *col = c->column();
  // Adds one line of label, value and optional control. An empty value shows a dash, and a null
  // control leaves the place empty.
  auto addRow = [&](const QString &label, const QString &value, QWidget *control) {
    auto *row = new QHBoxLayout;
    auto *l = new QLabel(label);
    l->setMinimumWidth(220);
    row->addWidget(l);
    auto *v = new QLabel(value.isEmpty() ? QStringLiteral("—") : value);
    v->setLayoutDirection(Qt::LeftToRight);
    // User names, numbers and addresses are shown letter for letter, not read as rich text.
    v->setTextFormat(Qt::PlainText);
    v->setStyleSheet(HsStyle::withPalette(QStringLiteral("font-weight:600; color:$ink;")));
    row->addWidget(v, 1);
    if (control) row->addWidget(control);
    col->addLayout(row);
  };

  auto *nameBtn = new QPushButton(username_.isEmpty() ? QStringLiteral("تعيين الاسم")
                                                      : QStringLiteral("تغيير"));
  nameBtn->setObjectName(QStringLiteral("textBtn"));
  connect(nameBtn, &QPushButton::clicked, this, [this] { editUsername(); });
  addRow(QStringLiteral("اسم المستخدم (به تدخل المنظومة)"), username_, nameBtn);

  QPushButton *phoneBtn = nullptr;
  // The button gives way to the panel while that is open.
  if (!phonePanelOpen_) {
    phoneBtn = new QPushButton(QStringLiteral("تغيير الرقم"));
    phoneBtn->setObjectName(QStringLiteral("textBtn"));
    connect(phoneBtn, &QPushButton::clicked, this, [this] {
      phonePanelOpen_ = true;
      rebuild();
    });
  }
  addRow(QStringLiteral("رقم هاتف الدخول"), profile_.loginPhone, phoneBtn);
  // The panel has two stages, told apart by codeSent_. First it holds the new number and a button
  // that sends the code; once the code is sent, the code field joins in and the same button
  // confirms it.
  if (phonePanelOpen_) {
    auto *panel = new QFrame;
    panel->setStyleSheet(
        HsStyle::withPalette(QStringLiteral("QFrame { background:$bg; border-radius:10px; }")));
    auto *pc = new QVBoxLayout(panel);
    pc->addWidget(newPhone_);
    newPhone_->show();
    if (codeSent_) {
      pc->addWidget(phoneCode_);
      phoneCode_->show();
    }
    auto *main =
        button(codeSent_ ? QStringLiteral("تأكيد الرمز") : QStringLiteral("إرسال رمز التحقق"),
               HsC::primaryBtn());
    busyButtons_ << main;
    connect(main, &QPushButton::clicked, this,
            [this] { codeSent_ ? confirmPhone() : sendPhoneCode(); });
    auto *cancel = new QPushButton(QStringLiteral("إلغاء"));
    cancel->setObjectName(QStringLiteral("textBtn"));
    // Goes back to the first stage. The typed number stays in its field and appears again when the
    // panel is next opened.
    connect(cancel, &QPushButton::clicked, this, [this] {
      phonePanelOpen_ = false;
      codeSent_ = false;
      rebuild();
    });
    pc->addLayout(actionRow({main, cancel}));
    pc->addWidget(
        note(QStringLiteral("يصل رمز برسالة إلى الرقم الجديد، ولا يُعتمد الرقم قبل إدخاله.")));
    col->addWidget(panel);
  }
  // This address has no button here, only a note on whom to ask for a change.
  addRow(QStringLiteral("البريد الإلكتروني للدخول"), profile_.loginEmail,
         note(QStringLiteral("للتغيير راسل الدعم")));

  auto *heading = new QLabel(QStringLiteral("تغيير كلمة السر"));
  heading->setObjectName(QStringLiteral("cardTitle"));
  col->addWidget(heading);
  for (QLineEdit *e : {currentPw_, newPw_, confirmPw_}) {
    col->addWidget(e);
    e->show();
  }
  auto *change = button(QStringLiteral("تغيير كلمة السر"), HsC::primaryBtn());
  busyButtons_ << change;
  connect(change, &QPushButton::clicked, this, [this] { changePassword(); });
  col->addLayout(actionRow({change}));
  return c;
}

// Shows one of three states. A started enrolment comes first, with the key and the code field;
// otherwise verified factors give the switch-off button, and none gives the button that starts
// enrolment.
QWidget *HotelOwnerProfileScreen::factorCard() {
  const bool on = !factors_.isEmpty();
  Card *c = card(QStringLiteral("الحماية بالتحقق الثنائي"),
                 new Chip(on ? QStringLiteral("مفعّل") : QStringLiteral("غير مفعّل"),
                          on ? HsC::green : HsC::red));
  auto *col = c->column();
  if (pendingFactorId_) {
    // The picture needs the URI; the key below is shown either way, so it can be typed into the
    // authenticator app by hand.
    if (!pendingUri_.isEmpty())
      col->addWidget(new QrCodeView(pendingUri_, 150), 0, Qt::AlignLeading);
    col->addWidget(note(
        QStringLiteral("١. افتح تطبيق المصادقة (Google/Microsoft Authenticator) وامسح الرمز.")));
    col->addWidget(note(QStringLiteral("٢. أو أدخل هذا المفتاح يدوياً:")));
    auto *secret = new QLabel(pendingSecret_);
    // Lets the user mark the key with the mouse and copy it.
    secret->setTextInteractionFlags(Qt::TextSelectableByMouse);
    secret->setLayoutDirection(Qt::LeftToRight);
    secret->setStyleSheet(HsStyle::withPalette(QStringLiteral("font-weight:700; color:$ink;")));
    col->addWidget(secret);
    col->addWidget(note(QStringLiteral("٣. اكتب الرمز المكوّن من 6 أرقام للتأكيد.")));
    col->addWidget(factorCode_);
    factorCode_->show();
    auto *confirm = button(QStringLiteral("تأكيد"), HsC::primaryBtn());
    busyButtons_ << confirm;
    connect(confirm, &QPushButton::clicked, this, [this] { confirmFactor(); });
    auto *cancel = new QPushButton(QStringLiteral("إلغاء"));
    cancel->setObjectName(QStringLiteral("textBtn"));
    connect(cancel, &QPushButton::clicked, this, [this] { cancelFactor(); });
    col->addLayout(actionRow({confirm, cancel}));
  } else if (on) {
    auto *row = new QHBoxLayout;
    row->addWidget(
        note(QStringLiteral(
            "التحقق الثنائي مفعّل: يُطلب رمز من تطبيق المصادقة عند تسجيل الدخول عبر الإنترنت.")),
        1);
    row->addWidget(new Chip(QStringLiteral("مفعّل"), HsC::green));
    col->addLayout(row);
    auto *off = redOutline(QStringLiteral("إيقاف التحقق الثنائي"));
    busyButtons_ << off;
    connect(off, &QPushButton::clicked, this, [this] { switchFactorOff(); });
    col->addWidget(off, 0, Qt::AlignRight);
  } else {
    col->addWidget(note(
        QStringLiteral("أضف طبقة حماية: بعد كلمة السر يُطلب رمز من تطبيق المصادقة على هاتفك.")));
    auto *start = button(QStringLiteral("تفعيل التحقق الثنائي"), HsC::primaryBtn());
    busyButtons_ << start;
    connect(start, &QPushButton::clicked, this, [this] { startFactor(); });
    col->addWidget(start, 0, Qt::AlignRight);
  }
  col->addWidget(note(QStringLiteral(
      "الدخول دون اتصال بالإنترنت لا يتأثر؛ يُطلب الرمز عند تسجيل الدخول عبر الإنترنت فقط.")));
  return c;
}

QWidget *HotelOwnerProfileScreen::devicesCard() {
  Card *c = card(QStringLiteral("الأجهزة والأماكن التي سجّلتَ منها الدخول"));
  auto *col = c->column();
  if (loginLog_.isEmpty())
    col->addWidget(
        note(QStringLiteral("لا يوجد سجل بعد. يظهر هنا كل دخول بكلمة السر من الآن فصاعداً.")));
  for (int i = 0; i < loginLog_.size(); ++i) {
    const OwnerLogin &r = loginLog_.at(i);
    QString first = r.device + QStringLiteral(" · ") + r.os;
    // The version joins device and system only when it was recorded, so no separator is left
    // hanging.
    if (!r.version.isEmpty()) first += QStringLiteral(" · ") + r.version;
    // With both parts the place reads city, then country; with one of them, just that one and no
    // comma.
    QStringList place;
    for (const QString &p : {r.city, r.country})
      if (!p.isEmpty()) place << p;
    QStringList second;
    // Times and addresses keep their own left-to-right order inside the Arabic line.
    const auto ltr = [](const QString &s) {
      // U+2066 and U+2069 open and close a left-to-right isolate. An empty text gets no marks,
      // because the loop below would otherwise take the two invisible characters for content and
      // add a stray separator.
      return s.isEmpty() ? s : QChar(0x2066) + s + QChar(0x2069);
    };
    for (const QString &s : {ltr(when(r.at)), place.join(QStringLiteral("، ")), ltr(maskIp(r.ip))})
      if (!s.isEmpty()) second << s;
    auto *row = new QHBoxLayout;
    auto *icon = new QLabel(QStringLiteral("🖥"));
    row->addWidget(icon);
    auto *lines = new QVBoxLayout;
    auto *l1 = new QLabel(first);
    l1->setStyleSheet(HsStyle::withPalette(QStringLiteral("font-weight:600; color:$ink;")));
    lines->addWidget(l1);
    lines->addWidget(note(second.join(QStringLiteral(" · "))));
    row->addLayout(lines, 1);
    // Only the first entry gets a badge, so this relies on the service delivering the newest login
    // first. A version equal to kOwnVersion reads "الأحدث", another or an empty one "آخر دخول".
    if (i == 0)
      row->addWidget(
          new Chip(r.version == kOwnVersion ? QStringLiteral("الأحدث") : QStringLiteral("آخر دخول"),
                   HsC::green),
          0, Qt::AlignTop);
    col->addLayout(row);
  }
  auto *end = redOutline(QStringLiteral("إنهاء كل الجلسات الأخرى"));
  busyButtons_ << end;
  connect(end, &QPushButton::clicked, this, [this] { endOtherSessions(); });
  col->addWidget(end, 0, Qt::AlignRight);
  col->addWidget(note(QStringLiteral(
      "المكان تقريبي (البلد والمدينة) من عنوان الإنترنت وقت الدخول، ويُحتفظ بآخر 20 دخولاً.")));
  return c;
}

// ------------------------------------------------------------------ actions

QCoro::Task<void> HotelOwnerProfileScreen::savePersonal() {
  // Copied at the click, so typing during the request does not change what is sent.
  const QString pid = pid_;
  const QString name = fullName_->text();
  const QString phone = contactPhone_->text();
  const QString email = contactEmail_->text();
  const Action action = [=]() -> QCoro::Task<void> {
    co_await HotelOwnerProfileService::savePersonal(pid, name, phone, email);
  };
  co_await run(action, "حُفظت البيانات", "تعذّر تنفيذ العملية");
}

// The new password and its repetition go to the service together with the current one; nothing is
// compared here. The fields are cleared inside the action, after the service call, so an exception
// skips that step and leaves them filled for another try.
QCoro::Task<void> HotelOwnerProfileScreen::changePassword() {
  QPointer<HotelOwnerProfileScreen> self = this;
  const OwnerProfile profile = profile_;
  const QString current = currentPw_->text();
  const QString next = newPw_->text();
  const QString confirm = confirmPw_->text();
  const Action action = [=]() -> QCoro::Task<void> {
    co_await HotelOwnerProfileService::changePassword(profile, current, next, confirm);
    if (self)
      for (QLineEdit *e : {self->currentPw_, self->newPw_, self->confirmPw_})
        e->clear();
  };
  co_await run(action, "تم تغيير كلمة السر", "تعذّر تغيير كلمة السر");
}

// codeSent_ is set only when the service returns without an exception. It moves the phone panel to
// its second stage at the next rebuild; after a failure the panel stays at the first.
QCoro::Task<void> HotelOwnerProfileScreen::sendPhoneCode() {
  QPointer<HotelOwnerProfileScreen> self = this;
  const QString typed = newPhone_->text();
  const Action action = [=]() -> QCoro::Task<void> {
    co_await HotelOwnerProfileService::sendPhoneCode(typed);
    if (self) self->codeSent_ = true;
  };
  co_await run(action, "أُرسل رمز التحقق إلى الرقم الجديد",
               "تعذّر إرسال الرمز، تحقق من الرقم أو الاتصال");
}

QCoro::Task<void> HotelOwnerProfileScreen::confirmPhone() {
  QPointer<HotelOwnerProfileScreen> self = this;
  // Both texts are read at the click, so the number confirmed is the one standing in the field
  // now.
  const QString typed = newPhone_->text();
  const QString code = phoneCode_->text();
  bool done = false;
  const Action action = [=, &done]() -> QCoro::Task<void> {
    co_await HotelOwnerProfileService::confirmPhone(typed, code);
    done = true;
  };
  co_await run(action, "تم تغيير رقم هاتف الدخول", "الرمز غير صحيح أو انتهت صلاحيته");
  // After a refused code the panel stays open with both fields filled, ready for another attempt.
  if (!self || !done) co_return;
  phonePanelOpen_ = false;
  codeSent_ = false;
  newPhone_->clear();
  phoneCode_->clear();
  // Fetches the profile again so that the login row shows the number now stored.
  co_await load();
}

// Keeps the id, URI and key of the new enrolment in the pending fields, whose presence switches
// factorCard() to its confirmation steps. The code field is emptied so that no code from an
// earlier attempt is left in it.
QCoro::Task<void> HotelOwnerProfileScreen::startFactor() {
  QPointer<HotelOwnerProfileScreen> self = this;
  const Action action = [=]() -> QCoro::Task<void> {
    const OwnerFactorEnrollment e = co_await HotelOwnerProfileService::startFactor();
    if (!self) co_return;
    self->pendingFactorId_ = e.id;
    self->pendingUri_ = e.uri;
    self->pendingSecret_ = e.secret;
    self->factorCode_->clear();
  };
  co_await run(action, nullptr, "تعذّر بدء التفعيل (قد تكون الخدمة غير مفعّلة في الخادم)");
}

QCoro::Task<void> HotelOwnerProfileScreen::confirmFactor() {
  if (!pendingFactorId_) co_return;
  QPointer<HotelOwnerProfileScreen> self = this;
  // Copied, because cancelFactor() may reset the member while the request is under way.
  const QString id = *pendingFactorId_;
  const QString code = factorCode_->text().trimmed();
  bool done = false;
  const Action action = [=, &done]() -> QCoro::Task<void> {
    co_await HotelOwnerProfileService::confirmFactor(id, code);
    done = true;
  };
  co_await run(action, "فُعّل التحقق الثنائي", "الرمز غير صحيح، حاول مرة أخرى");
  if (!self || !done) co_return;
  // The pending state goes before load(), since factorCard() gives it precedence and would keep
  // showing the enrolment steps over the enabled state.
  pendingFactorId_.reset();
  pendingUri_.clear();
  pendingSecret_.clear();
  factorCode_->clear();
  co_await load();
}

QCoro::Task<void> HotelOwnerProfileScreen::cancelFactor() {
  // Taken before the reset below, as the service still needs it. The card returns to its normal
  // state at once and the service is told afterwards; no member is used after that wait, so no
  // QPointer is needed.
  const std::optional<QString> id = pendingFactorId_;
  pendingFactorId_.reset();
  pendingUri_.clear();
  pendingSecret_.clear();
  rebuild();
  if (!id) co_return;
  co_await HotelOwnerProfileService::cancelFactor(*id);
}

// Asks for a current code in a dialog, then removes the first factor in the list. Without a factor
// there is nothing to switch off and no dialog opens.
QCoro::Task<void> HotelOwnerProfileScreen::switchFactorOff() {
  if (factors_.isEmpty()) co_return;
  QPointer<HotelOwnerProfileScreen> self = this;
  auto *dlg = new QDialog(this);
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setLayoutDirection(Qt::RightToLeft);
  dlg->setWindowTitle(QStringLiteral("إيقاف التحقق الثنائي"));
  auto *col = new QVBoxLayout(dlg);
  auto *title = new QLabel(QStringLiteral("إيقاف التحقق الثنائي"));
  title->setObjectName(QStringLiteral("cardTitle"));
  col->addWidget(title);
  col->addWidget(note(QStringLiteral("أدخل الرمز الحالي من تطبيق المصادقة لتأكيد الإيقاف.")));
  auto *code = new QLineEdit;
  code->setLayoutDirection(Qt::LeftToRight);
  code->setPlaceholderText(QStringLiteral("000000"));
  code->setMaxLength(6);
  // Accepts digits only. The lower bound of 0 lets the field be empty or half filled while typing;
  // the full length is tested after the dialog closes.
  code->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), code));
  col->addWidget(code);
  auto *off = button(QStringLiteral("إيقاف"), HsC::primaryBtn());
  auto *cancel = new QPushButton(QStringLiteral("إلغاء"));
  cancel->setObjectName(QStringLiteral("textBtn"));
  col->addLayout(actionRow({cancel, off}, RowAlign::End));
  QString typed;
  connect(off, &QPushButton::clicked, dlg, [dlg, code, &typed] {
    // Copied before accept(), because the dialog deletes itself on closing and takes the field
    // along.
    typed = code->text().trimmed();
    dlg->accept();
  });
  connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
  code->setFocus();
  co_await Dialogs::await(dlg);
  // Cancelling leaves the text empty, so this one test covers both a cancelled dialog and a code
  // of fewer than 6 digits.
  if (!self || typed.size() != 6) co_return;
  const QString id = factors_.first();
  bool done = false;
  const Action action = [=, &done]() -> QCoro::Task<void> {
    co_await HotelOwnerProfileService::switchFactorOff(id, typed);
    done = true;
  };
  co_await run(action, "أُوقف التحقق الثنائي", "الرمز غير صحيح");
  // Loaded anew only after a success, so the card shows the factors that remain; a wrong code
  // leaves the page as it is.
  if (self && done) co_await load();
}

QCoro::Task<void> HotelOwnerProfileScreen::endOtherSessions() {
  // Captures nothing and changes no field of the screen, so neither a QPointer nor a reload is
  // needed.
  const Action action = []() -> QCoro::Task<void> {
    co_await HotelOwnerProfileService::endOtherSessions();
  };
  co_await run(action, "أُنهيت الجلسات الأخرى على الإنترنت", "تعذّر إنهاء الجلسات");
}

// Differs from the other actions in that it bypasses run(): saveUsername() returns a failure text,
// with an empty one meaning success, and the text belongs under the field in the dialog, not in a
// passing message.
QCoro::Task<void> HotelOwnerProfileScreen::editUsername() {
  QPointer<HotelOwnerProfileScreen> self = this;
  auto *dlg = new QDialog(this);
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setLayoutDirection(Qt::RightToLeft);
  dlg->setWindowTitle(QStringLiteral("اسم المستخدم"));
  dlg->setFixedWidth(380);
  auto *col = new QVBoxLayout(dlg);
  auto *title = new QLabel(QStringLiteral("اسم المستخدم"));
  title->setObjectName(QStringLiteral("cardTitle"));
  col->addWidget(title);
  col->addWidget(note(QStringLiteral(
      "به تدخل المنظومة مع كلمة المرور. حروف إنجليزية وأرقام و . _ - (من 3 إلى 20).")));
  auto *name = input(QStringLiteral("اسم المستخدم"), true);
  // Starts from the present name, so a small correction needs no retyping.
  name->setText(username_);
  col->addWidget(name);
  auto *err = new QLabel;
  err->setObjectName(QStringLiteral("error"));
  err->setWordWrap(true);
  err->hide();
  col->addWidget(err);
  auto *save = button(QStringLiteral("حفظ"), HsC::primaryBtn());
  auto *cancel = new QPushButton(QStringLiteral("إلغاء"));
  cancel->setObjectName(QStringLiteral("textBtn"));
  col->addLayout(actionRow({cancel, save}, RowAlign::End));
  connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
  const QString pid = pid_;
  QPointer<QDialog> guard = dlg;
  connect(save, &QPushButton::clicked, dlg, [=] {
    auto body = [=]() -> QCoro::Task<void> {
      const QString typed = name->text().trimmed();
      save->setEnabled(false);
      err->hide();
      const QString failure = co_await HotelOwnerProfileService::saveUsername(pid, typed);
      if (failure.isEmpty()) {
        if (self) self->username_ = typed;
        if (guard) guard->accept();
        if (self) {
          hs::toast(self, QStringLiteral("حُفظ اسم المستخدم"));
          self->rebuild();
        }
        co_return;
      }
      if (!guard) co_return;
      save->setEnabled(true);
      err->setText(failure);
      err->show();
    };
    body();
  });
  name->setFocus();
  co_await Dialogs::await(dlg);
}
