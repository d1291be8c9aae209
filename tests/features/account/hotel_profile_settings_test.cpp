/*
 * Drives the hotel settings form as a person would, with keys and clicks, then compares the
 * visible texts with the row stored in the local database. Two ways of saving are covered: text
 * fields, country and currency wait for the save button, while language and number format are
 * stored as soon as they are picked. Widgets are looked up by their visible or accessible label,
 * so the label must be in the language the form shows at that moment. The database and
 * HotelProfile are shared state, reset around each test, and a test that needs stored settings
 * must put them before open().
 */
#include "test_support.h"

#include "core/ui/hs_pill.h"
#include "core/ui/hs_snack_bar.h"
#include "features/account/hotel_profile_settings.h"
#include "features/hotel_common/hotel_profile.h"
#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kHotel = u"5a1c2e7b-9d4f-4b6a-8c3e-1f2a3b4c5d6e"_s;

// What a person reads: the invisible direction marks taken out.
QString readable(QString text) {
  // Strips LRM, RLM, LRI and PDI, so a label that wraps a number or a phone in direction marks
  // still equals the plain text written in a test.
  for (QChar mark : {QChar(0x200E), QChar(0x200F), QChar(0x2066), QChar(0x2069)})
    text.remove(mark);
  return text;
}

// isVisibleTo(w) asks whether a label would show if w did, so hidden parts of the form are left
// out. Equal texts stay as separate entries, which lets a test count them, as with the two dial
// codes.
QStringList shownTexts(QWidget *w) {
  QStringList out;
  for (auto *l : w->findChildren<QLabel *>())
    if (l->isVisibleTo(w)) out << readable(l->text());
  return out;
}

// Compares whole labels, not parts of them: the expected text must be the label's full text,
// spacing included.
bool shows(QWidget *w, const QString &text) {
  return shownTexts(w).contains(text);
}

// Returns null when no visible field has this accessible name. After a language switch the old
// label finds nothing, so callers must ask with the new one.
QLineEdit *editOf(QWidget *w, const QString &label) {
  for (auto *e : w->findChildren<QLineEdit *>())
    if (e->accessibleName() == label && e->isVisibleTo(w)) return e;
  return nullptr;
}

QComboBox *boxOf(QWidget *w, const QString &label) {
  for (auto *b : w->findChildren<QComboBox *>())
    if (b->accessibleName() == label && b->isVisibleTo(w)) return b;
  return nullptr;
}

HsPill *pillOf(QWidget *w, const QString &label) {
  for (auto *p : w->findChildren<HsPill *>())
    if (p->label() == label && p->isVisibleTo(w)) return p;
  return nullptr;
}

// Takes the first visible button for the save button, as it has no label to go by: its text
// changes with the language. Null means that the form offers no saving, which the read-only test
// relies on.
QPushButton *saveButton(QWidget *w) {
  for (auto *b : w->findChildren<QPushButton *>())
    if (b->isVisibleTo(w)) return b;
  return nullptr;
}

// An empty string stands for no message on screen, so the result can be compared or polled without
// a null check.
QString toastOf(QWidget *w) {
  HsSnackBar *bar = hs::currentSnackBar(w);
  return bar ? bar->text() : QString();
}

// Picks an item of a drop-down with the keyboard, as a person would.
void choose(QComboBox *box, const QString &text) {
  // findText gives -1 for a missing item; stopping here keeps the loops below from chasing an
  // index that can't be reached.
  const int target = box->findText(text);
  ASSERT_GE(target, 0) << text.toStdString();
  // At most one of the two loops runs, depending on which side of the target the box stands. Items
  // passed on the way become current too, so the form may react to them before the final one.
  while (box->currentIndex() < target)
    QTest::keyClick(box, Qt::Key_Down);
  while (box->currentIndex() > target)
    QTest::keyClick(box, Qt::Key_Up);
}

