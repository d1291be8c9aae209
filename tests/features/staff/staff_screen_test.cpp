// The staff page headless: what the owner and a manager see, the matrix's
// changeable cells, suspension, and the wizard's follow-ups and retries.
#include "features/staff/screens/hotel_staff_roles_screen.h"
#include "features/staff/screens/staff_hours.h"
#include "features/staff/staff_onboarding.h"

#include "core/ui/hs_pill.h"
#include "offline/desktop_auth.h"
#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"
#include "support/fake_backend.h"
#include "support/pin_cases.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"hotel-1"_s;

// Runs a coroutine without waiting for it. A QCoro task starts at once and goes on after its Task
// object is gone, which these tests need: a dialog's coroutine ends only after the test has worked
// the dialog, so awaiting it here would block. What it does later has to be waited for with
// qWaitFor.
void start(QCoro::Task<void> task) {
  Q_UNUSED(task);
}

// Fixture that runs the real page against a fake backend and a fresh local database. SetUp gives
// default answers and two active people; a test replaces answers or adds people, then calls open.
// Dialog coroutines are launched with start and followed through the event loop, so a test should
// wait until the page is no longer busy before it ends.
class StaffScreenTest : public ::testing::Test {
protected:
  // Gives default answers through two routes: rpc for scripted replies, and backend->procedures
  // for functions that compute theirs. A test overrides one by setting the same name again, as
  // StaffShots does with hotel_staff_logins, and should do so before open reads it.
  void SetUp() override {
    backend = new test::FakeBackend;
    BackendClient::setInstance(backend);
    rpc.install();
    rpc.reply("hotel_jobs_list", QJsonArray{QJsonObject{{"id", "j-rec"},
                                                        {"dept", "الاستقبال"},
                                                        {"name", "موظف استقبال"}}});
    rpc.reply("hotel_staff_job_info", QJsonObject{});
    rpc.reply("hotel_treasury_staff_get", QJsonObject{{"assigned", QJsonArray{}},
                                                      {"assignable", QJsonArray{}}});
    backend->procedures["hotel_staff_tre_info"] = [](const QJsonValue &) {
      return QJsonObject{{"accounting", false}, {"treasuries", QJsonArray{}}};
    };
    backend->procedures["hotel_staff_logins"] = [](const QJsonValue &) {
      return QJsonObject{{"usernames", QJsonObject{{"e1", "salem"}}}, {"locks", QJsonObject{}}};
    };
    person("e1", "سالم", "reception");
    person("e2", "منى", "accountant");
  }
  // The order matters. The page goes first, then the events it left are handled while the fake
  // backend is still installed, and only then are the backend and the client reset. Both are
  // reached through static calls, so what one test sets could otherwise reach the next.
  void TearDown() override {
    screen.reset();
    drain();
    BackendClient::setInstance(nullptr);
    OfflineClient::resetForTests();
  }
  // Handles pending events in 50 rounds of up to 5 ms, about 250 ms at most. One round is not
  // enough, since handling an event can post another. It does not wait for a timer that is due
  // later; use qWaitFor for that.
  static void drain() {
    for (int i = 0; i < 50; ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // The key is worked out from the row itself, so the row has to carry the columns that identify
  // it in that table.
  static void put(const QString &table, const Row &row) {
    LocalDb::put(table, keyOf(table, row), row);
  }
  // Writes straight to the local database, without a backend call. An empty role writes no role
  // row at all, which makes an employee without a role, as e4 in StaffShots.
  static void person(const QString &id, const QString &name, const QString &role, bool active = true) {
    put("provider_employees",
        {{"id", id}, {"provider_id", kPid}, {"full_name", name}, {"is_active", active}});
    if (!role.isEmpty())
      put("hotel_staff_roles", {{"provider_id", kPid}, {"employee_id", id}, {"role", role}});
  }
  // Builds the page and returns once its first load is over. The wait is an EXPECT, so a timeout
  // is recorded but the test goes on with the page as it is. The fixture owns the page: a second
  // call would destroy the first one and leave references to it dangling.
  HotelStaffRolesScreen &open(bool owner) {
    screen = std::make_unique<HotelStaffRolesScreen>(kPid, owner, false, nullptr);
    screen->resize(900, 1400);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, 30000));
    drain();
    return *screen;
  }
  // Looks through all descendants and ignores visibility, so a hidden widget is found too; null
  // means there is none of that name and type. In dialogs that rebuild their body, use shown
  // instead.
  template <typename T> T *find(const QString &name) const {
    return screen->findChild<T *>(name);
  }
  QStringList texts() const {
    QStringList out;
    // The page is not shown by open, so isVisible could not tell its labels apart. isVisibleTo
    // asks whether a label would be visible if the page were.
    for (const QLabel *l : screen->findChildren<QLabel *>())
      if (l->isVisibleTo(screen.get())) out << l->text();
    return out;
  }
  bool shows(const QString &text) const { return texts().contains(text); }
  // The add-employee wizard opened, for "رنا" with her job picked.
  QDialog *wizardForRana();
  // The device PIN dialog of salem, or null.
  QDialog *pinDialogForSalem();

