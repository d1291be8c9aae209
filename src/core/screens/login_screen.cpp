/*
 * Signs a user in through a name view, then either a password view or a PIN view, with a further
 * view for replacing a short PIN. The handlers change the state (view_, pin_, error_, status_,
 * busy_, online_) and call rebuild(), which throws the card's body away and builds it again from
 * that state. A successful sign-in ends in enter(), which makes sure of local data, starts the
 * synchroniser and replaces this page with a HomeShell. busy_ keeps a second action out while a
 * lookup or sign-in waits, and a QPointer tells after a wait whether the page still exists.
 */
#include "core/screens/login_screen.h"

#include "core/navigator.h"
#include "core/screens/entry_hooks.h"
#include "core/screens/home_shell.h"
#include "core/screens/sync_link.h"
#include "core/ui/card.h"
#include "core/ui/hs_style.h"
#include "offline/desktop_auth.h"
#include "offline/login_service.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

using HsStyle::Button;

namespace {
const QString kCheckingNet = QStringLiteral("جارٍ الفحص…");
const QString kOnlineNet = QStringLiteral("متصل بالإنترنت");
const QString kOfflineNet = QStringLiteral("يعمل بدون إنترنت");
const QString kFirstRunOffline =
    QStringLiteral("لا يوجد إنترنت الآن. أول دخول على هذا الجهاز يحتاج اتصالاً.");
const QString kLockedCard =
    QStringLiteral("بطاقتك مقفلة بعد 3 محاولات خاطئة. راجع المدير ليفتحها.");
const QString kWait = QStringLiteral("الرجاء الانتظار…");

QString css(const QString &fmt, const QColor &c) {
  return fmt.arg(c.name());
}

QLabel *centred(const QString &text, const QString &style, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  HsStyle::sheet(l, style);
  return l;
}

void styleField(QLineEdit *f) {
  HsStyle::sheet(f,
                 QStringLiteral("QLineEdit{background:white;border:1px solid %1;border-radius:10px;"
                                "padding:0 12px;font-size:12pt;}"
                                "QLineEdit:focus{border:2px solid %2;}")
                     .arg(HsC::line.name(), HsC::blue.name()));
}

// Makes an entry field that belongs to the screen and starts hidden. It is created once; a view's
// builder moves it into the body and shows it, and rebuild() takes it back.
QLineEdit *field(QWidget *parent, const QString &name) {
  auto *f = new QLineEdit(parent);
  f->setObjectName(name);
  f->setMinimumHeight(44);
  styleField(f);
  f->hide();
  return f;
}

// Small line icons of the fields, drawn in the muted ink.
QIcon fieldIcon(bool person) {
  QPixmap pm(QSize(20, 20) * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(HsC::muted, 1.6));
  p.setBrush(Qt::NoBrush);
  if (person) {
    p.drawEllipse(QRectF(6.5, 3, 7, 7));
    p.drawArc(QRectF(3.5, 11.5, 13, 11), 0, 180 * 16);
  } else {
    QPainterPath eye;
    eye.moveTo(2, 10);
    eye.quadTo(10, 2, 18, 10);
    eye.quadTo(10, 18, 2, 10);
    p.drawPath(eye);
    p.drawEllipse(QRectF(7.5, 7.5, 5, 5));
  }
  return QIcon(pm);
}

QLabel *caption(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  HsStyle::sheet(l, css(QStringLiteral("color:%1;font-weight:600;"), HsC::muted));
  return l;
}

// The display name of the PIN view: the name, or the login without one.
QString displayName(const LocalUser &u) {
  return u.name.isEmpty() ? u.login : u.name;
}

// Takes the first whole code point of the trimmed name, not the first QChar, so a character stored
// as a surrogate pair is not cut in half. A blank name gives a question mark.
QString avatarLetter(const LocalUser &u) {
  const QString n = displayName(u).trimmed();
  if (n.isEmpty()) return QStringLiteral("؟");
  const uint cp = n.toUcs4().first();
  return QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1);
}

// True for exactly one character from 0 to 9, so an empty string, "12" or the key names "c" and
// "b" are refused.
bool isAsciiDigit(const QString &k) {
  return k.size() == 1 && k[0] >= u'0' && k[0] <= u'9';
}
} // namespace

LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("loginScreen"));
  setLayoutDirection(Qt::RightToLeft);
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, HsC::bg);
  setPalette(pal);

  // Taken when the page is made; rebuild() uses this answer and does not ask again.
  firstRun_ = DesktopAuth::users().isEmpty();

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->viewport()->setAutoFillBackground(false);
  HsStyle::sheet(scroll, QStringLiteral("QScrollArea{background:transparent;}"));
  outer->addWidget(scroll);
  auto *page = new QWidget;
  page->setAutoFillBackground(false);
  auto *pageCol = new QVBoxLayout(page);
  pageCol->setContentsMargins(24, 16, 24, 16);
  pageCol->addStretch(1);
  auto *centreRow = new QHBoxLayout;
  centreRow->addStretch(1);
  auto *card = new Card(page, 18, QMargins(30, 24, 30, 26), -1);
  card->setFixedWidth(420);
  card_ = card;
  cardCol_ = card->column();
  centreRow->addWidget(card_);
  centreRow->addStretch(1);
  pageCol->addLayout(centreRow);
  pageCol->addStretch(1);
  scroll->setWidget(page);

  userField_ = field(this, QStringLiteral("userField"));
  userField_->setLayoutDirection(Qt::LeftToRight);
  userField_->setPlaceholderText(QStringLiteral("اسم المستخدم"));
  userField_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  userField_->addAction(fieldIcon(true), QLineEdit::LeadingPosition);
  connect(userField_, &QLineEdit::returnPressed, this, [this] { userNext(); });

  passwordField_ = field(this, QStringLiteral("passwordField"));
  passwordField_->setEchoMode(QLineEdit::Password);
  passwordField_->setPlaceholderText(QStringLiteral("كلمة المرور"));
  auto *eye = passwordField_->addAction(fieldIcon(false), QLineEdit::TrailingPosition);
  eye->setObjectName(QStringLiteral("showPassword"));
  connect(eye, &QAction::triggered, this, [this] {
    showPassword_ = !showPassword_;
    passwordField_->setEchoMode(showPassword_ ? QLineEdit::Normal : QLineEdit::Password);
  });
  connect(passwordField_, &QLineEdit::returnPressed, this, [this] { adminLogin(); });

  codeField_ = field(this, QStringLiteral("codeField"));
  codeField_->setLayoutDirection(Qt::LeftToRight);
  codeField_->setMaxLength(6);
  codeField_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), codeField_));
  codeField_->setPlaceholderText(QStringLiteral("رمز التحقق الثنائي (6 أرقام)"));
  connect(codeField_, &QLineEdit::returnPressed, this, [this] { adminLogin(); });

  // The hook may be unset or may return null. The mark becomes a child of the screen and not of
  // the card, so rebuild() leaves it alone. setParent() hides a widget, hence the show().
  if (entryHooks().brandMark) {
    brandMark_ = entryHooks().brandMark();
    if (brandMark_) {
      brandMark_->setParent(this);
      brandMark_->show();
    }
  }

  // The fields outlive the body and so keep their old style sheet; they are styled again by hand,
  // while the widgets in the body get their styles by being built anew.
  HsStyle::onTextScale(this, [this] {
    for (QLineEdit *f : {userField_, passwordField_, codeField_})
      styleField(f);
    rebuild();
  });

  probe_ = new QTimer(this);
  probe_->setInterval(kProbeMs);
  connect(probe_, &QTimer::timeout, this, [this] { checkNet(); });
  rebuild();
  checkNet();
  probe_->start();
}

LoginScreen::~LoginScreen() = default;

// Searches the present body by exact text. isHidden() asks about the button itself, so one is also
// found while the window is not on screen. Gives null without a body or a match.
QPushButton *LoginScreen::button(const QString &text) const {
  if (!body_) return nullptr;
  for (QPushButton *b : body_->findChildren<QPushButton *>())
    if (b->text() == text && !b->isHidden()) return b;
  return nullptr;
}

QString LoginScreen::chipText() const {
  return chip_ ? chip_->text() : QString();
}