// Types text key by key (QTest::keyClicks knows Latin letters only).
void type(QLineEdit *edit, const QString &text) {
  for (QChar c : text)
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Selecting everything and deleting it first makes the new text replace the loaded value; type()
// alone would add to it.
void retype(QLineEdit *edit, const QString &text) {
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  type(edit, text);
}

// Gives an empty row when the hotel has no stored settings, so isEmpty() means that nothing has
// been saved yet.
Row storedSettings() {
  for (const Row &r : LocalDb::all(u"hotel_system_settings"_s))
    if (r.value("provider_id").toString() == kHotel) return r;
  return {};
}

// Gives each test a fresh database with one registered hotel and no settings row. The form lives
// in `screen`, so a test can destroy it early to see what outlives it.
class ProfileSettings : public ::testing::Test {
protected:
  void SetUp() override {
    OfflineClient::resetForTests();
    HotelProfile::resetForTests();
    put(u"providers"_s, {{"id", kHotel}, {"name", "فندق الواحة"}, {"email", "owner@oasis.ly"}});
  }
  // The form goes first, while the profile and the client it works with are still in place; only
  // then are those reset.
  void TearDown() override {
    screen.reset();
    HotelProfile::resetForTests();
    OfflineClient::resetForTests();
  }

  static void put(const QString &table, const Row &row) {
    LocalDb::put(table, keyOf(table, row), row);
  }

  // Shows a form and returns once it has loaded; 30 seconds is only the upper limit. The reference
  // is valid until `screen` is reset or open() is called again. Callers create `top` with new and
  // don't delete it themselves.
  HotelProfileSettings &open(bool canEdit = true, QWidget *top = nullptr) {
    screen = std::make_unique<HotelProfileSettings>(kHotel, u"الواحة"_s, canEdit, top);
    screen->resize(900, 1700);
    screen->show();
    EXPECT_TRUE(QTest::qWaitFor([this] { return screen->loaded(); }, 30000));
    return *screen;
  }

  // Waits for the end of a save, whether it worked or failed, so the caller still has to check the
  // message or the stored row.
  void settleSave() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return !screen->saving(); }, 30000));
  }

  // Declared before `screen`, so it is destroyed after the form.
  test::FreshDb db;
  std::unique_ptr<HotelProfileSettings> screen;
};

TEST_F(ProfileSettings, NewHotelShowsRegistrationDataAndDefaults) {
  auto *logoRow = new QLabel(u"شعار"_s);
  HotelProfileSettings &s = open(true, logoRow);

  EXPECT_TRUE(logoRow->isVisibleTo(&s));
  // With no settings stored, the name comes from the providers row, not from the shorter name that
  // open() passes in.
  EXPECT_EQ(editOf(&s, u"اسم النشاط التجاري"_s)->text(), u"فندق الواحة"_s);
  EXPECT_EQ(boxOf(&s, u"البلد"_s)->currentText(), u"ليبيا"_s);
  EXPECT_EQ(boxOf(&s, u"العملة الافتراضية"_s)->currentText(), u"دينار ليبي — LYD"_s);
  EXPECT_EQ(boxOf(&s, u"لغة المنظومة والفواتير"_s)->currentText(), u"العربية"_s);
  EXPECT_TRUE(pillOf(&s, u"بدون فاصل"_s)->selected());
  EXPECT_FALSE(pillOf(&s, u"فاصلة ,"_s)->selected());
  EXPECT_TRUE(pillOf(&s, u"قروش — خانتان (القرش = 10 دراهم)"_s)->selected());
  EXPECT_TRUE(shows(&s, u"مثال:  1234.57 د.ل     ·     1010.00 د.ل"_s));
  EXPECT_TRUE(shows(&s, u"هكذا ستظهر:  غرفة 1   ·   الطوابق   ·   غرف"_s));
  EXPECT_TRUE(shows(&s, u"كل التعديلات محفوظة"_s));
  EXPECT_FALSE(saveButton(&s)->isEnabled());
  EXPECT_EQ(saveButton(&s)->text(), u"حفظ الإعدادات"_s);
  // Two telephone fields, each with the dial code of Libya beside it.
  EXPECT_EQ(shownTexts(&s).count(u"+218"_s), 2);
}

