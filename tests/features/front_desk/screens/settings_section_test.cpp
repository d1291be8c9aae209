// The settings section: the day start stored whether or not the hotel has a
// settings row, "saved" only once stored, the logo row for full access only.
#include "main_screen_fixture.h"

#include "core/ui/hs_snack_bar.h"
#include "features/account/hotel_profile_settings.h"
#include "features/front_desk/screens/settings/settings_section.h"
#include "features/hotel_common/hotel_branding.h"
#include "features/reports/hotel_metrics_service.h"

#include <QComboBox>
#include <QTest>

using namespace desk;

namespace {

QList<Row> settingsRows() {
  QList<Row> out;
  for (const Row &r : LocalDb::all("hotel_system_settings"))
    if (r.value("provider_id") == kHotel) out << r;
  return out;
}

TEST_F(DeskTest, DayStartIsStoredWithOrWithoutASettingsRow) {
  ASSERT_TRUE(settingsRows().isEmpty());
  test::await(HotelMetricsService::saveDayStartHour(kHotel, 12));
  ASSERT_EQ(settingsRows().size(), 1);
  EXPECT_EQ(test::await(HotelMetricsService::dayStartHour(kHotel)), 12);

  put("hotel_system_settings", {{"provider_id", kHotel}, {"enabled", true}, {"day_start_hour", 4}});
  test::await(HotelMetricsService::saveDayStartHour(kHotel, 0));
  ASSERT_EQ(settingsRows().size(), 1);
  EXPECT_EQ(settingsRows()[0].value("day_start_hour").toInt(), 0);
  EXPECT_EQ(settingsRows()[0].value("enabled"), QJsonValue(true));
}

class SettingsSectionTest : public MainScreenTest {
protected:
  void SetUp() override {
    MainScreenTest::SetUp();
    // Another test of the same run may have put a plain view in its place.
    PageRegistry::global().provide("set", [](const PageContext &ctx, QWidget *parent) {
      return new HsSettingsSection(*HotelSystemScreen::of(ctx), parent);
    });
  }
  HsSettingsSection *openSettings() {
    open();
    screen->setSection("set");
    settle();
    quiet();
    return shown<HsSettingsSection>();
  }
  // Lets the profile forms finish their reads (the section draws again once
  // the profile has loaded), so nothing is left waiting when the test ends.
  void quiet() {
    for (int round = 0; round < 3; ++round) {
      (void)QTest::qWaitFor([&] {
        for (auto *f : screen->findChildren<HotelProfileSettings *>())
          if (!f->loaded()) return false;
        return true;
      }, 30000);
      settle();
    }
  }
  void TearDown() override {
    if (screen) quiet();
    MainScreenTest::TearDown();
  }
};

TEST_F(SettingsSectionTest, ChoosingTheDayStartSavesThenSays) {
  signIn({}, {}, true);
  HsSettingsSection *set = openSettings();
  ASSERT_NE(set, nullptr);
  EXPECT_NE(set->findChild<QWidget *>("logoRow"), nullptr);
  QComboBox *box = set->dayStartBox();
  ASSERT_EQ(box->count(), 13);
  EXPECT_EQ(box->itemText(12), "12:00");
  EXPECT_EQ(box->currentText(), "06:00");

  test::await(set->chooseDayStart(12));
  EXPECT_EQ(screen->dayStartHour(), 12);
  EXPECT_EQ(test::await(HotelMetricsService::dayStartHour(kHotel)), 12);
  HsSnackBar *bar = hs::currentSnackBar(screen.get());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->text(), "حُفظت بداية اليوم الفندقي");
}

TEST_F(SettingsSectionTest, WithoutFullAccessTheFormHasNoLogoRow) {
  signIn("manager", {"set"});
  HsSettingsSection *set = openSettings();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->findChild<QWidget *>("logoRow"), nullptr);
  EXPECT_NE(set->findChild<QComboBox *>("dayStartBox"), nullptr);
}

TEST_F(SettingsSectionTest, LogoButtonsFollowTheLogoAndAPickInFlightIgnoresASecondTap) {
  signIn({}, {}, true);
  HsSettingsSection *set = openSettings();
  settle();
  auto *pick = set->findChild<QPushButton *>("pickLogo");
  auto *remove = set->findChild<QPushButton *>("removeLogo");
  ASSERT_TRUE(pick && remove);
  EXPECT_EQ(pick->text(), "اختيار صورة الشعار");
  EXPECT_FALSE(remove->isVisibleTo(set));

  int asked = 0;
  HotelBranding::setPickerForTests([&](QWidget *) -> QCoro::Task<std::optional<QByteArray>> {
    ++asked;
    co_return std::optional<QByteArray>(QByteArray("not an image"));
  });
  auto first = set->pickLogo();
  auto second = set->pickLogo(); // ignored while the first runs
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(hs::currentSnackBar(screen.get())->text(),
            "تعذّرت قراءة الصورة. اختر ملف PNG أو JPG صالحاً.");
  // The section may have been drawn again meanwhile (the profile loaded).
  EXPECT_TRUE(set->findChild<QPushButton *>("pickLogo")->isEnabled());
  EXPECT_FALSE(screen->viewState().logoBusy);
  HotelBranding::resetForTests();
}

} // namespace