  // Declared first, so it is built before the other members and destroyed after them.
  test::FreshDb db;
  test::ScriptedRpc rpc;
  // A raw pointer handed to BackendClient; the fixture does not delete it.
  test::FakeBackend *backend = nullptr;
  std::unique_ptr<HotelStaffRolesScreen> screen;
};

TEST_F(StaffScreenTest, TheOwnerSeesTheMatrixWithOnlyItsChangeableCellsEnabled) {
  open(true);
  EXPECT_TRUE(find<HsPill>("tab0"));
  // The owner has the extra tab 0, but the page still opens on tab 1.
  EXPECT_EQ(screen->tab(), 1);
  struct Cell {
    const char *role, *key;
    bool enabled, checked;
  };
  // Enabled and checked are independent: the accountant's disc is on but fixed, and the outlet's
  // wo is off but can be changed.
  const Cell cells[] = {{"reception", "res", true, true},
                        {"accountant", "disc", false, true},
                        {"accountant", "acct", true, true},
                        {"housekeeping", "res", false, false},
                        {"outlet", "wo", true, false}};
  for (const Cell &c : cells) {
    SCOPED_TRACE(std::string(c.role) + ":" + c.key);
    auto *box = find<QCheckBox>(u"perm:%1:%2"_s.arg(c.role, c.key));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->isEnabled(), c.enabled);
    EXPECT_EQ(box->isChecked(), c.checked);
  }
  // No limits were stored by the test, so these are the values the page starts from.
  EXPECT_EQ(find<QLineEdit>("recLimit")->text(), u"50"_s);
  EXPECT_EQ(find<QLineEdit>("accLimit")->text(), u"100"_s);

  // A change is stored as the owner's override and drawn again from it.
  find<QCheckBox>("perm:outlet:wo")->setChecked(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy(); }, 30000));
  EXPECT_TRUE(screen->rolePerms().value("outlet").value("wo"));
  // Looks the box up again, because the page redraws the matrix after storing and an earlier
  // pointer may be out of date.
  EXPECT_TRUE(find<QCheckBox>("perm:outlet:wo")->isChecked());
}

TEST_F(StaffScreenTest, AManagerWithoutRightsSeesNoOwnerControls) {
  // The rights are stored under the signed-in user's id, such as m1:perm:res with the value 1, so
  // the id here and the prefix below have to agree. They are set before open, which loads the
  // page.
  OfflineClient::setCurrentUserId([] { return u"m1"_s; });
  LocalDb::setMeta("m1:role", u"manager"_s);
  // Leaves out trer alone of the reception rights. That refuses reception below, while rooms and
  // wo are enough for housekeeping.
  for (const char *k : {"res", "ci", "folio", "pay", "rooms", "wo", "set"})
    LocalDb::setMeta(u"m1:perm:"_s + QLatin1String(k), u"1"_s);
  person("m9", "مدير آخر", "manager");
  open(false);
  // The owner's controls are not created for a manager, rather than shown disabled; the matrix
  // boxes are there, but disabled.
  EXPECT_FALSE(find<HsPill>("tab0"));
  EXPECT_TRUE(find<QPushButton>(u"إنشاء موظف"_s));
  EXPECT_FALSE(find<QPushButton>(u"إنشاء مدير الفندق"_s));
  EXPECT_FALSE(find<QCheckBox>("activeSwitch"));
  EXPECT_FALSE(find<QWidget>("limitsCard"));
  EXPECT_TRUE(shows(u"تعديل المصفوفة للمالك فقط."_s));
  for (QCheckBox *box : screen->findChildren<QCheckBox *>()) {
    if (box->objectName().startsWith("perm:")) {
      EXPECT_FALSE(box->isEnabled());
    }
  }
  EXPECT_FALSE(screen->roleAllowed("reception")); // lacks trer
  EXPECT_TRUE(screen->roleAllowed("housekeeping"));
  // On another manager's card: the fixed tag, no role menu.
  auto *card = find<QWidget>("emp:m9");
  ASSERT_TRUE(card);
  // Searches inside the card, since other cards on the page may well have a role menu.
  EXPECT_FALSE(card->findChild<QWidget *>("roleMenu"));
}

