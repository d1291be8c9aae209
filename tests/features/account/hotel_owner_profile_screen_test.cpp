/*
 * Drives the hotel owner's profile page through its own buttons and inputs against a fake backend:
 * the error card, the password change, second-factor enrolment and the sign-in list. The fixture's
 * members hold the fake's answers and are read at each call, so a test sets them before the step
 * that fetches them. Account calls are logged with their arguments, which lets a test check what
 * was sent and what was held back. After the page is shown or a button clicked, settle() has to
 * run before the result is looked at.
 */
#include "support/fake_backend.h"
#include "support/time_zone.h"
#include "test_support.h"

#include "core/ui/hs_snack_bar.h"
#include "core/ui/qr_code_view.h"
#include "features/account/hotel_owner_profile_screen.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Visibility is judged relative to w, so a hidden button with the same text is passed over; null
// when none is left.
QPushButton *buttonOf(QWidget *w, const QString &text) {
  for (auto *b : w->findChildren<QPushButton *>())
    if (b->text() == text && b->isVisibleTo(w)) return b;
  return nullptr;
}

// Inputs are found by accessible name, and hidden ones count too.
QLineEdit *inputOf(QWidget *w, const QString &name) {
  for (auto *e : w->findChildren<QLineEdit *>())
    if (e->accessibleName() == name) return e;
  return nullptr;
}

// Label texts as read, without the invisible direction marks around numbers.
bool shows(QWidget *w, const QString &text) {
  for (auto *l : w->findChildren<QLabel *>()) {
    QString shown = l->text();
    shown.remove(QChar(0x2066)).remove(QChar(0x2069));
    // Matches a whole label or one part between the dots: "PC-1 · Linux" is found by "Linux" as
    // well.
    if (shown.split(QStringLiteral(" · ")).contains(text) || shown == text)
      return l->isVisibleTo(w);
  }
  return false;
}

QString toastOf(QWidget *w) {
  HsSnackBar *bar = hs::currentSnackBar(w);
  return bar ? bar->text() : QString();
}

// Several turns, since a step resumed in one turn may start a call that is answered in a later
// one.
void settle() {
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
}

class OwnerProfile : public ::testing::Test {
protected:
  void SetUp() override {
    fake = new test::FakeBackend;
    BackendClient::setInstance(fake);
    fake->procedures["hotel_owner_profile_get"] = [this](const QJsonValue &) { return profile; };
    fake->procedures["vel_username_get"] = [](const QJsonValue &) {
      return QJsonValue("owner.hotel");
    };
    fake->procedures["vel_login_log_list"] = [this](const QJsonValue &) { return QJsonValue(log); };
    fake->account = [this](const QString &name, const QJsonArray &args) -> QJsonValue {
      // One entry is the name, a colon and the compact argument array, as in
      // verifyFactor:["f-new","ch1","123456"].
      authCalls << name + ":" + QJsonDocument(args).toJson(QJsonDocument::Compact);
      if (name == "listFactors") return factors;
      if (name == "signInWithEmail" || name == "signInWithPhone") {
        // One password is accepted for both ways of signing in; another one fails as wrong
        // credentials, which the page reports as a wrong current password.
        if (args.at(1).toString() != "Current123")
          throw BackendAuthError("Invalid login credentials", "invalid_credentials");
        return QJsonObject{};
      }
      // The fixed factor id, and the challenge id below, let the test recognise them in the later
      // verifyFactor call.
      if (name == "enrollTotp")
        return QJsonObject{{"id", "f-new"},
                           {"uri", "otpauth://totp/Zentavo%20VEL:x?secret=ABC"},
                           {"secret", "ABC"}};
      if (name == "challengeFactor") return QJsonValue("ch1");
      return QJsonObject{};
    };
  }
  void TearDown() override { BackendClient::setInstance(nullptr); }

  test::FakeBackend *fake = nullptr;
  // A QJsonValue rather than an object, so a test can also answer with something that is no
  // profile.
  QJsonValue profile =
      QJsonObject{{"name", "سالم"}, {"hotel", "فندق الواحة"}, {"login_phone", "218911234567"}};
  QJsonArray log;
  QJsonArray factors;
  QStringList authCalls;
};

TEST(OwnerProfileText, MasksAddressesAndWritesTimes) {
  // Four dotted numbers keep the first two; other text keeps what comes before its first colon, so
  // "host", which has none, becomes "host:…". Empty stays empty.
  struct Case {
    const char *ip, *shown;
  } ips[] = {{"192.0.2.17", "192.0.*.*"}, {"2001:db8::1", "2001:…"}, {"", ""}, {"host", "host:…"}};
  for (const auto &c : ips) {
    SCOPED_TRACE(c.ip);
    EXPECT_EQ(HotelOwnerProfileScreen::maskIp(c.ip), QString::fromUtf8(c.shown)) << c.ip;
  }
  // A sign-in's time on the hotel's clock (UTC+2), with the device in UTC.
  const test::TimeZone device("UTC");
  EXPECT_EQ(HotelOwnerProfileScreen::when("2026-03-04T05:06:00Z"),
            QStringLiteral("2026-03-04 07:06"));
  // 23:06 UTC plus two hours is 01:06 on the next day, so the date has to move too; the fraction
  // of a second is dropped.
  EXPECT_EQ(HotelOwnerProfileScreen::when("2026-03-03T23:06:00.123456+00:00"),
            QStringLiteral("2026-03-04 01:06"));
  // Text that is no time gives empty text.
  EXPECT_EQ(HotelOwnerProfileScreen::when("not a time"), QString());
}

