/*
 * Takes the login page through its views, from the user name to the PIN, the password or the
 * forced PIN change, and on to HomeShell. userNext picks the view from the network probe, the
 * backend's vel_login_kind answer and the users known to the device; the keypad or password field
 * then supplies the secret. Success puts a HomeShell on top of the navigator, which shell() looks
 * for. The fixture's backend and signInBackend point to one object, so a test that swaps it must
 * set both and install it in BackendClient.
 */
#include "core/screens/home_shell.h"
#include "core/screens/login_screen.h"
#include "entry_screens_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace entrytest;
using View = LoginScreen::View;

namespace {

class LoginTest : public EntryTest {
protected:
  // The base installs a plain fake, which is replaced here by one that answers vel-login. The
  // provider's account_id is the uid of that backend's session, which ties the owner to hotel h1.
  void SetUp() override {
    EntryTest::SetUp();
    backend = signInBackend = new SignInBackend;
    BackendClient::setInstance(backend);
    backend->tables["providers"] = {
        QJsonObject{{"id", "h1"}, {"name", "فندق الواحة"}, {"account_id", "owner-1"}}};
  }

  // A login page on the navigator, its first probe done.
  LoginScreen *open() {
    auto *screen = new LoginScreen;
    nav->push(screen);
    settle();
    return screen;
  }
  // Goes through key() as the keypad does. On the PIN view the sixth digit already signs in, so no
  // further step is needed after six.
  void type(LoginScreen *s, const QString &digits) {
    for (QChar c : digits)
      s->key(QString(c));
  }
  // Offline, staff "salem" with that PIN registered and the hotel's data on the
  // device: the PIN view of salem.
  LoginScreen *pinViewOfSalem(const QString &pin) {
    // Both the user and the hotel's data must be there, since a PIN without data is refused entry.
    // healthy is cleared before open, whose first probe reads it.
    staffUser(QStringLiteral("s1"), QStringLiteral("salem"), pin);
    markData();
    backend->healthy = false;
    auto *s = open();
    s->userField()->setText("salem");
    test::await(s->userNext());
    return s;
  }
  // Online, "newbie" a PIN account new to this device whose sign-in the backend refuses:
  // its PIN view.
  LoginScreen *pinViewOfNewbie() {
    // The refusal keeps the page in place after a sign-in, so a test can still read its error and
    // digits.
    backend->rpcHandler = [](const QString &, const QJsonObject &) -> QJsonValue { return "pin"; };
    signInBackend->reply = QJsonObject{{"ok", false}, {"error", "invalid"}};
    auto *s = open();
    s->userField()->setText("newbie");
    test::await(s->userNext());
    return s;
  }
  static void markData() { LocalDb::setMeta(QStringLiteral("hasData:h1"), QStringLiteral("1")); }
  int kindAsks() const { return backend->rpcCount(QStringLiteral("vel_login_kind")); }
  // Null whenever another page is on top, which is how tests tell that entry has not happened.
  HomeShell *shell() const { return qobject_cast<HomeShell *>(nav->top()); }