TEST_F(StaffScreenTest, SuspendingMovesTheCardToTheSuspendedTabAtOnce) {
  open(true);
  EXPECT_EQ(find<HsPill>("tab2")->label(), u"الموظفون الموقوفون"_s);
  // Awaited in full, so the checks after it need no further waiting. Index 0 is e1, as the tab
  // check below confirms.
  test::await(screen->toggleActive(screen->staff().at(0), false));
  EXPECT_EQ(backend->countOf("provider_employees", BackendQuery::Operation::Update), 1);
  // The count joins the label once somebody is suspended; with nobody there, the label above had
  // no number, not a zero.
  EXPECT_EQ(find<HsPill>("tab2")->label(), u"الموظفون الموقوفون (1)"_s);
  screen->setTab(2);
  EXPECT_TRUE(find<QWidget>("emp:e1"));
  EXPECT_FALSE(find<QWidget>("emp:e2"));

  // Without the network the card stays as it was.
  backend->offline = true;
  // A failed call must also release the busy flag, or the page would stay locked; the next two
  // checks cover the unchanged member and the flag.
  test::await(screen->toggleActive(screen->staff().at(1), false));
  EXPECT_TRUE(screen->staff().at(1).isActive);
  EXPECT_FALSE(screen->busy());
  // Brings the network back before the end, so that work left over from the failed attempt can
  // finish.
  backend->offline = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy(); }, 30000));
}

TEST_F(StaffScreenTest, ARetryAfterAFailedRegistrationReusesTheTitleMadeBefore) {
  open(true);
  // Counts the titles made. The number goes into the id as well, so a second title would show up
  // as j-new-2 in the registration.
  int made = 0;
  rpc.answer("hotel_job_add", [&](const QJsonObject &p) {
    // The label below has spaces around it, so this also shows that the name is trimmed before it
    // is sent.
    EXPECT_EQ(p.value("p_name"), QJsonValue(u"مسؤول المسبح"_s));
    return QJsonValue(u"j-new-%1"_s.arg(++made));
  });
  rpc.refuse("hotel_staff_add_nologin", "تعذّر", "P0001");
  // The jobId "__c" asks for a new title named by jobLabel, so the registration takes two calls:
  // one makes the title, the next adds the employee. Here the first succeeds and the second fails.
  QHash<QString, QJsonValue> result{{"name", "علي"},        {"jobId", "__c"},
                                    {"jobLabel", " مسؤول المسبح "}, {"track", "1"},
                                    {"phoneRaw", "091 2345678"}, {"base", "0"}};
  const auto first = test::await(screen->createNoLogin(result));
  // createNoLogin returns a message on failure and nullopt on success, so the EXPECT_FALSE on the
  // retry means that it worked.
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->startsWith(u"تعذّر\n[تفصيل فني] "_s));
  rpc.reply("hotel_staff_add_nologin", "e7");
  // The reloaded list does not contain the title, so the retry cannot find it there and has to use
  // the id kept from the first attempt.
  rpc.reply("hotel_jobs_list", QJsonArray{});
  EXPECT_FALSE(test::await(screen->createNoLogin(result)));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(rpc.last("hotel_staff_add_nologin").value("p_job"), QJsonValue("j-new-1"));
  // The telephone is sent as typed, spaces included, not in its international form.
  EXPECT_EQ(rpc.last("hotel_staff_add_nologin").value("p_phone"), QJsonValue("091 2345678"));
}

