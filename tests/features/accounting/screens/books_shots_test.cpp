// Pictures of the books screen's sections for a person to look at: only when
// VEL_SHOTS names a folder.
#include "books_screen_fixture.h"

#include "features/accounting/screens/journal_section.h"
#include "support/scripted_rpc.h"

#include <QJsonArray>
#include <QPushButton>

using namespace books;

namespace {

// Fills the replica with a varied set of books and saves a picture of each view: chart, journal,
// entry form, account dialog, health banner and enable view. It checks nothing about the pictures
// and is skipped without a target folder. The views are taken in sequence from one screen, which
// is rebuilt twice: once after the health answer is scripted and once after the start date is
// removed. Each step therefore relies on the state left by the one before.
TEST_F(BooksScreenTest, Shots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  account("g1", "1000", "الأصول المتداولة", "asset", {{"is_group", true}, {"is_system", true}});
  account("cash", "1010", "الصندوق", "asset", {{"is_system", true}});
  account("bank", "1020", "البنك", "asset", {{"is_system", true}});
  account("ar", "1100", "ذمم النزلاء", "asset", {{"is_system", true}});
  account("safe", "1030", "خزينة الإدارة", "asset", {{"is_active", false}});
  account("fees", "2020", "رسوم حكومية مستحقة", "liab", {{"is_system", true}});
  account("dep", "2100", "عربون النزلاء", "liab", {{"is_system", true}});
  account("cap", "3010", "رأس المال", "equity", {{"is_system", true}});
  account("rooms", "4010", "إيراد الغرف", "rev", {{"is_system", true}});
  account("svc", "4020", "إيراد الخدمات", "rev", {{"is_system", true}});
  account("disc", "4090", "خصومات مسموحة", "rev", {{"is_contra", true}});
  account("sal", "5010", "رواتب وأجور", "exp", {{"is_system", true}});
  account("pow", "5020", "كهرباء ومياه", "exp");
  entry("o1", 1, "2025-01-01", "posted", "cash", "cap", 50000, "opening", "الرصيد الافتتاحي");
  entry("c1", 2, "2025-03-01", "posted", "ar", "rooms", 1200, "charge", "إقامة غرفة 101 — ليلتان");
  entry("p1", 3, "2025-03-02", "posted", "cash", "ar", 1200, "payment", "دفعة نقدية — غرفة 101");
  entry("x1", 4, "2025-03-02", "posted", "sal", "bank", 8000, "expense", "رواتب شهر فبراير");
  entry("d1", 5, "2025-03-03", "posted", "disc", "ar", 150, "adjustment", "خصم لعميل دائم");
  entry("s1", 6, "2025-03-04", "reversed", "pow", "cash", 900, "manual", "فاتورة الكهرباء");
  // Mirrors the entry above with its sides swapped, so the two 900s cancel out on both accounts.
  entry("s2", 7, "2025-03-05", "posted", "cash", "pow", 900, "reversal", "عكس القيد #6 — مكرر");
  // Posted but still without a number, unlike the draft below, which lacks both.
  entry("m1", QJsonValue(), "2025-03-05", "posted", "cash", "svc", 350, "manual", "إيراد مغسلة");
  entry("dr", QJsonValue(), "2025-03-06", "draft", "pow", "cash", 750, "manual", "كهرباء مارس");

  // As the main screen shows it: on the page's light background.
  const auto shoot = [&folder](QWidget *w, const QString &name, int width = 1100) {
    // grab() paints the window colour only when the widget fills its own background.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(0xF5, 0xF7, 0xFC));
    w->setPalette(pal);
    w->resize(width, w->sizeHint().height());
    QCoreApplication::processEvents();
    // Repeated because the first resize changes the width, and wrapped content may then ask for
    // another height once events have run.
    w->resize(width, w->sizeHint().height());
    QCoreApplication::processEvents();
    // The folder must already exist, as save() creates none.
    w->grab().save(folder + "/" + name + ".png");
  };
  open(0);
  shoot(screen.get(), "books_chart");
  screen->setSection(1);
  settle();
  auto *table = find<JournalTable>("journalTable");
  table->toggle(1);
  settle();
  shoot(screen.get(), "books_journal");
  screen->setSection(2);
  find<QPushButton>("sample")->click();
  settle();
  shoot(screen.get(), "books_entry");
  screen->openNewAccount();
  settle();
  // The picture is simply left out if no dialog came up.
  if (auto *d = screen->findChild<QDialog *>("accountDialog"))
    shoot(d, "books_account_dialog", 520);

  // The backend finds days unclosed and a guest past departure.
  test::ScriptedRpc rpc;
  // Mirrors the backend's answer: dates as ISO strings, and one object for each guest who has
  // overstayed.
  QJsonObject health;
  health.insert("unclosed", QJsonArray{"2025-03-04", "2025-03-05"});
  QJsonObject stay;
  stay.insert("guest", "سالم الورفلي");
  stay.insert("room", "204");
  stay.insert("check_out", "2025-03-03");
  health.insert("overstays", QJsonArray{stay});
  rpc.reply("hotel_books_health", health);
  // The old screen, with the dialog still open on it, goes away before a new one loads and asks
  // for the health again.
  screen.reset();
  open(2);
  shoot(screen.get(), "books_health");
  // Without accounting_start the next screen shows the enable view in place of the sections.
  LocalDb::put("hotel_system_settings", kHotel, {{"provider_id", kHotel}});
  screen.reset();
  open(0);
  shoot(screen.get(), "books_enable");
}

} // namespace