TEST_F(OwnerProfile, WithoutTheProfileOnlyTheErrorCardShows) {
  // Text where an object is expected counts as no profile.
  profile = QJsonValue("nope");
  HotelOwnerProfileScreen screen("h1");
  screen.show();
  settle();
  EXPECT_TRUE(
      shows(&screen, "تعذّر تحميل الملف الشخصي: يلزم اتصال بالإنترنت وأن تكون مالك الفندق."));
  EXPECT_FALSE(buttonOf(&screen, "حفظ البيانات"));
}

TEST_F(OwnerProfile, PasswordChangeChecksBeforeAnythingIsSent) {
  HotelOwnerProfileScreen screen("h1");
  screen.resize(900, 700);
  screen.show();
  settle();
  ASSERT_FALSE(screen.loading());
  // Each row passes the checks of the rows above it and fails at its own: "Short12" has 7
  // characters, one too few, and the fourth row is long enough and confirmed but unchanged. The
  // last row passes all the local checks and fails only at the sign-in.
  struct Case {
    const char *current, *next, *confirm, *toast;
  } cases[] = {
      {"", "Longpass1", "Longpass1", "أدخل كلمة السر الحالية."},
      {"Current123", "Short12", "Short12", "كلمة السر الجديدة 8 أحرف على الأقل."},
      {"Current123", "Longpass1", "Longpass2", "تأكيد كلمة السر غير مطابق."},
      {"Current123", "Current123", "Current123", "كلمة السر الجديدة مطابقة للحالية."},
      {"Wrong12345", "Longpass1", "Longpass1", "كلمة السر الحالية غير صحيحة."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.toast);
    // Keeps each row's calls apart; after the loop the list holds the last row's, which the
    // telephone check below reads.
    authCalls.clear();
    inputOf(&screen, "كلمة السر الحالية")->setText(c.current);
    inputOf(&screen, "كلمة السر الجديدة (8 أحرف فأكثر)")->setText(c.next);
    inputOf(&screen, "تأكيد كلمة السر الجديدة")->setText(c.confirm);
    buttonOf(&screen, "تغيير كلمة السر")->click();
    settle();
    EXPECT_EQ(toastOf(&screen), QString::fromUtf8(c.toast));
    for (const QString &call : authCalls)
      EXPECT_FALSE(call.startsWith("updateUser")) << c.toast;
  }
  EXPECT_EQ(inputOf(&screen, "كلمة السر الحالية")->text(), QStringLiteral("Wrong12345"))
      << "inputs keep their text";
  // No login e-mail: the check signs in by telephone with a "+" put in front.
  EXPECT_TRUE(authCalls.contains(R"(signInWithPhone:["+218911234567","Wrong12345"])"))
      << authCalls.join("\n").toStdString();
}

TEST_F(OwnerProfile, SecondFactorEnrolShowsTheCodeAndNeedsSixDigits) {
  HotelOwnerProfileScreen screen("h1");
  screen.resize(900, 1400);
  screen.show();
  settle();
  // The fixture's factor list is empty at first, so the page offers to switch the second factor
  // on.
  EXPECT_TRUE(shows(&screen, "غير مفعّل"));
  buttonOf(&screen, "تفعيل التحقق الثنائي")->click();
  settle();
  ASSERT_FALSE(screen.findChildren<QrCodeView *>().isEmpty());
  EXPECT_FALSE(screen.findChildren<QrCodeView *>().first()->code().isNull());
  EXPECT_TRUE(shows(&screen, "ABC"));
  // Only the start of the second argument is compared; the rest of it is left open.
  EXPECT_TRUE(authCalls.last().startsWith(R"(enrollTotp:["Zentavo VEL","VEL )"));

  inputOf(&screen, "الرمز")->setText("12345");
  buttonOf(&screen, "تأكيد")->click();
  settle();
  EXPECT_EQ(toastOf(&screen), QStringLiteral("اكتب الرمز المكوّن من 6 أرقام."));
  EXPECT_TRUE(buttonOf(&screen, "تأكيد")) << "still pending";

  // Set before the confirming click, because the page must find the factor verified when it reads
  // the list again.
  factors =
      QJsonArray{QJsonObject{{"id", "f-new"}, {"factor_type", "totp"}, {"status", "verified"}}};
  inputOf(&screen, "الرمز")->setText("123456");
  buttonOf(&screen, "تأكيد")->click();
  settle();
  EXPECT_TRUE(authCalls.contains(R"(verifyFactor:["f-new","ch1","123456"])"));
  EXPECT_TRUE(buttonOf(&screen, "إيقاف التحقق الثنائي"));
}

TEST_F(OwnerProfile, SignInRowsShowDeviceTimePlaceAndTheNewestTag) {
  // The first row has no city, so its masked address stands in for the place; the second shows
  // city and country joined.
  log = QJsonArray{
      QJsonObject{{"device", "PC-1"}, {"os", "Linux"}, {"version", "1.0.5"}, {"ip", "2001:db8::1"}},
      QJsonObject{{"device", "PC-2"}, {"os", "Windows"}, {"city", "طرابلس"}, {"country", "ليبيا"}}};
  HotelOwnerProfileScreen screen("h1");
  screen.resize(900, 1400);
  screen.show();
  settle();
  EXPECT_TRUE(shows(&screen, "PC-1 · Linux · 1.0.5"));
  EXPECT_TRUE(shows(&screen, "2001:…"));
  EXPECT_TRUE(shows(&screen, "طرابلس، ليبيا"));
  EXPECT_TRUE(shows(&screen, "الأحدث"));
  EXPECT_FALSE(shows(&screen, "آخر دخول"));
}

} // namespace