TEST_F(StaffScreenTest, FollowUpsNameEachFailureAndTheRestStillRuns) {
  // Fails the first call of the job and pay block. The outlet and treasury calls succeed and the
  // username call throws, so failures lie on both sides of steps that must still run.
  rpc.refuse("hotel_staff_set_job", "لا", "P0001");
  rpc.reply("hotel_outlet_staff_set", QJsonValue());
  backend->procedures["hotel_staff_set_treasury"] = [](const QJsonValue &) { return QJsonValue(); };
  // The return type has to be written out: a body that only throws would be deduced as void, which
  // does not convert to the procedure's result.
  backend->procedures["hotel_staff_set_username"] = [](const QJsonValue &) -> QJsonValue {
    throw BackendError("اسم المستخدم مستخدم", "P0001");
  };
  staff::WizardResult r{{"role", "outlet"},     {"jobId", "j-rec"},  {"jobLabel", ""},
                        {"track", "1"},         {"hs", QJsonValue()}, {"he", QJsonValue()},
                        {"base", "1200"},       {"housing", "0"},   {"transport", "0"},
                        {"other", "0"},         {"outlet", "o1"},   {"outRole", "cashier"},
                        {"treMode", "existing"}, {"treId", "t1"},   {"uname", "ali"}};
  // Stands in for the page's title lookup and hands back the id it is given, so it must get one; r
  // carries j-rec. The parameters are taken by value because a coroutine may still run after its
  // caller's temporaries are gone.
  const staff::ResolveJob resolve = [](std::optional<QString> id,
                                       QString) -> QCoro::Task<QString> { co_return *id; };
  const auto done = test::await(staff::onboard(kPid, "e5", r, resolve));
  // The failures come in the order of the steps, job before username, and they are whole phrases
  // because onboardedMessage joins them into one sentence.
  EXPECT_EQ(done.failures, QStringList({u"تعذّر حفظ الوظيفة أو الراتب"_s,
                                        u"تعذّر حفظ اسم المستخدم — عيّنه من القائمة"_s}));
  // After a refusal the result carries no username, so a caller cannot show one that was not
  // stored.
  EXPECT_FALSE(done.username);
  EXPECT_EQ(rpc.count("hotel_payroll_set_profile"), 0); // the block stopped at the job
  EXPECT_EQ(rpc.last("hotel_outlet_staff_set").value("p_employee"), QJsonValue("e5"));
  // Counted on the backend and not on rpc, since this procedure was set there directly.
  EXPECT_EQ(backend->rpcCount("hotel_staff_set_treasury"), 1);
  EXPECT_EQ(staff::onboardedMessage("علي", done.failures),
            u"أُنشئ علي، لكن: تعذّر حفظ الوظيفة أو الراتب، تعذّر حفظ اسم المستخدم — عيّنه من القائمة"_s);
  // The role reaches the local database in spite of the two failures, so the new employee has it
  // there without a reload.
  const auto roles = LocalDb::all("hotel_staff_roles");
  EXPECT_TRUE(std::any_of(roles.begin(), roles.end(), [](const Row &row) {
    return row.value("employee_id") == QJsonValue("e5") && row.value("role") == QJsonValue("outlet");
  }));
}

} // namespace