// Replaces the body of the card with one built from the present state. Pointers to widgets of the
// old body are stale afterwards; the three entry fields are not, and they keep their text.
void LoginScreen::rebuild() {
  // Noted first, because hiding a field takes its focus away.
  QWidget *focused = QApplication::focusWidget();
  // The fields go back to the screen before the old body is deleted, since a parent deletes its
  // children and the typed text would go with them.
  for (QLineEdit *f : {userField_, passwordField_, codeField_}) {
    f->hide();
    f->setParent(this);
  }
  if (body_) {
    // Detached at once so that only the new body is found among the children;
    // deleted later because the old one may be delivering the click that got here.
    body_->hide();
    body_->setParent(nullptr);
    body_->deleteLater();
  }
  body_ = new QWidget(card_);
  body_->setObjectName(QStringLiteral("loginBody"));
  auto *col = new QVBoxLayout(body_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);

  // Network chip.
  auto *chipRow = new QHBoxLayout;
  chip_ = new QLabel(body_);
  chip_->setObjectName(QStringLiteral("netChip"));
  QColor fg = HsC::muted, bgc = QColor(0xEE, 0xF1, 0xF6);
  QString chipText = kCheckingNet;
  if (online_ == true) fg = HsC::green, bgc = HsC::tagBg(HsC::green), chipText = kOnlineNet;
  if (online_ == false)
    fg = HsC::tagFg(HsC::amber), bgc = HsC::tagBg(HsC::amber), chipText = kOfflineNet;
  chip_->setText(QStringLiteral("● ") + chipText);
  HsStyle::sheet(
      chip_,
      QStringLiteral("color:%1;background:%2;border-radius:11px;padding:3px 12px;font-weight:600;")
          .arg(fg.name(), bgc.name()));
  chipRow->addStretch(1);
  chipRow->addWidget(chip_);
  chipRow->addStretch(1);
  col->addLayout(chipRow);
  col->addWidget(centred(QStringLiteral("منظومة زنتافو"),
                         css(QStringLiteral("color:%1;font-size:13pt;font-weight:800;"), HsC::navy),
                         body_));

  switch (view_) {
  case View::User:
    buildUserView(col);
    break;
  case View::Admin:
    buildAdminView(col);
    break;
  case View::Pin:
  case View::Change:
    buildPinView(col);
    break;
  }
  cardCol_->addWidget(body_);
  body_->show();

  // Gives focus back to the field that had it, if the new view shows it. In the PIN views the
  // screen itself takes focus, so that keyPressEvent() receives the digits.
  if (focused && (focused == userField_ || focused == passwordField_ || focused == codeField_) &&
      focused->isVisible())
    focused->setFocus();
  else if (view_ == View::Pin || view_ == View::Change)
    setFocus();
}

void LoginScreen::buildUserView(QVBoxLayout *col) {
  col->addWidget(centred(QStringLiteral("تسجيل الدخول"),
                         css(QStringLiteral("color:%1;font-size:17pt;font-weight:800;"), HsC::ink),
                         body_));
  col->addWidget(
      centred(firstRun_ ? QStringLiteral("أول تشغيل على هذا الجهاز: أدخل بياناتك (يحتاج إنترنت)")
                        : QStringLiteral("أدخل اسم المستخدم ثم اضغط Enter"),
              css(QStringLiteral("color:%1;"), HsC::muted), body_));
  if (error_) col->addWidget(note(*error_, NoteTone::Error));
  if (firstRun_ && online_ == false) col->addWidget(note(kFirstRunOffline, NoteTone::Warn));
  col->addWidget(caption(QStringLiteral("اسم المستخدم"), body_));
  userField_->setParent(body_);
  userField_->show();
  col->addWidget(userField_);
  auto *next = HsStyle::button(QStringLiteral("متابعة"), Button::Primary, body_);
  next->setMinimumHeight(44);
  next->setEnabled(!busy_);
  connect(next, &QPushButton::clicked, this, [this] { userNext(); });
  col->addWidget(next);
  if (!QApplication::focusWidget() || QApplication::focusWidget() == this) userField_->setFocus();
}