  SignInBackend *signInBackend = nullptr;
};

// The backend sign-in of one employee, khaled, whose backend password is his PIN 385297:
// every other password is refused.
class KhaledBackend : public SignInBackend {
public:
  // The provider, employee and role rows are joined by h1 and k1, and k1 is also the uid of the
  // session below. The kind is given as "password", so khaled lands on the password view although
  // his password is a PIN.
  KhaledBackend() {
    tables["providers"] = {
        QJsonObject{{"id", "h1"}, {"name", "فندق الواحة"}, {"account_id", "owner-1"}}};
    tables["provider_employees"] = {QJsonObject{
        {"id", "k1"}, {"provider_id", "h1"}, {"full_name", "خالد"}, {"is_active", true}}};
    tables["hotel_staff_roles"] = {
        QJsonObject{{"provider_id", "h1"}, {"employee_id", "k1"}, {"role", "reception"}}};
    rpcHandler = [](const QString &, const QJsonObject &) -> QJsonValue { return "password"; };
  }
  QCoro::Task<QJsonValue> invokeFunction(const QString &name, const QJsonValue &body,
                                         int timeoutMs) override {
    // reply is chosen before the base call, which copies it. The comparison is exact, so digits
    // left in Arabic-Indic form are refused.
    const bool right = body.toObject().value("password").toString() == u"385297";
    reply = right ? QJsonObject{{"ok", true}, {"refresh_token", "rt-khaled"}}
                  : QJsonObject{{"ok", false}, {"error", "invalid"}};
    const QJsonValue answer = co_await SignInBackend::invokeFunction(name, body, timeoutMs);
    co_return answer;
  }
  QCoro::Task<BackendSession> setSession(const QString &) override {
    holdSession(QStringLiteral("k1"));
    session->user.email = QStringLiteral("khaled@hotel.ly");
    const BackendSession copy = *session;
    co_return copy;
  }
};

// Fails breaks only the question about the account's kind, while the backend still counts as
// reachable. Slow answers like Pin, but with a delay that keeps the first probe running.
enum class Reply { Pin, Password, Fails, Slow };

struct NextCase {
  const char *name;
  bool online;
  Reply reply;
  bool known; // the typed name is a staff user of this device
  View view;
  bool asked;
  bool pending; // a PIN account new to this device
};

// Online, the backend's answer decides, even against a user known to the device: salem told
// "password" gets the password view. With no answer, a known name gets the PIN view and a new one
// the password view. Offline, the backend is not asked; those rows script the opposite answer, so
// heeding it would give the wrong view.
TEST_F(LoginTest, NextChoosesTheSignInMethod) {
  const QList<NextCase> cases = {
      {"new PIN account", true, Reply::Pin, false, View::Pin, true, true},
      {"new password account", true, Reply::Password, false, View::Admin, true, false},
      {"unknown kind, new name", true, Reply::Fails, false, View::Admin, true, false},
      {"known staff told password", true, Reply::Password, true, View::Admin, true, false},
      {"known staff told PIN", true, Reply::Pin, true, View::Pin, true, false},
      {"known staff, kind unknown", true, Reply::Fails, true, View::Pin, true, false},
      {"offline, new name", false, Reply::Pin, false, View::Admin, false, false},
      {"offline, known staff", false, Reply::Password, true, View::Pin, false, false},
      {"first probe still running", true, Reply::Slow, false, View::Pin, true, true},
  };
  for (const NextCase &c : cases) {
    SCOPED_TRACE(c.name);
    DesktopAuth::resetForTests();
    // Forgets the salem of an earlier row, who would otherwise be known in the rows for new names.
    LocalDb::setMeta(QStringLiteral("users"), QString());
    if (c.known) staffUser(QStringLiteral("s1"), QStringLiteral("salem"), QStringLiteral("482613"));
    // Cleared so that kindAsks speaks for this row alone.
    backend->log.clear();
    backend->healthy = c.online;
    backend->delayMs = c.reply == Reply::Slow ? 30 : 0;
    backend->before = [&c](const test::FakeBackend::Request &r) {
      // Only the kind question throws. Failing every request would make the probe report offline
      // and test a different row.
      if (c.reply == Reply::Fails && r.table == u"_rpc:vel_login_kind")
        throw BackendNetworkError(QStringLiteral("down"));
    };
    backend->rpcHandler = [&c](const QString &, const QJsonObject &) -> QJsonValue {
      return c.reply == Reply::Password ? "password" : "pin";
    };
    auto *s = c.reply == Reply::Slow ? new LoginScreen : open();
    // open() would settle and finish the probe, so the slow row pushes the page itself. Next is
    // then pressed with the network state still unknown, and the expected question to the backend
    // shows that unknown is not treated as offline.
    if (c.reply == Reply::Slow) {
      nav->push(s);
      EXPECT_FALSE(s->online().has_value());
    }
    // The spaces and capitals must not matter: the known rows still have to find salem, uid s1.
    s->userField()->setText(QStringLiteral("  SALEM "));
    test::await(s->userNext());
    EXPECT_EQ(s->view(), c.view);
    EXPECT_EQ(kindAsks() > 0, c.asked);
    EXPECT_EQ(s->pendingPinLogin().has_value(), c.pending);
    EXPECT_FALSE(s->busy());
    if (c.view == View::Pin) {
      ASSERT_TRUE(s->selectedUser());
      // An account new to the device has only a placeholder user, whose uid is empty until the
      // backend has signed it in.
      EXPECT_EQ(s->selectedUser()->uid, c.known ? "s1" : "");
      // a placeholder or a reception user: the role tag reads the generic word
      EXPECT_EQ(s->findChild<QLabel *>("roleTag")->text(), "موظف");
    }
    nav->remove(s);
    settle();
  }
}

TEST_F(LoginTest, EmptyNameAsksForIt) {
  auto *s = open();
  QTest::mouseClick(s->button("متابعة"), Qt::LeftButton);
  EXPECT_EQ(s->view(), View::User);
  EXPECT_EQ(s->errorText(), "اكتب اسم المستخدم.");
  // An empty name is stopped on the page, before any question to the backend.
  EXPECT_EQ(kindAsks(), 0);
}

TEST_F(LoginTest, NetworkChipFollowsTheProbe) {
  backend->healthy = false;
  auto *s = open();
  EXPECT_EQ(s->chipText(), "● يعمل بدون إنترنت");
  backend->healthy = true;
  // The probe is run by hand, so the test need not wait for the page to repeat it.
  test::await(s->checkNet());
  EXPECT_EQ(s->chipText(), "● متصل بالإنترنت");
}

TEST_F(LoginTest, KeypadRulesAndSixthDigitSignsIn) {
  auto *s = pinViewOfSalem("482613");
  ASSERT_EQ(s->view(), View::Pin);
  // The window is shown and settled so that the layout gives the keys real positions to compare.
  window->show();
  settle();

  // Laid out 1-2-3 from the left although the page runs right to left.
  auto *k1 = s->findChild<QPushButton *>("key_1");
  auto *k3 = s->findChild<QPushButton *>("key_3");
  EXPECT_LT(k1->mapToGlobal(QPoint()).x(), k3->mapToGlobal(QPoint()).x());

  QPushButton *enter = s->findChild<QPushButton *>("loginButton");
  type(s, "482");
  // Three digits are too few. The fourth enables the button, because an older short PIN must still
  // be enterable.
  EXPECT_FALSE(s->findChild<QPushButton *>("loginButton")->isEnabled());
  type(s, "6");
  EXPECT_TRUE(s->findChild<QPushButton *>("loginButton")->isEnabled());
  Q_UNUSED(enter);
  // Clear and backspace never sign in.
  s->key("b");
  EXPECT_EQ(s->pinDigits(), "482");
  s->key("c");
  EXPECT_EQ(s->pinDigits(), "");
  // Typed keys reach the keypad; the sixth digit signs in by itself.
  QTest::keyClicks(s, "48261");
  EXPECT_EQ(s->pinDigits(), "48261");
  // Each dot tells its state by a property, so the sum is the number of filled dots: five digits
  // typed, five filled.
  int filled = 0;
  for (QLabel *d : s->findChild<QWidget *>("pinDots")->findChildren<QLabel *>())
    filled += d->property("filled").toBool();
  EXPECT_EQ(filled, 5);
  // Completes 482613. No button is pressed, so the shell found below comes from the digit alone.
  QTest::keyClick(s, Qt::Key_3);
  settle();
  ASSERT_NE(shell(), nullptr);
  EXPECT_EQ(shell()->user().uid, "s1");
  // A single entry shows that the synchroniser was started once, for the user's hotel.
  EXPECT_EQ(sync->started, QStringList{"h1"});
  ASSERT_TRUE(DesktopAuth::currentUser());
  EXPECT_EQ(DesktopAuth::currentUserId(), "s1");
}

// An Arabic keyboard's digit keys give Arabic-Indic (or extended Arabic-Indic) digits:
// they are the PIN's digits, for the card's check as for what a new PIN account sends.
TEST_F(LoginTest, ArabicIndicDigitsAreThePinsDigits) {
  // Sends each character as both key code and text, as it arrives from a keyboard with that
  // layout.
  const auto press = [](QWidget *w, const QString &digits) {
    for (const QChar c : digits)
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.unicode()), QString(c), Qt::NoModifier);
  };
  auto *s = pinViewOfSalem("482613");
  press(s, QStringLiteral("٤٨٢٦١٣"));
  settle();
  ASSERT_NE(shell(), nullptr) << s->errorText().toStdString();
  EXPECT_EQ(DesktopAuth::currentUserId(), "s1");

  // The second half needs nobody signed in and a reachable backend, since a PIN account new to the
  // device is only recognised online.
  DesktopAuth::logout();
  backend->healthy = true;
  auto *fresh = pinViewOfNewbie();
  ASSERT_TRUE(fresh->pendingPinLogin());
  press(fresh, QStringLiteral("۴۸۲۶۱۳"));
  EXPECT_EQ(signInBackend->signIns, 1);
  // The extended digits were typed, but the backend receives plain ASCII ones.
  EXPECT_EQ(signInBackend->lastBody.value("password").toString(), "482613");
}