namespace {

// The dialog titled so among the open windows, or null.
QDialog *dialogTitled(const QString &title) {
  // The list of top-level widgets also holds closed dialogs that are not deleted yet, hence the
  // visibility check: after a dialog closes, the tests expect null here.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->windowTitle() == title)
      return d;
  return nullptr;
}

// Handles pending events first, so the picture shows the latest layout. The folder must exist
// already, because saving does not create it; StaffShots makes it.
void shoot(QWidget *w, const QString &name) {
  QCoreApplication::processEvents();
  w->grab().save(qEnvironmentVariable("VEL_SHOTS") + "/" + name + ".png");
}

// Pictures of the staff page and its dialogs for a person to look at: only
// when VEL_SHOTS names a folder.
// The wizard's widget of that name in the body it shows now (a rebuild
// leaves the old body hidden until it is deleted).
template <typename T> T *shown(QDialog *wizard, const QString &name) {
  // Hidden widgets of the same name are passed over, so a pointer from here is good only until the
  // next rebuild. Look the widget up again after each step that redraws the dialog.
  for (T *w : wizard->findChildren<T *>(name))
    if (w->isVisibleTo(wizard)) return w;
  return nullptr;
}

// Needs an open page, from whose staff list it copies the member. It starts setPin without
// awaiting it and finds the dialog by its title, which includes the employee's name. On a timeout
// it returns null, so the caller has to assert.
QDialog *StaffScreenTest::pinDialogForSalem() {
  HotelStaffMember salem;
  for (const HotelStaffMember &m : screen->staff())
    if (m.id == "e1") salem = m;
  start(screen->setPin(salem));
  const QString title = u"رمز الدخول — سالم"_s;
  return QTest::qWaitFor([&] { return dialogTitled(title); }, 30000) ? dialogTitled(title)
                                                                     : nullptr;
}

// Needs an open page. Opens the wizard, types the name and picks the job through the picker, as a
// user would; null means that one of the three waits ran out. It leaves the wizard on its first
// step with login unchanged.
QDialog *StaffScreenTest::wizardForRana() {
  start(screen->addEmployee());
  if (!QTest::qWaitFor([&] { return dialogTitled(u"إنشاء موظف جديد"_s); }, 30000)) return nullptr;
  QDialog *wizard = dialogTitled(u"إنشاء موظف جديد"_s);
  shown<QLineEdit>(wizard, "name")->setText(u"رنا"_s);
  shown<QPushButton>(wizard, "jobPick")->click();
  if (!QTest::qWaitFor([&] { return dialogTitled(u"الوظيفة"_s); }, 30000)) return nullptr;
  auto *list = dialogTitled(u"الوظيفة"_s)->findChild<QListWidget *>("jobs");
  // Emits the signal directly, so no mouse position is needed. Row 1 holds the reception title
  // from SetUp, which the wait below confirms by the button's text.
  emit list->itemClicked(list->item(1));
  // Waits for the picked title to appear, since the picker's answer reaches the wizard through a
  // coroutine and not inside the click.
  const bool picked = QTest::qWaitFor([&] {
    return shown<QPushButton>(wizard, "jobPick")->text().startsWith(u"موظف استقبال"_s);
  }, 30000);
  return picked ? wizard : nullptr;
}

TEST_F(StaffScreenTest, TheWizardRefusesPayThatReadsTwoWaysAndSendsWhatTheSalaryFileReads) {
  rpc.reply("hotel_outlet_list", QJsonObject{{"outlets", QJsonArray{}}});
  rpc.reply("hotel_staff_add_nologin", "e9");
  open(true);
  QDialog *wizard = wizardForRana();
  ASSERT_TRUE(wizard);
  // The pay fields are looked up only after their section has been opened, so the wait for base
  // has to come before the typing.
  shown<QToolButton>(wizard, u"الراتب والبدلات"_s)->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<QLineEdit>(wizard, "base"); }, 30000));
  // One good and one bad amount together: the error must appear on housing alone, and the good
  // amount must not be sent without it.
  shown<QLineEdit>(wizard, "base")->setText(u"1,500"_s);
  shown<QLineEdit>(wizard, "housing")->setText(u"1,5000"_s);

  // "1,5000" is neither grouped thousands nor a decimal comma: refused, nothing sent.
  shown<QPushButton>(wizard, "main")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<QLabel>(wizard, "error:housing"); }, 30000));
  EXPECT_EQ(shown<QLabel>(wizard, "error:housing")->text(), u"أدخل مبلغاً صحيحاً"_s);
  EXPECT_FALSE(shown<QLabel>(wizard, "error:base"));
  EXPECT_EQ(rpc.count("hotel_staff_add_nologin"), 0);

  shown<QLineEdit>(wizard, "housing")->setText(u"12,500.75"_s);
  shown<QPushButton>(wizard, "main")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rpc.count("hotel_staff_add_nologin") == 1; }, 30000));
  const QJsonObject sent = rpc.last("hotel_staff_add_nologin");
  // "1,500" arrives as 1500 and not as 1.5: three digits after the comma make a thousands group.
  // In "12,500.75" the comma groups and the point starts the decimals.
  EXPECT_EQ(sent.value("p_base").toDouble(), 1500);
  EXPECT_EQ(sent.value("p_housing").toDouble(), 12500.75);
  // This field was left untouched, and an empty amount counts as zero.
  EXPECT_EQ(sent.value("p_other").toDouble(), 0);
  // Lets the registration's coroutine finish, since it uses the page that TearDown destroys.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy(); }, 30000));
}