TEST_F(ProfileSettings, SaveWritesTheTrimmedFormAndClearsTheUnsavedMark) {
  // The stored name has spaces around it: the field shows them as stored, the preview and the
  // saved value don't. num_group is there to show that the save button leaves a key alone that it
  // doesn't own.
  put(u"hotel_system_settings"_s, {{"provider_id", kHotel},
                                   {"business_name", "  دار الضيافة  "},
                                   {"city", "طرابلس"},
                                   {"num_group", "comma"},
                                   {"language", "ar"}});
  HotelProfileSettings &s = open();
  QLineEdit *name = editOf(&s, u"اسم النشاط التجاري"_s);
  EXPECT_EQ(name->text(), u"  دار الضيافة  "_s);

  type(editOf(&s, u"رقم الهاتف الجوال"_s), u"91 234 5678"_s);
  // Only the singular is typed, yet the third sample word changes too, from the default غرف to
  // مقصورة. The spaces typed around the word reach neither the preview nor the stored value.
  type(editOf(&s, u"اسم الوحدة (مفرد)"_s), u"  مقصورة "_s);
  // The previews follow every keystroke.
  EXPECT_TRUE(shows(&s, u"جوال: +218 91 234 5678"_s));
  EXPECT_TRUE(shows(&s, u"طرابلس، ليبيا"_s));
  EXPECT_TRUE(shows(&s, u"دار الضيافة"_s));
  EXPECT_TRUE(shows(&s, u"هكذا ستظهر:  مقصورة 1   ·   الطوابق   ·   مقصورة"_s));
  EXPECT_TRUE(shows(&s, u"● تعديلات غير محفوظة"_s));
  // A disabled button ignores the click, and settleSave() would then return at once, so the test
  // stops here if saving isn't possible.
  ASSERT_TRUE(saveButton(&s)->isEnabled());

  QTest::mouseClick(saveButton(&s), Qt::LeftButton);
  settleSave();

  const Row row = storedSettings();
  EXPECT_EQ(row.value("business_name").toString(), u"دار الضيافة"_s);
  EXPECT_EQ(row.value("mobile").toString(), u"91 234 5678"_s);
  EXPECT_EQ(row.value("unit_one").toString(), u"مقصورة"_s);
  // Neither code was in the stored row nor picked in the test: the defaults on screen are saved as
  // codes, not as the names shown.
  EXPECT_EQ(row.value("country_code").toString(), u"LY"_s);
  EXPECT_EQ(row.value("currency").toString(), u"LYD"_s);
  // The registration e-mail is kept for the manager although it has no field.
  EXPECT_EQ(row.value("manager_email").toString(), u"owner@oasis.ly"_s);
  // Keys saved on their own are left alone.
  EXPECT_EQ(row.value("num_group").toString(), u"comma"_s);
  EXPECT_EQ(toastOf(&s), u"حُفظت الإعدادات"_s);
  EXPECT_FALSE(s.dirty());
  EXPECT_TRUE(shows(&s, u"كل التعديلات محفوظة"_s));
  EXPECT_FALSE(saveButton(&s)->isEnabled());
}

TEST_F(ProfileSettings, SaveNeedsABusinessName) {
  HotelProfileSettings &s = open();
  // Only the difference counts, since the queue need not be empty before the form is used.
  const int queued = LocalDb::outboxCount();
  retype(editOf(&s, u"اسم النشاط التجاري"_s), u"   "_s);
  // The preview falls back to the hotel's own name.
  EXPECT_TRUE(shows(&s, u"الواحة"_s));

  // The name is checked before any write starts, so the message is there right after the click and
  // no waiting is needed.
  QTest::mouseClick(saveButton(&s), Qt::LeftButton);
  EXPECT_EQ(toastOf(&s), u"اسم النشاط التجاري مطلوب"_s);
  EXPECT_EQ(LocalDb::outboxCount(), queued);
  EXPECT_TRUE(storedSettings().isEmpty());
  EXPECT_TRUE(s.dirty());
}