// The password view tells employees to type their PIN there: six Arabic-Indic or extended
// Arabic-Indic digits are the PIN's digits, as on the keypad; any other password goes to the
// backend as typed.
TEST_F(LoginTest, ThePasswordViewReadsAPinTypedInArabicIndicDigits) {
  const auto press = [](QWidget *w, const QString &text) {
    for (const QChar c : text)
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.unicode()), QString(c), Qt::NoModifier);
  };
  // Swapped before open(), so that the page's first probe and all later calls reach this backend.
  backend = signInBackend = new KhaledBackend;
  BackendClient::setInstance(backend);
  auto *s = open();
  s->userField()->setText("khaled");
  test::await(s->userNext());
  ASSERT_EQ(s->view(), View::Admin);

  // Five digits, seven, a leading space, a letter in sixth place and two prefixed forms. None is
  // exactly six digits, so each must be sent untouched. The leading space matters most: trimmed
  // and converted, that entry would become 385297 and sign khaled in.
  for (const char *other :
       {"٣٨٥٢٩", "٣٨٥٢٩٧٤", " ٣٨٥٢٩٧", "٣٨٥٢٩a", "كلمة-٣٨٥٢٩٧", "Pass-385297"}) {
    const QString typed = QString::fromUtf8(other);
    SCOPED_TRACE(typed.toStdString());
    s->passwordField()->clear();
    press(s->passwordField(), typed);
    // Makes sure the field took the keys unchanged; otherwise the comparison with the sent
    // password would prove nothing.
    ASSERT_EQ(s->passwordField()->text(), typed);
    QTest::mouseClick(s->button("دخول"), Qt::LeftButton);
    // The click only starts the sign-in. The error and the sent body are read once the page is no
    // longer busy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->busy(); }, 30000));
    EXPECT_EQ(signInBackend->lastBody.value("password").toString(), typed);
    EXPECT_EQ(s->errorText(), "بيانات الدخول غير صحيحة.");
  }

  s->passwordField()->clear();
  press(s->passwordField(), QStringLiteral("٣٨٥٢٩٧"));
  QTest::mouseClick(s->button("دخول"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell() != nullptr; }, 30000))
      << s->errorText().toStdString();
  EXPECT_EQ(signInBackend->lastBody.value("password").toString(), "385297");
  EXPECT_EQ(shell()->user().uid, "k1");
  EXPECT_EQ(DesktopAuth::currentUserId(), "k1");
  // What he typed is his PIN on this device too.
  const auto stored = DesktopAuth::byUsername("khaled");
  ASSERT_TRUE(stored);
  // No value from verifyPin means that the PIN matches.
  EXPECT_EQ(DesktopAuth::verifyPin(*stored, "385297"), std::nullopt);
}