void LoginScreen::buildAdminView(QVBoxLayout *col) {
  auto *backBtn = HsStyle::button(QStringLiteral("‹ تغيير اسم المستخدم"), Button::Text, body_);
  backBtn->setEnabled(!busy_);
  connect(backBtn, &QPushButton::clicked, this, &LoginScreen::back);
  auto *backRow = new QHBoxLayout;
  backRow->addWidget(backBtn);
  backRow->addStretch(1);
  col->addLayout(backRow);

  auto *emblem = centred(QStringLiteral("🔑"), {}, body_);
  emblem->setFixedSize(56, 56);
  HsStyle::sheet(
      emblem, css(QStringLiteral("background:%1;border-radius:28px;font-size:20pt;"), HsC::soft));
  auto *emblemRow = new QHBoxLayout;
  emblemRow->addStretch(1);
  emblemRow->addWidget(emblem);
  emblemRow->addStretch(1);
  col->addLayout(emblemRow);
  col->addWidget(centred(loginName_,
                         css(QStringLiteral("color:%1;font-size:16pt;font-weight:800;"), HsC::ink),
                         body_));
  col->addWidget(centred(QStringLiteral("أدخل كلمة المرور"),
                         css(QStringLiteral("color:%1;"), HsC::muted), body_));
  if (error_) col->addWidget(note(*error_, NoteTone::Error));
  col->addWidget(
      note(QStringLiteral("إن كنت موظفاً فاكتب رمزك المكوّن من 6 أرقام في حقل كلمة المرور."),
           NoteTone::Warn));
  if (online_ == false)
    col->addWidget(
        note(firstRun_ ? kFirstRunOffline
                       : QStringLiteral("بدون إنترنت: يتحقق الجهاز من كلمة المرور محلياً، ويعمل هذا "
                                        "فقط إن سبق أن دخلت عليه بالإنترنت مرة."),
             NoteTone::Warn));
  col->addWidget(caption(QStringLiteral("كلمة المرور"), body_));
  passwordField_->setParent(body_);
  passwordField_->show();
  col->addWidget(passwordField_);
  // Set by adminLogin() once a sign-in has answered "mfa_required"; until then codeField_ stays
  // hidden under the screen.
  if (mfa_) {
    col->addWidget(caption(QStringLiteral("رمز التحقق الثنائي (6 أرقام)"), body_));
    codeField_->setParent(body_);
    codeField_->show();
    col->addWidget(codeField_);
  }
  if (!status_.isEmpty())
    col->addWidget(centred(status_, css(QStringLiteral("color:%1;"), HsC::muted), body_));
  auto *login = HsStyle::button(busy_ ? kWait : QStringLiteral("دخول"), Button::Primary, body_);
  login->setObjectName(QStringLiteral("loginButton"));
  login->setMinimumHeight(44);
  login->setEnabled(!busy_);
  connect(login, &QPushButton::clicked, this, [this] { adminLogin(); });
  col->addWidget(login);
  if (entryHooks().passwordReset) {
    auto *forgot = HsStyle::button(QStringLiteral("نسيت كلمة المرور؟"), Button::Text, body_);
    forgot->setEnabled(!busy_);
    connect(forgot, &QPushButton::clicked, this, [this] { forgotPassword(); });
    col->addWidget(forgot, 0, Qt::AlignHCenter);
  }
  // U+2066 and U+2069 isolate the telephone number as left-to-right text, so its sign and digits
  // keep their order inside the Arabic sentence.
  col->addWidget(centred(QStringLiteral("إن لم يصلك الرمز تواصل مع الدعم الفني ") + QChar(0x2066) +
                             entryHooks().supportPhone + QChar(0x2069) + QStringLiteral("."),
                         css(QStringLiteral("color:%1;font-size:8.5pt;"), HsC::muted), body_));
}