TEST_F(ProfileSettings, CountrySuggestsItsCurrencyAndDialCode) {
  HotelProfileSettings &s = open();
  choose(boxOf(&s, u"البلد"_s), u"مصر"_s);
  EXPECT_EQ(shownTexts(&s).count(u"+20"_s), 2);
  EXPECT_EQ(boxOf(&s, u"العملة الافتراضية"_s)->currentText(), u"جنيه مصري — EGP"_s);
  EXPECT_TRUE(s.dirty());

  // The suggestion works one way: the country sets the currency, but another currency leaves the
  // country as it is, and both choices are saved.
  choose(boxOf(&s, u"العملة الافتراضية"_s), u"يورو — EUR"_s);
  EXPECT_EQ(boxOf(&s, u"البلد"_s)->currentText(), u"مصر"_s);
  QTest::mouseClick(saveButton(&s), Qt::LeftButton);
  settleSave();
  EXPECT_EQ(storedSettings().value("country_code").toString(), u"EG"_s);
  EXPECT_EQ(storedSettings().value("currency").toString(), u"EUR"_s);
}

TEST_F(ProfileSettings, LanguageIsStoredAtOnceAndRedrawsInEnglish) {
  auto *logoRow = new QLabel(u"شعار"_s);
  HotelProfileSettings &s = open(true, logoRow);
  type(editOf(&s, u"المدينة"_s), u"بنغازي"_s);

  choose(boxOf(&s, u"لغة المنظومة والفواتير"_s), u"English"_s);
  ASSERT_TRUE(QTest::qWaitFor([] { return HotelProfile::isEn(); }, 30000));
  // The profile can turn English before the form has redrawn; running the pending events first
  // lets the checks below read the new labels.
  QCoreApplication::processEvents();

  EXPECT_EQ(storedSettings().value("language").toString(), u"en"_s);
  // Only the language was written; the typed city waits for the save button.
  EXPECT_FALSE(storedSettings().contains("city"));
  EXPECT_TRUE(s.dirty());
  EXPECT_TRUE(shows(&s, u"🏨 Business details"_s));
  EXPECT_TRUE(shows(&s, u"● Unsaved changes"_s));
  EXPECT_EQ(saveButton(&s)->text(), u"Save settings"_s);
  // The field is found by its English label but still holds the Arabic city, so the redraw kept
  // the unsaved draft.
  EXPECT_EQ(editOf(&s, u"City"_s)->text(), u"بنغازي"_s);
  EXPECT_EQ(boxOf(&s, u"Country"_s)->currentText(), u"Libya"_s);
  EXPECT_TRUE(shows(&s, u"Example:  1234.57 LYD     ·     1010.00 LYD"_s));
  // The same widget passed to open() is still shown, so the redraw reuses it and must not delete
  // it.
  EXPECT_TRUE(logoRow->isVisibleTo(&s));
}

TEST_F(ProfileSettings, NumberFormatIsStoredAtOnce) {
  HotelProfileSettings &s = open();
  // Each choice is waited for before the next click, and the pill is looked up again each time, so
  // no pointer is kept across a redraw.
  QTest::mouseClick(pillOf(&s, u"مسافة"_s), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return HotelProfile::current().numGroup() == "space"; }, 30000));
  QCoreApplication::processEvents();
  QTest::mouseClick(pillOf(&s, u"دراهم — ثلاث خانات (الدينار = 1000 درهم)"_s), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return HotelProfile::current().numDec() == 3; }, 30000));
  QCoreApplication::processEvents();

  // The thousands mark is a no-break space, which keeps the number on one line. With three
  // decimals 1234.567 is shown in full, where two decimals gave 1234.57.
  EXPECT_TRUE(shows(&s, u"مثال:  1\u00A0234.567 د.ل     ·     1\u00A0010.000 د.ل"_s));
  EXPECT_TRUE(pillOf(&s, u"مسافة"_s)->selected());
  EXPECT_FALSE(pillOf(&s, u"بدون فاصل"_s)->selected());
  EXPECT_EQ(storedSettings().value("num_group").toString(), u"space"_s);
  EXPECT_EQ(storedSettings().value("num_dec").toString(), u"3"_s);
  // Formats stored at once are not part of the draft, so they leave no unsaved mark behind.
  EXPECT_FALSE(s.dirty());
}