// Three wrong entries lock the card: the first leaves 2 tries, and the third removes the keypad.
// The digits are cleared after a wrong PIN, so the next six can be typed straight away.
TEST_F(LoginTest, WrongPinsWarnThenLockTheCard) {
  auto *s = pinViewOfSalem("482613");
  type(s, "111111");
  EXPECT_EQ(s->errorText(), "الرمز غير صحيح (2 محاولة متبقية قبل قفل البطاقة).");
  EXPECT_EQ(s->pinDigits(), "");
  type(s, "111111");
  type(s, "111111");
  // The locked card shows its message and no keypad.
  EXPECT_EQ(s->findChild<QWidget *>("keypad"), nullptr);
  EXPECT_NE(buttonIn(s, "‹ رجوع"), nullptr);
  bool shown = false;
  for (QLabel *l : s->findChildren<QLabel *>())
    shown |=
        l->text() == "بطاقتك مقفلة بعد 3 محاولات خاطئة. راجع المدير ليفتحها." && l->isVisibleTo(s);
  EXPECT_TRUE(shown);
}

TEST_F(LoginTest, EscapeLeavesThePinViewButNotTheForcedChange) {
  // Four digits do not sign in by themselves, so Return has to submit them. The PIN is right but
  // short, which leads to the change view and not to the shell.
  auto *s = pinViewOfSalem("4826");
  QTest::keyClicks(s, "4826");
  QTest::keyClick(s, Qt::Key_Return); // a correct short PIN
  ASSERT_EQ(s->view(), View::Change);
  // Neither key may get round the change: Escape must not lead back, and Return without digits
  // must not lead on.
  QTest::keyClick(s, Qt::Key_Escape);
  QTest::keyClick(s, Qt::Key_Return);
  EXPECT_EQ(s->view(), View::Change);
  EXPECT_EQ(nav->top(), s);
}