// Serves both View::Pin and View::Change. They share avatar, role, dots and keypad; the back
// button, the login button and the forgotten-PIN line belong to View::Pin alone. A locked card
// ends the method early, without a keypad.
void LoginScreen::buildPinView(QVBoxLayout *col) {
  const LocalUser user = selected_.value_or(LocalUser{});
  auto addBack = [&](bool enabled) {
    auto *b = HsStyle::button(QStringLiteral("‹ رجوع"), Button::Text, body_);
    // Neither this button nor the keypad takes focus, so typed digits keep reaching the screen's
    // keyPressEvent().
    b->setFocusPolicy(Qt::NoFocus);
    b->setEnabled(enabled);
    connect(b, &QPushButton::clicked, this, &LoginScreen::back);
    auto *row = new QHBoxLayout;
    row->addWidget(b);
    row->addStretch(1);
    col->addLayout(row);
  };
  auto addIdentity = [&] {
    auto *avatar = centred(avatarLetter(user), {}, body_);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setFixedSize(64, 64);
    HsStyle::sheet(avatar,
                   QStringLiteral("background:%1;color:white;border-radius:32px;font-size:20pt;"
                                  "font-weight:800;")
                       .arg(HsC::blue.name()));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(avatar);
    row->addStretch(1);
    col->addLayout(row);
    auto *name =
        centred(displayName(user),
                css(QStringLiteral("color:%1;font-size:15pt;font-weight:800;"), HsC::ink), body_);
    name->setObjectName(QStringLiteral("displayName"));
    col->addWidget(name);
  };

  // Asked again at every rebuild, so a lock lifted through syncLocks() in checkNet() brings the
  // keypad back without leaving the page.
  if (view_ == View::Pin && DesktopAuth::isLocked(user.uid)) {
    addBack(true);
    addIdentity();
    col->addWidget(note(kLockedCard, NoteTone::Error));
    col->addWidget(centred(QStringLiteral("يفتحها المدير من جهازه، أو من هذا الجهاز بدخوله كمدير."),
                           css(QStringLiteral("color:%1;"), HsC::muted), body_));
    return;
  }
  if (view_ == View::Pin) addBack(!busy_);
  addIdentity();
  auto *tag = centred(
      entry::roleLabel(user.role),
      QStringLiteral("color:%1;background:%2;border-radius:9px;padding:2px 12px;font-weight:600;")
          .arg(HsC::blue.name(), HsC::soft.name()),
      body_);
  tag->setObjectName(QStringLiteral("roleTag"));
  auto *tagRow = new QHBoxLayout;
  tagRow->addStretch(1);
  tagRow->addWidget(tag);
  tagRow->addStretch(1);
  col->addLayout(tagRow);
  QString prompt = QStringLiteral("أدخل رمزك");
  if (view_ == View::Change)
    prompt = changeStep_ == 0
                 ? QStringLiteral("رمزك أقصر من 6 أرقام. اختر رمزاً جديداً من 6 أرقام للمتابعة")
                 : QStringLiteral("أعد كتابة الرمز الجديد للتأكيد");
  auto *promptLabel =
      centred(prompt, css(QStringLiteral("color:%1;font-weight:600;"), HsC::ink), body_);
  promptLabel->setObjectName(QStringLiteral("prompt"));
  col->addWidget(promptLabel);

  auto *dots = new QWidget(body_);
  dots->setObjectName(QStringLiteral("pinDots"));
  dots->setLayoutDirection(Qt::LeftToRight);
  auto *dotsRow = new QHBoxLayout(dots);
  dotsRow->setSpacing(10);
  dotsRow->addStretch(1);
  for (int i = 0; i < 6; ++i) {
    auto *d = new QLabel(dots);
    d->setFixedSize(14, 14);
    // With pin_ at 4 digits, dots 0 to 3 are filled and 4 and 5 stay empty.
    const bool filled = i < pin_.size();
    d->setProperty("filled", filled);
    HsStyle::sheet(
        d, filled ? css(QStringLiteral("background:%1;border-radius:7px;"), HsC::blue)
                  : css(QStringLiteral("background:white;border:2px solid %1;border-radius:7px;"),
                        HsC::line));
    dotsRow->addWidget(d);
  }
  dotsRow->addStretch(1);
  col->addWidget(dots);
  if (error_) col->addWidget(note(*error_, NoteTone::Error));
  if (!status_.isEmpty())
    col->addWidget(centred(status_, css(QStringLiteral("color:%1;"), HsC::muted), body_));

  // The keypad reads 1-2-3 from the left like a telephone, whatever the page direction.
  auto *pad = new QWidget(body_);
  pad->setObjectName(QStringLiteral("keypad"));
  pad->setLayoutDirection(Qt::LeftToRight);
  auto *grid = new QGridLayout(pad);
  grid->setSpacing(10);
  // Laid out three to a row: index 9 ("c", clear) goes to row 3, column 0, index 10 ("0") to
  // column 1 and index 11 ("b", delete the last digit) to column 2. The same letters are what
  // key() understands.
  const QStringList keys = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                            QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                            QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                            QStringLiteral("c"), QStringLiteral("0"), QStringLiteral("b")};
  for (int i = 0; i < keys.size(); ++i) {
    const QString k = keys[i];
    const QString text = k == u"c" ? QStringLiteral("مسح") : k == u"b" ? QStringLiteral("⌫") : k;
    auto *b = new QPushButton(text, pad);
    b->setObjectName(QStringLiteral("key_") + k);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumSize(84, 46);
    b->setEnabled(!busy_);
    b->setCursor(Qt::PointingHandCursor);
    HsStyle::sheet(
        b,
        QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:12px;"
                       "font-size:%4pt;font-weight:700;}"
                       "QPushButton:pressed{background:%3;}QPushButton:disabled{color:%5;}")
            .arg(HsC::soft.name(), HsC::ink.name(), HsC::line.name(),
                 k.size() == 1 && k[0].isDigit() ? QStringLiteral("16") : QStringLiteral("11"),
                 HsC::muted.name()));
    connect(b, &QPushButton::clicked, this, [this, k] { key(k); });
    grid->addWidget(b, i / 3, i % 3);
  }
  auto *padRow = new QHBoxLayout;
  padRow->addStretch(1);
  padRow->addWidget(pad);
  padRow->addStretch(1);
  col->addLayout(padRow);

  if (view_ == View::Pin) {
    auto *login = HsStyle::button(busy_ ? kWait : QStringLiteral("دخول"), Button::Primary, body_);
    login->setObjectName(QStringLiteral("loginButton"));
    login->setFocusPolicy(Qt::NoFocus);
    login->setMinimumHeight(44);
    // Four digits are enough, because a PIN shorter than six can still be verified before it is
    // replaced. Six digits need no press: key() starts the sign-in by itself.
    login->setEnabled(!busy_ && pin_.size() >= 4);
    connect(login, &QPushButton::clicked, this, [this] { pinLogin(); });
    col->addWidget(login);
    col->addWidget(centred(QStringLiteral("نسيت رمزك؟ اطلب من المدير إعادة تعيينه."),
                           css(QStringLiteral("color:%1;font-size:9pt;"), HsC::muted), body_));
  }
}

void LoginScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeBrandMark();
}