// An Arabic keyboard types Arabic-Indic or extended Arabic-Indic digits: each PIN entry of
// the page reads them as the digits they are, and the new account's password is six ASCII
// digits.
TEST_F(StaffScreenTest, PinsTypedInArabicIndicDigitsAreTheirDigits) {
  // Sends one key event per character, so the digits go through the field's own input handling,
  // which setText would partly bypass. The text of the event is what the field inserts; the key
  // code merely repeats the character.
  const auto press = [](QWidget *w, const QString &digits) {
    for (const QChar c : digits)
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.unicode()), QString(c), Qt::NoModifier);
  };
  // Filled by the fake account function when the wizard calls it. It is captured by reference, so
  // it has to outlive that call, and while empty it tells the wait below that no account has been
  // made.
  QJsonObject created;
  backend->functions["manage-provider-employee"] = [&created](const QJsonValue &body) {
    created = body.toObject();
    return QJsonObject{{"id", "e9"}};
  };
  rpc.reply("hotel_outlet_list", QJsonObject{{"outlets", QJsonArray{}}});
  rpc.reply("hotel_staff_set_job", QJsonValue());
  rpc.reply("hotel_payroll_set_profile", QJsonValue());
  open(true);

  // A device PIN for salem: both fields in Arabic digits pass the checks.
  QDialog *pin = pinDialogForSalem();
  ASSERT_TRUE(pin);
  // Kept as a copy, because the dialog may be deleted once it closes and pin must not be used
  // after that.
  const QString title = pin->windowTitle();
  press(shown<QLineEdit>(pin, "pin"), u"٥٨٢٩١٣"_s);
  // The same PIN in the other set of digits. As typed, the two fields differ in all six
  // characters, so they match only if both are read as 582913 before the comparison.
  press(shown<QLineEdit>(pin, "pin2"), u"۵۸۲۹۱۳"_s);
  shown<QPushButton>(pin, "main")->click();
  // The dialog closing is the sign of success, since a refused PIN keeps it open.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogTitled(title); }, 30000))
      << texts().join(u" | "_s).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy(); }, 30000));

  // The wizard's PIN of a new account.
  QDialog *wizard = wizardForRana();
  ASSERT_TRUE(wizard);
  // With login on, the main button leads to a second step that holds the username and the PIN,
  // instead of saving at once.
  shown<QCheckBox>(wizard, "login")->setChecked(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<QPushButton>(wizard, "main"); }, 30000));
  shown<QPushButton>(wizard, "main")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<QLineEdit>(wizard, "uname"); }, 30000));
  shown<QLineEdit>(wizard, "uname")->setText(u"rana"_s);
  QLineEdit *typed = shown<QLineEdit>(wizard, "pin");
  // Selects what the field may already hold, so the typed digits replace it and are not added to
  // it.
  typed->selectAll();
  press(typed, u"٥٨٢٩١٣"_s);
  shown<QPushButton>(wizard, "main")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !created.isEmpty(); }, 30000));
  EXPECT_EQ(created.value("password"), QJsonValue("582913"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy(); }, 30000));
  drain();
}

// The device PIN dialog takes six digits once Arabic-Indic ones are read, and refuses all
// else with its own sentence before any other check. The second field never matches, so a
// PIN that passes comes to the weakness or the match check and the dialog stays.
TEST_F(StaffScreenTest, TheSetPinDialogTakesExactlySixDigits) {
  open(true);
  // A QPointer turns null when the dialog is deleted, so the loop can notice that it has gone
  // without touching freed memory.
  const QPointer<QDialog> dlg = pinDialogForSalem();
  ASSERT_TRUE(dlg);
  const QString title = dlg->windowTitle();
  for (const test::PinCase &c : test::kPinCases) {
    const QString typed = QString::fromUtf8(c.typed);
    SCOPED_TRACE(typed.toStdString());
    // Remembered just for comparison. A refusal rebuilds the body with a new field, so a different
    // pointer in the wait below means that the error shown belongs to this attempt and not to the
    // previous one.
    QLineEdit *first = shown<QLineEdit>(dlg, "pin");
    first->setText(typed);
    shown<QLineEdit>(dlg, "pin2")->setText(u"000000"_s);
    shown<QPushButton>(dlg, "main")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !dlg || !dlg->isVisible() || shown<QLineEdit>(dlg, "pin") != first; }, 30000));
    // Ends the test if the dialog closed, because the label lookups below would have no dialog to
    // search.
    ASSERT_TRUE(dlg && dlg->isVisible());
    // Mirrors the order of the dialog's checks: six digits first, then weakness, then the match. A
    // PIN that passes the first two must reach the mismatch sentence, which shows that it was
    // accepted so far.
    const QString said = !c.pin ? u"الرمز 6 أرقام."_s
                         : DesktopAuth::weakPin(DesktopAuth::pinDigits(typed))
                             ? u"رمز بسيط جداً (أرقام متكررة أو متتابعة)."_s
                             : u"الرمزان غير متطابقين."_s;
    ASSERT_TRUE(shown<QLabel>(dlg, "error"));
    EXPECT_EQ(shown<QLabel>(dlg, "error")->text(), said);
  }
  shown<QPushButton>(dlg, "cancel")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogTitled(title); }, 30000));
  drain();
}