// changeStep is 0 while the new PIN is chosen and 1 while it is repeated. A PIN that is too simple
// is refused at step 0, before any repeat is asked for.
TEST_F(LoginTest, ShortPinForcesAStrongNewPinTypedTwice) {
  auto *s = pinViewOfSalem("4826");
  type(s, "4826");
  QTest::mouseClick(s->findChild<QPushButton *>("loginButton"), Qt::LeftButton);
  ASSERT_EQ(s->view(), View::Change);
  EXPECT_EQ(s->findChild<QLabel *>("prompt")->text(),
            "رمزك أقصر من 6 أرقام. اختر رمزاً جديداً من 6 أرقام للمتابعة");
  // The change view has no such button: the sixth digit moves each step on by itself.
  EXPECT_EQ(s->findChild<QPushButton *>("loginButton"), nullptr);

  type(s, "345678"); // ascending run
  EXPECT_EQ(s->errorText(), "رمز بسيط جداً (أرقام متكررة أو متتابعة)، اختر رمزاً آخر.");
  EXPECT_EQ(s->changeStep(), 0);
  type(s, "582913");
  EXPECT_EQ(s->changeStep(), 1);
  EXPECT_EQ(s->findChild<QLabel *>("prompt")->text(), "أعد كتابة الرمز الجديد للتأكيد");
  // Differs from 582913 in the last digit only. A mismatch goes back to step 0 and forgets the
  // first entry, so the new PIN must be typed twice again below.
  type(s, "582914");
  EXPECT_EQ(s->errorText(), "الرمزان غير متطابقين. أعد المحاولة.");
  EXPECT_EQ(s->changeStep(), 0);
  EXPECT_EQ(s->pinDigits(), "");

  type(s, "582913");
  type(s, "582913");
  settle();
  ASSERT_NE(shell(), nullptr);
  // The new PIN is the one the device now accepts.
  const LocalUser stored = DesktopAuth::users().first();
  EXPECT_FALSE(DesktopAuth::verifyPin(stored, "582913").has_value());
}

TEST_F(LoginTest, NewPinAccountSendsOnlySixDigits) {
  auto *s = pinViewOfNewbie();
  ASSERT_TRUE(s->pendingPinLogin());
  EXPECT_EQ(s->findChild<QLabel *>("displayName")->text(), "newbie");
  type(s, "4826");
  // Asked to sign in with four digits, the page sends nothing and keeps them, so typing 13
  // completes 482613 and sends it once.
  test::await(s->pinLogin());
  EXPECT_EQ(signInBackend->signIns, 0);
  type(s, "13");
  EXPECT_EQ(signInBackend->signIns, 1);
  EXPECT_EQ(signInBackend->lastBody.value("password").toString(), "482613");
  EXPECT_EQ(s->errorText(), "بيانات الدخول غير صحيحة.");
  EXPECT_EQ(s->pinDigits(), "");
  EXPECT_FALSE(s->busy());
}

// One way of entering and its outcome. viaPassword also decides whether the backend is reachable,
// so the local PIN rows run offline.
struct EnterCase {
  const char *name;
  bool viaPassword; // backend-verified owner sign-in; else a local PIN
  bool pullApplied;
  bool hasData;
  QString error; // empty: enters
};