// Measured from the bottom, so it must run after each resize: in a page 600 high, a mark 40 high
// goes to y = 600 - 40 - 12 = 548. raise() keeps it above the scroll area.
void LoginScreen::placeBrandMark() {
  if (!brandMark_) return;
  brandMark_->adjustSize();
  brandMark_->move(16, height() - brandMark_->height() - 12); // bottom-left corner
  brandMark_->raise();
}

// Probes the backend and redraws when the answer differs from the last one. When online it also
// awaits the card locks and redraws regardless, because buildPinView() reads the lock state while
// building. It does not look at busy_, so it may run beside a sign-in.
QCoro::Task<void> LoginScreen::checkNet() {
  QPointer<LoginScreen> self = this;
  const bool on = co_await LoginService::backendReachable();
  if (!self) co_return;
  if (online_ != on) {
    online_ = on;
    rebuild();
  }
  if (!on) co_return;
  co_await DesktopAuth::syncLocks(); // a card lock may have been lifted
  if (self) self->rebuild();
}

// Chooses the next view from two sources: whether this device knows the name, and what the backend
// says about it. A known user gets the PIN view unless the backend says "password"; an unknown
// name gets the password view unless it says "pin". So with no network a known user goes to the
// PIN view and an unknown one to the password view.
QCoro::Task<void> LoginScreen::userNext() {
  if (busy_) co_return;
  QPointer<LoginScreen> self = this;
  const QString name = userField_->text().trimmed();
  if (name.isEmpty()) {
    error_ = QStringLiteral("اكتب اسم المستخدم.");
    rebuild();
    co_return;
  }
  const std::optional<LocalUser> local = DesktopAuth::byUsername(name);
  std::optional<QString> kind; // undecided
  // Skipped only when the network is known to be down; while the first probe is still out, the
  // question is asked too.
  if (online_ != false) {
    busy_ = true;
    rebuild();
    kind = co_await LoginService::loginKind(name);
    if (!self) co_return;
    busy_ = false;
  }
  if (!local) {
    if (kind.value_or(QString()) == u"pin") {
      // This device has no record to check the PIN against, so the name is kept for pinLogin() to
      // sign in through adminLogin(). The placeholder gives the PIN view a name to show.
      pendingPinLogin_ = name;
      LocalUser placeholder;
      placeholder.name = name;
      placeholder.login = name;
      placeholder.admin = false;
      goPin(placeholder);
    } else {
      goAdmin(name);
    }
  } else if (kind.value_or(QString()) == u"password") {
    goAdmin(name);
  } else {
    goPin(*local);
  }
}

void LoginScreen::goAdmin(const QString &name) {
  loginName_ = name;
  error_.reset();
  status_.clear();
  passwordField_->clear();
  codeField_->clear();
  mfa_ = false;
  view_ = View::Admin;
  rebuild();
  passwordField_->setFocus();
}

// pendingPinLogin_ is left as it is: userNext() may have set it just before, and it decides how
// pinLogin() checks the PIN.
void LoginScreen::goPin(const LocalUser &user) {
  selected_ = user;
  pin_.clear();
  error_.reset();
  view_ = View::Pin;
  rebuild();
  setFocus();
}

// Returns to the name view and wipes what was typed. Dropping pendingPinLogin_ matters most: if it
// stayed, the PIN of a next user known on this device would be sent to adminLogin() under the
// earlier name.
void LoginScreen::back() {
  pendingPinLogin_.reset();
  view_ = View::User;
  pin_.clear();
  userField_->clear();
  error_.reset();
  status_.clear();
  passwordField_->clear();
  codeField_->clear();
  mfa_ = false;
  loginName_.clear();
  rebuild();
  userField_->setFocus();
}

QCoro::Task<void> LoginScreen::forgotPassword() {
  QPointer<LoginScreen> self = this;
  // The hook is called without a test, because buildAdminView() makes the button for this only
  // when the hook is set.
  const bool changed = co_await entryHooks().passwordReset(this, loginName_);
  if (!self || !changed) co_return;
  error_.reset();
  rebuild();
}