// Nothing asks a manager to change the temporary password at the first sign-in, so neither
// the form nor the credentials the owner hands over say it will.
TEST_F(StaffScreenTest, AManagersTemporaryPasswordComesWithNoPromiseOfAChange) {
  backend->functions["manage-provider-employee"] = [](const QJsonValue &) {
    return QJsonObject{{"id", "m9"}, {"tempPassword", "Tq7xw2pa9k"}};
  };
  backend->procedures["hotel_manager_perms_set"] = [](const QJsonValue &) { return QJsonValue(); };
  backend->procedures["vel_username_set_for"] = [](const QJsonValue &) { return QJsonValue(); };
  auto &s = open(true);
  // Collects the visible labels that mention the first sign-in. It returns the texts and not a
  // flag, so a failure prints the wording found.
  const auto promised = [](QDialog *d) {
    QStringList found;
    for (QLabel *l : d->findChildren<QLabel *>())
      if (l->isVisibleTo(d) && l->text().contains(u"أول دخول"_s)) found << l->text();
    return found;
  };
  start(s.addManager());
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogTitled(u"إنشاء مدير الفندق"_s); }, 30000));
  QDialog *form = dialogTitled(u"إنشاء مدير الفندق"_s);
  EXPECT_EQ(promised(form), QStringList());
  shown<QLineEdit>(form, "name")->setText(u"سالم الورفلي"_s);
  shown<QLineEdit>(form, "uname")->setText(u"salem.w"_s);
  shown<QLineEdit>(form, "phone")->setText(u"0912345678"_s);
  // The form's confirm makes the account, and the credentials dialog opens only after that, so it
  // has to be waited for.
  shown<QPushButton>(form, "main")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogTitled(u"بيانات دخول المدير"_s); }, 30000));
  QDialog *cred = dialogTitled(u"بيانات دخول المدير"_s);
  // Makes sure that the note is there, so the empty list below cannot come merely from a missing
  // note.
  ASSERT_TRUE(shown<QLabel>(cred, "credNote"));
  EXPECT_EQ(promised(cred), QStringList());
  // Closing the credentials lets addManager go on, and the wait below covers both the dialog and
  // the page's remaining work.
  cred->reject();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !screen->busy() && !dialogTitled(u"بيانات دخول المدير"_s); }, 30000));
  drain();
}

