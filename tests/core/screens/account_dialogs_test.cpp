/*
 * Drives the password reset and username dialogs through their fields and buttons, against a fake
 * backend whose replies each test scripts. A click starts a request, processEvents lets the answer
 * arrive, and the shown error, the step or the dialog's visibility is then compared. Request
 * bodies are recorded as well, which tells a refusal made in the dialog from one made by the
 * backend. Fields are found by accessible name and buttons by their text, so a changed label
 * breaks the lookups.
 */
#include "support/fake_backend.h"
#include "test_support.h"

#include "core/screens/account_dialogs.h"
#include "offline/desktop_auth.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class AccountDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    fake = new test::FakeBackend;
    BackendClient::setInstance(fake);
  }
  void TearDown() override { BackendClient::setInstance(nullptr); }
  test::FakeBackend *fake = nullptr;
};

// Skips hidden buttons, so the dialog must be shown first, and null can mean hidden as well as
// absent.
QPushButton *button(QWidget *w, const QString &text) {
  for (auto *b : w->findChildren<QPushButton *>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

// Matches hidden fields too. The callers use the result without a check, so an unknown name
// crashes the test instead of failing an expectation.
QLineEdit *edit(QWidget *w, const QString &name) {
  for (auto *e : w->findChildren<QLineEdit *>())
    if (e->accessibleName() == name) return e;
  return nullptr;
}

// Empty when no error label is visible, so a stale text in a hidden label does not count.
QString shownError(QWidget *w) {
  for (auto *l : w->findChildren<QLabel *>())
    if (l->objectName() == "error" && l->isVisible()) return l->text();
  return {};
}

// No value means success; otherwise the result is the text to show. The backend's own text is used
// whether it comes in a reply with ok false or in the body of a thrown function error. Without
// such a text the general message stands in, and a network failure has a message of its own.
TEST_F(AccountDialogs, ResetCallMapsEveryKindOfReply) {
  struct Case {
    const char *name;
    std::function<QJsonValue()> reply;
    std::optional<QString> expected;
  } cases[] = {
      {"ok",
       [] {
         return QJsonObject{{"ok", true}};
       },
       std::nullopt},
      {"error text",
       [] {
         return QJsonObject{{"ok", false}, {"error", "الحساب غير موجود"}};
       },
       QStringLiteral("الحساب غير موجود")},
      {"odd reply", [] { return QJsonValue("yes"); }, QStringLiteral("تعذّر تنفيذ الطلب.")},
      {"failure with text",
       []() -> QJsonValue {
         throw BackendFunctionError("x", 400, QJsonObject{{"error", "رمز خاطئ"}});
       },
       QStringLiteral("رمز خاطئ")},
      {"failure without text",
       []() -> QJsonValue { throw BackendFunctionError("x", 500, QJsonValue("boom")); },
       QStringLiteral("تعذّر تنفيذ الطلب.")},
      {"no network", []() -> QJsonValue { throw BackendNetworkError("down"); },
       QStringLiteral("تعذّر الاتصال بالخادم. هذه الخدمة تحتاج إنترنت.")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fake->functions["vel-password-reset"] = [&](const QJsonValue &) { return c.reply(); };
    EXPECT_EQ(test::await(PasswordResetDialog::resetCall(QJsonObject{{"action", "request"}})),
              c.expected)
        << c.name;
  }
}

TEST_F(AccountDialogs, ResetDialogRequestsACodeThenSetsThePassword) {
  QList<QJsonObject> bodies;
  fake->functions["vel-password-reset"] = [&](const QJsonValue &body) -> QJsonValue {
    bodies << body.toObject();
    return QJsonObject{{"ok", true}};
  };
  PasswordResetDialog dlg(QStringLiteral("owner.hotel"));
  dlg.show();
  EXPECT_EQ(edit(&dlg, "اسم المستخدم أو رقم الهاتف")->text(), QStringLiteral("owner.hotel"));
  button(&dlg, "إرسال الرمز")->click();
  QCoreApplication::processEvents();
  ASSERT_EQ(dlg.step(), 1);
  // value(0) gives an empty object when nothing was sent, so a missing request fails the
  // comparison instead of reading past the list.
  EXPECT_EQ(bodies.value(0), (QJsonObject{{"action", "request"}, {"identifier", "owner.hotel"}}));

  // Five digits, then a letter among six characters, then a repeat that differs only by a trailing
  // space: spaces in a password count and are not trimmed away.
  struct Case {
    const char *code, *pw, *repeat, *error;
  } refusals[] = {
      {"12345", "Secret1", "Secret1", "رمز التحقق 6 أرقام."},
      {"12a456", "Secret1", "Secret1", "رمز التحقق 6 أرقام."},
      {"123456", "Secret1", "Secret1 ", "كلمتا المرور غير متطابقتين."},
  };
  for (const auto &c : refusals) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << ", repeat " << c.repeat);
    edit(&dlg, "رمز التحقق")->setText(c.code);
    edit(&dlg, "كلمة المرور الجديدة")->setText(c.pw);
    edit(&dlg, "أعد كتابة كلمة المرور")->setText(c.repeat);
    button(&dlg, "تغيير كلمة المرور")->click();
    EXPECT_EQ(shownError(&dlg), QString::fromUtf8(c.error)) << c.code;
  }
  EXPECT_EQ(bodies.size(), 1) << "nothing is sent for a refused entry";

  // Code 123456 and password Secret1 are still in their fields from the last refused row, so only
  // the repeat needs correcting.
  edit(&dlg, "أعد كتابة كلمة المرور")->setText("Secret1");
  button(&dlg, "تغيير كلمة المرور")->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dlg.succeeded());
  EXPECT_EQ(bodies.value(1), (QJsonObject{{"action", "confirm"},
                                          {"identifier", "owner.hotel"},
                                          {"code", "123456"},
                                          {"new_password", "Secret1"}}));
  // After success the action button is gone from view and a closing button takes its place.
  EXPECT_FALSE(button(&dlg, "تغيير كلمة المرور"));
  ASSERT_TRUE(button(&dlg, "إغلاق"));
}