// Signs in with name and password, plus the six-digit code once mfa_ is set. The first attempt
// goes without a code; the answer "mfa_required" sets mfa_, which brings up the code field, and
// the next attempt sends its text. The typed password survives in between, because rebuild() keeps
// the fields.
QCoro::Task<void> LoginScreen::adminLogin() {
  if (busy_) co_return;
  QPointer<LoginScreen> self = this;
  const QString login = loginName_.trimmed();
  const QString password = passwordField_->text();
  if (login.isEmpty() || password.isEmpty()) {
    error_ = QStringLiteral("أدخل كلمة المرور.");
    rebuild();
    co_return;
  }
  busy_ = true;
  error_.reset();
  status_ = QStringLiteral("جارٍ تسجيل الدخول…");
  std::optional<QString> totp;
  if (mfa_) {
    const QString code = codeField_->text().trimmed();
    if (code.size() != 6) {
      // busy_ and status_ were set above, so this early way out must undo them or the form would
      // stay disabled.
      busy_ = false;
      status_.clear();
      error_ = QStringLiteral("اكتب رمز التحقق المكوّن من 6 أرقام.");
      rebuild();
      co_return;
    }
    totp = code;
  }
  rebuild();
  const SignInResult r = co_await DesktopAuth::adminLogin(login, password, totp);
  if (!self) co_return;
  if (r.user) {
    // busy_ stays true from here on, so the form is disabled until enter() leaves the page or
    // clears it on a refusal.
    codeField_->clear();
    mfa_ = false;
    if (DesktopAuth::needsUsername() && !r.local && entryHooks().askUsername) {
      co_await entryHooks().askUsername(this, *r.user);
      if (!self) co_return;
    }
    co_await enter(*r.user, !r.local);
    co_return;
  }
  busy_ = false;
  status_.clear();
  if (r.err.value_or(QString()) == u"mfa_required") {
    mfa_ = true;
    error_ = QStringLiteral("أدخل رمز التحقق من تطبيق المصادقة.");
    rebuild();
    codeField_->setFocus();
  } else {
    error_ = r.err.value_or(QString());
    rebuild();
  }
}

// Turns hardware keys into the same calls as the keypad's buttons. In the PIN views, Key_7 minus
// Key_0 gives "7" for key(). Keys not handled are ignored, so they go on to the parent; the other
// views leave typing to their fields.
void LoginScreen::keyPressEvent(QKeyEvent *event) {
  if (view_ != View::Pin && view_ != View::Change) {
    QWidget::keyPressEvent(event);
    return;
  }
  const int k = event->key();
  // A digit of the keyboard's own script (Arabic-Indic) comes as its character.
  const QString typed = DesktopAuth::pinDigits(event->text());
  if (k >= Qt::Key_0 && k <= Qt::Key_9) {
    key(QString::number(k - Qt::Key_0));
  } else if (isAsciiDigit(typed)) {
    key(typed);
  } else if (k == Qt::Key_Backspace) {
    key(QStringLiteral("b"));
  } else if (k == Qt::Key_Return || k == Qt::Key_Enter) {
    if (view_ == View::Pin) pinLogin(); // the change view takes Enter and does nothing
  } else if (k == Qt::Key_Escape && view_ == View::Pin) {
    if (!busy_) back(); // like the back button, not while a sign-in runs
  } else {
    event->ignore();
    return;
  }
  event->accept();
}

// The one entrance for digits, clear and delete, from keypad and keyboard alike. The sixth digit
// starts the next action by itself: with "12345" entered, "6" completes the PIN and calls
// pinLogin() or runChangeStep(). Clearing and deleting never submit, and a digit beyond six is not
// added.
void LoginScreen::key(const QString &pressed) {
  if (busy_) return;
  error_.reset();
  const QString k = DesktopAuth::pinDigits(pressed);
  const bool digit = isAsciiDigit(k);
  if (k == u"c")
    pin_.clear();
  else if (k == u"b")
    pin_.chop(1);
  else if (digit && pin_.size() < 6)
    pin_ += k;
  rebuild();
  if (digit && pin_.size() == 6) {
    if (view_ == View::Pin)
      pinLogin();
    else if (view_ == View::Change)
      runChangeStep();
  }
}

// Checks the PIN in one of two ways. Without pendingPinLogin_ the user is registered on this
// device and verifyPin() decides at once; with it, the PIN goes to adminLogin() as the password. A
// refused PIN is cleared in both cases, so typing starts afresh.
QCoro::Task<void> LoginScreen::pinLogin() {
  if (!selected_ || busy_ || pin_.size() < 4) co_return;
  QPointer<LoginScreen> self = this;
  if (!pendingPinLogin_) {
    const LocalUser user = *selected_;
    const std::optional<QString> refused = DesktopAuth::verifyPin(user, pin_);
    if (refused) {
      error_ = refused;
      pin_.clear();
      rebuild();
      co_return;
    }
    if (pin_.size() == 6) {
      co_await proceed(user);
      co_return;
    }
    // A correct PIN from before six-digit PINs: a new one must be chosen first.
    oldPin_ = pin_;
    pin_.clear();
    firstNewPin_.clear();
    changeStep_ = 0;
    error_.reset();
    view_ = View::Change;
    rebuild();
    co_return;
  }
  // The adminLogin() path takes six digits only, so Enter after four or five does nothing.
  if (pin_.size() != 6) co_return;
  busy_ = true;
  error_.reset();
  status_ = QStringLiteral("جارٍ التحقق…");
  rebuild();
  const QString login = *pendingPinLogin_, pin = pin_;
  const SignInResult r = co_await DesktopAuth::adminLogin(login, pin);
  if (!self) co_return;
  if (r.user) {
    pendingPinLogin_.reset();
    co_await enter(*r.user, !r.local);
    co_return;
  }
  busy_ = false;
  status_.clear();
  pin_.clear();
  error_ = r.err.value_or(QStringLiteral("الرمز غير صحيح."));
  rebuild();
}