TEST_F(StaffScreenTest, StaffShots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  // Checked before anything is built, so an ordinary run skips the test without opening the page.
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  QDir().mkpath(folder);
  // Adds the variety the pictures need: a third role, a suspended person without a role, and a
  // manager. Together with the replaced answers below, this has to come before open.
  person("e3", "خالد الترهوني", "housekeeping");
  person("e4", "عمر المصراتي", "", false);
  person("m1", "سالم الورفلي", "manager");
  rpc.reply("hotel_staff_job_info",
            QJsonObject{{"e1", QJsonObject{{"label", "موظف استقبال"}, {"track", true}}},
                        {"e3", QJsonObject{{"label", "مشرفة / مشرف طابق"}, {"track", false}}}});
  rpc.reply("hotel_treasury_staff_get",
            QJsonObject{{"assigned", QJsonArray{QJsonObject{
                                         {"employee_id", "e1"}, {"treasury_id", "t1"}, {"level", 1}}}},
                        {"assignable", QJsonArray{QJsonObject{{"id", "t1"}, {"name", "خزينة الاستقبال"}},
                                                  QJsonObject{{"id", "t2"}, {"name", "درج المطعم"}}}}});
  backend->procedures["hotel_staff_logins"] = [](const QJsonValue &) {
    return QJsonObject{{"usernames", QJsonObject{{"e1", "salem"}}},
                       {"locks", QJsonObject{{"e2", QJsonObject{{"device", "RECEPTION-PC"}}}}}};
  };
  rpc.reply("hotel_outlet_list",
            QJsonObject{{"outlets", QJsonArray{QJsonObject{
                                        {"id", "o1"}, {"name", "المطعم"}, {"icon", "🍽️"}, {"kind", "items"}}}}});
  auto &s = open(true);
  s.resize(980, 1800);
  shoot(&s, "staff_tab1");
  s.setTab(2);
  shoot(&s, "staff_tab2");
  s.setTab(1);

  start(s.addEmployee());
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogTitled(u"إنشاء موظف جديد"_s); }, 30000));
  QDialog *wizard = dialogTitled(u"إنشاء موظف جديد"_s);
  shoot(wizard, "wizard_step1");
  // Confirms the empty form on purpose, to get a picture of its errors; the fields are filled in
  // afterwards.
  wizard->findChild<QPushButton *>("main")->click();
  QTest::qWait(50);
  shoot(wizard, "wizard_errors");
  wizard->findChild<QCheckBox *>("login")->setChecked(true);
  // Gives the wizard time to redraw for the new login state before its fields are looked up again.
  QTest::qWait(50);
  wizard->findChild<QLineEdit *>("name")->setText(u"رنا الكيلاني"_s);
  wizard->findChild<QPushButton *>("jobPick")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogTitled(u"الوظيفة"_s); }, 30000));
  QDialog *picker = dialogTitled(u"الوظيفة"_s);
  shoot(picker, "job_picker");
  auto *list = picker->findChild<QListWidget *>("jobs");
  emit list->itemClicked(list->item(1));
  QTest::qWait(50);
  wizard->findChild<QPushButton *>("main")->click();
  QTest::qWait(50);
  shoot(wizard, "wizard_step2");
  // Leaves the wizard without saving, so no account is made and the page is free for the next
  // dialog.
  wizard->reject();
  QTest::qWait(50);

  start(s.editTreasuries(s.staff().at(0)));
  QTest::qWait(50);
  shoot(s.openDialog(), "treasuries");
  // Each dialog is closed before the next one starts, because openDialog gives just one dialog and
  // the next picture must not show the old one.
  qobject_cast<QDialog *>(s.openDialog())->reject();
  start(s.editJob(s.staff().at(0)));
  QTest::qWait(50);
  shoot(s.openDialog(), "job");
  qobject_cast<QDialog *>(s.openDialog())->reject();

  backend->procedures["hotel_manager_perms_get"] = [](const QJsonValue &) { return QJsonObject{}; };
  HotelStaffMember manager;
  for (const auto &m : s.staff())
    if (m.id == "m1") manager = m;
  // Waits for the dialog and not for a fixed time, since the stored rights are fetched first and
  // the dialog can come later.
  start(s.editManagerPerms(manager));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return s.openDialog() != nullptr && s.openDialog()->isVisible(); }, 30000));
  QTest::qWait(50);
  shoot(s.openDialog(), "manager_perms");
  qobject_cast<QDialog *>(s.openDialog())->reject();

  start(s.addManager());
  QTest::qWait(50);
  shoot(s.openDialog(), "manager_new");
  qobject_cast<QDialog *>(s.openDialog())->reject();

  bool done = false;
  // The flag comes in as a pointer parameter and not as a capture: a coroutine keeps its
  // parameters in its own frame, while captures stay in the lambda object. It is set once the
  // dialog's await has ended, whatever was chosen.
  const auto time = [](bool *done) -> QCoro::Task<void> {
    co_await pickTimeDialog(nullptr, u"بداية الدوام"_s, staff::TimeOfDay{7, 32});
    *done = true;
  };
  start(time(&done));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogTitled(u"بداية الدوام"_s); }, 30000));
  shoot(dialogTitled(u"بداية الدوام"_s), "time_dialog");
  dialogTitled(u"بداية الدوام"_s)->reject();
  // The coroutine writes to a local variable, so it has to end before the test returns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
  drain();
}

} // namespace