TEST_F(AccountDialogs, UsernameDialogStaysOpenUntilTheBackendAcceptsTheName) {
  test::FreshDb db;
  LocalUser user;
  user.uid = "u1";
  user.providerId = "h1";
  DesktopAuth::setNeedsUsername(true);
  QJsonObject sent;
  fake->procedures["vel_username_set"] = [&](const QJsonValue &params) -> QJsonValue {
    sent = params.toObject();
    // Name x is refused with a reason and y with an empty one; every other name is accepted.
    if (params.toObject().value("p_username").toString() == "x")
      throw BackendError("اسم المستخدم غير صالح", "P0001");
    if (params.toObject().value("p_username").toString() == "y") throw BackendError("", "P0001");
    return QJsonValue(true);
  };
  UsernameDialog dlg(user);
  dlg.show();
  // The fake refuses exactly "x". Were the spaces sent along, the name would be accepted and the
  // dialog would close.
  edit(&dlg, "اسم المستخدم")->setText(" x ");
  button(&dlg, "حفظ ومتابعة")->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(shownError(&dlg), QStringLiteral("اسم المستخدم غير صالح"));
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(DesktopAuth::needsUsername());
  // The call goes through the base class, where reject is public, and virtual dispatch still
  // reaches the dialog's own handling.
  static_cast<QDialog &>(dlg).reject();
  EXPECT_TRUE(dlg.isVisible()) << "no way out but a saved name";

  // A refusal that gives no reason is not taken for a saved name.
  edit(&dlg, "اسم المستخدم")->setText("y");
  button(&dlg, "حفظ ومتابعة")->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(shownError(&dlg), QStringLiteral("تعذّر الحفظ، تحقق من الاتصال."));
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(DesktopAuth::needsUsername());

  edit(&dlg, "اسم المستخدم")->setText(" owner.hotel ");
  button(&dlg, "حفظ ومتابعة")->click();
  QCoreApplication::processEvents();
  // sent holds the latest call only. The spaces typed around the name are gone, and the hotel id
  // comes from the user given to the dialog.
  EXPECT_EQ(sent, (QJsonObject{{"p_pid", "h1"}, {"p_username", "owner.hotel"}}));
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_FALSE(DesktopAuth::needsUsername());
}

} // namespace