// For a user verified on this device: switches the session to this user first, then enters with
// fresh false, so no initial pull is made.
QCoro::Task<void> LoginScreen::proceed(LocalUser user) {
  QPointer<LoginScreen> self = this;
  busy_ = true;
  error_.reset();
  rebuild();
  co_await DesktopAuth::switchSession(user);
  if (!self) co_return;
  co_await enter(user, false);
}

// Takes two passes of six digits. Pass 0 refuses a weak PIN or stores it in firstNewPin_; pass 1
// compares. A mismatch or a refusal by changePin() starts again at pass 0, while oldPin_ is kept
// for the next try. Success clears both and goes on to proceed().
QCoro::Task<void> LoginScreen::runChangeStep() {
  if (!selected_ || busy_ || pin_.size() != 6) co_return;
  if (changeStep_ == 0) {
    if (DesktopAuth::weakPin(pin_)) {
      error_ = QStringLiteral("رمز بسيط جداً (أرقام متكررة أو متتابعة)، اختر رمزاً آخر.");
      pin_.clear();
    } else {
      firstNewPin_ = pin_;
      pin_.clear();
      changeStep_ = 1;
      error_.reset();
    }
    rebuild();
    co_return;
  }
  if (pin_ == firstNewPin_) {
    const std::optional<QString> refused =
        DesktopAuth::changePin(*selected_, oldPin_, firstNewPin_);
    if (!refused) {
      oldPin_.clear();
      firstNewPin_.clear();
      // The register now holds the new PIN.
      LocalUser user = *selected_;
      // selected_ still holds the record from before the change, so the entry with the same uid is
      // read again. If none is found, the older record is used.
      for (const LocalUser &u : DesktopAuth::users())
        if (u.uid == user.uid) user = u;
      co_await proceed(user);
      co_return;
    }
    error_ = refused;
  } else {
    error_ = QStringLiteral("الرمزان غير متطابقين. أعد المحاولة.");
  }
  pin_.clear();
  firstNewPin_.clear();
  changeStep_ = 0;
  rebuild();
}

// Last step of a sign-in. The user is set as current before the data check, so each refusal has to
// log out again. With fresh true the hotel's data is pulled first; otherwise local data must
// already be there.
QCoro::Task<void> LoginScreen::enter(LocalUser user, bool fresh) {
  QPointer<LoginScreen> self = this;
  DesktopAuth::setCurrentUser(user);
  // Undoes the sign-in even if the page is gone; only the part after the check of self touches the
  // page. It captures by reference, which holds because it is called within this coroutine alone.
  auto refuse = [&](const QString &text) {
    DesktopAuth::logout();
    // Nobody entered: the synchroniser that the pull set up stays stopped.
    SyncLink::instance()->stop();
    if (!self) return;
    busy_ = false;
    status_.clear();
    error_ = text;
    rebuild();
  };
  if (fresh) {
    status_ = QStringLiteral("جارٍ تنزيل بيانات الفندق… (قد يستغرق دقيقة في أول مرة)");
    rebuild();
    const bool pulled = co_await SyncLink::instance()->initialPull(user.providerId);
    // A failed pull is not fatal by itself: with data already on this device the user still gets
    // in.
    if (!pulled && !LoginService::hasLocalData(user.providerId)) {
      refuse(QStringLiteral("تعذّر تنزيل البيانات. تحقق من الإنترنت وأعد المحاولة."));
      co_return;
    }
  } else if (!LoginService::hasLocalData(user.providerId)) {
    refuse(QStringLiteral("لا توجد بيانات محلية بعد. ادخل كمدير بالإنترنت أول مرة."));
    co_return;
  }
  SyncLink::instance()->start(user.providerId);
  if (!self) co_return;
  Navigator *nav = Navigator::instance();
  if (!nav || nav->indexOf(this) < 0) co_return;
  // The shell is pushed before this page is removed, so the stack does not run empty and the shell
  // ends up on top. The removal defers deletion, which lets this coroutine and its callers finish.
  nav->push(new HomeShell(user));
  nav->remove(this);
}