TEST_F(ProfileSettings, WithoutTheEditRightEverythingIsReadOnly) {
  put(u"hotel_system_settings"_s, {{"provider_id", kHotel}, {"business_name", "دار الضيافة"}});
  HotelProfileSettings &s = open(false);
  EXPECT_TRUE(shows(&s, u"تعديل هذه البيانات لمالك الحساب فقط."_s));
  EXPECT_EQ(editOf(&s, u"اسم النشاط التجاري"_s)->text(), u"دار الضيافة"_s);
  EXPECT_FALSE(editOf(&s, u"اسم النشاط التجاري"_s)->isEnabled());
  EXPECT_FALSE(boxOf(&s, u"لغة المنظومة والفواتير"_s)->isEnabled());
  EXPECT_FALSE(saveButton(&s));

  QTest::mouseClick(pillOf(&s, u"مسافة"_s), Qt::LeftButton);
  // There is no event to wait for when nothing should happen; the pause gives an unwanted write
  // time to land before the checks.
  QTest::qWait(50);
  EXPECT_EQ(HotelProfile::current().numGroup(), u"none"_s);
  EXPECT_FALSE(storedSettings().contains("num_group"));
}

TEST_F(ProfileSettings, FailedWritesSayWhatWasNotSavedAndKeepTheForm) {
  HotelProfileSettings &s = open();
  retype(editOf(&s, u"اسم النشاط التجاري"_s), u"دار الضيافة"_s);
  // With the database closed, the writes below fail. It must come after open(), because the form
  // needs the database to load.
  LocalDb::close();

  QTest::mouseClick(saveButton(&s), Qt::LeftButton);
  settleSave();
  EXPECT_EQ(toastOf(&s), u"تعذّر الحفظ، حاول مرة أخرى"_s);
  EXPECT_TRUE(s.dirty());
  EXPECT_EQ(editOf(&s, u"اسم النشاط التجاري"_s)->text(), u"دار الضيافة"_s);
  EXPECT_TRUE(saveButton(&s)->isEnabled());
  // The old message is taken away so that the next wait can't match a leftover one.
  hs::currentSnackBar(&s)->dismiss();

  choose(boxOf(&s, u"لغة المنظومة والفواتير"_s), u"English"_s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return toastOf(&s) == u"تعذّر حفظ اللغة"_s; }, 30000));
  EXPECT_FALSE(HotelProfile::isEn());
  // A language that couldn't be stored is not kept on screen: the box returns to the one still in
  // force.
  EXPECT_EQ(boxOf(&s, u"لغة المنظومة والفواتير"_s)->currentText(), u"العربية"_s);
  hs::currentSnackBar(&s)->dismiss();

  QTest::mouseClick(pillOf(&s, u"فاصلة ,"_s), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return toastOf(&s) == u"تعذّر حفظ صيغة الأرقام"_s; }, 30000));
  EXPECT_EQ(HotelProfile::current().numGroup(), u"none"_s);
}

TEST_F(ProfileSettings, ASaveOutlivesItsClosedForm) {
  HotelProfileSettings &s = open();
  retype(editOf(&s, u"اسم النشاط التجاري"_s), u"دار الضيافة"_s);
  QTest::mouseClick(saveButton(&s), Qt::LeftButton);
  // Destroys the form while its save may still be running. `s` dangles from here on, so the
  // outcome is watched through HotelProfile and the database instead.
  screen.reset();
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return HotelProfile::current().businessName() == u"دار الضيافة"_s; }, 30000));
  EXPECT_EQ(storedSettings().value("business_name").toString(), u"دار الضيافة"_s);
}

} // namespace