// After a password sign-in the hotel's data is pulled; if that fails, data already on the device
// is enough. A local PIN relies on that data alone. With neither a pull nor kept data, entry is
// refused, with a message that fits the way taken.
TEST_F(LoginTest, EnteringNeedsTheHotelsDataOnTheDevice) {
  const QList<EnterCase> cases = {
      {"online, pulled", true, true, false, ""},
      {"online, pull failed, data kept", true, false, true, ""},
      {"online, pull failed, no data", true, false, false,
       "تعذّر تنزيل البيانات. تحقق من الإنترنت وأعد المحاولة."},
      {"local PIN with data", false, false, true, ""},
      {"local PIN without data", false, false, false,
       "لا توجد بيانات محلية بعد. ادخل كمدير بالإنترنت أول مرة."},
  };
  for (const EnterCase &c : cases) {
    SCOPED_TRACE(c.name);
    DesktopAuth::resetForTests();
    LocalDb::setMeta(QStringLiteral("users"), QString());
    LocalDb::setMeta(QStringLiteral("hasData:h1"), c.hasData ? QStringLiteral("1") : QString());
    sync->pullApplied = c.pullApplied;
    // The synchroniser outlives the rows, so a start from an earlier row would otherwise be
    // counted here.
    sync->started.clear();
    backend->healthy = c.viaPassword;
    // The owner is not registered on the device; he becomes known only through the backend's
    // sign-in.
    if (!c.viaPassword)
      staffUser(QStringLiteral("s1"), QStringLiteral("salem"), QStringLiteral("482613"));
    backend->rpcHandler = [](const QString &, const QJsonObject &) -> QJsonValue {
      return "password";
    };
    auto *s = open();
    s->userField()->setText(c.viaPassword ? "owner@hotel.ly" : "salem");
    test::await(s->userNext());
    if (c.viaPassword) {
      ASSERT_EQ(s->view(), View::Admin);
      s->passwordField()->setText("secret-pass");
      test::await(s->adminLogin());
    } else {
      type(s, "482613");
    }
    settle();
    if (c.error.isEmpty()) {
      ASSERT_NE(shell(), nullptr) << s->errorText().toStdString();
      EXPECT_EQ(sync->started, QStringList{"h1"});
      EXPECT_TRUE(DesktopAuth::currentUser().has_value());
      nav->remove(shell());
    } else {
      EXPECT_EQ(nav->top(), s);
      EXPECT_EQ(s->errorText(), c.error);
      EXPECT_FALSE(s->busy());
      // A refusal at this stage comes after the password or PIN was accepted, so it must leave
      // neither a running synchroniser nor a signed-in user.
      EXPECT_TRUE(sync->started.isEmpty());
      EXPECT_FALSE(DesktopAuth::currentUser().has_value());
      nav->remove(s);
    }
    settle();
  }
}

TEST_F(LoginTest, SecondFactorCodeMustHaveSixCharacters) {
  backend->rpcHandler = [](const QString &, const QJsonObject &) -> QJsonValue {
    return "password";
  };
  // The backend turns down the first attempt by asking for a code, which switches the page to its
  // second-factor mode and brings up the code field.
  signInBackend->reply = QJsonObject{{"ok", false}, {"error", "mfa_required"}};
  auto *s = open();
  s->userField()->setText("owner@hotel.ly");
  test::await(s->userNext());
  s->passwordField()->setText("secret-pass");
  QTest::mouseClick(s->button("دخول"), Qt::LeftButton);
  EXPECT_TRUE(s->mfaMode());
  EXPECT_EQ(s->errorText(), "أدخل رمز التحقق من تطبيق المصادقة.");
  EXPECT_TRUE(s->codeField()->isVisibleTo(s));
  s->codeField()->setText("12345");
  test::await(s->adminLogin());
  EXPECT_EQ(s->errorText(), "اكتب رمز التحقق المكوّن من 6 أرقام.");
  // Still only the first attempt: the five-character code was stopped on the page and never sent.
  EXPECT_EQ(signInBackend->signIns, 1);
  EXPECT_FALSE(s->busy());
}

} // namespace
