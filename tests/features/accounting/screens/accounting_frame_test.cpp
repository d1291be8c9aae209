// The books screen's frame: one action at a time, the failure sentence, the
// load failure, the enable view and the health banner.
#include "books_screen_fixture.h"

#include "../books_extra_fixture.h"

#include "core/page_registry.h"
#include "features/accounting/accounting_pages.h"
#include "platform/backend/backend_error.h"
#include "support/gate.h"

#include <QLabel>
#include <QPushButton>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

using namespace books;

namespace {

// Checks what surrounds the sections of the books screen: how run() guards and reports an action,
// how a failed load is retried, who may switch the books on, and how health findings become
// sentences. Actions are passed to run() as coroutines, and the outcome is read from the toast and
// from busy() and loading(). Remote calls are scripted where a test needs an answer and otherwise
// meet the offline client. The banner test needs no screen and works on plain values.
TEST_F(BooksScreenTest, ASecondActionWhileOneRunsIsDroppedSilently) {
  open(0);
  test::Gate gate;
  QStringList ran;
  // Kept in a named variable that outlives the suspended task: a coroutine lambda's captures live
  // in the closure, not in the coroutine's frame.
  const std::function<QCoro::Task<void>()> first = [&]() -> QCoro::Task<void> {
    ran << "first";
    co_await qCoro(&gate, &test::Gate::opened);
  };
  const std::function<QCoro::Task<void>()> second = [&]() -> QCoro::Task<void> {
    ran << "second";
    co_return;
  };
  // Not awaited here: a QCoro task starts at once and runs up to the closed gate, which leaves the
  // screen busy for the second call.
  QCoro::Task<void> running = screen->run(first, "تم الأول");
  EXPECT_TRUE(screen->busy());
  test::await(screen->run(second, "تم الثاني"));
  EXPECT_EQ(ran, QStringList{"first"});
  // Neither action has spoken yet: the first is still waiting, and the dropped one gives no
  // message.
  EXPECT_EQ(toastText(), "");
  gate.open();
  test::await(std::move(running));
  idle();
  EXPECT_FALSE(screen->busy());
  EXPECT_EQ(toastText(), "تم الأول");
}

TEST_F(BooksScreenTest, AFailedActionShowsItsSentenceAndReloadsNothing) {
  struct Case {
    const char *name;
    std::function<void()> fail;
    QString shown;
  };
  const Case cases[] = {
      {"a backend refusal", [] { throw BackendError("الفترة مقفلة", "P0001"); }, "الفترة مقفلة"},
      {"a backend message is cut at its comma",
       [] { throw BackendError("Account 1010 is locked, try later", "P0001"); },
       "Account 1010 is locked"},
      {"an entry's own check speaks whole",
       [] { throw BackendError("القيد غير متوازن, راجع السطور", "23514"); },
       "القيد غير متوازن, راجع السطور"},
      {"a carried message is cut at its comma",
       [] { throw std::runtime_error("Error(message: تعذر الحفظ, code: 42)"); }, "تعذر الحفظ"},
      {"anything else", [] { throw std::runtime_error("boom"); }, "تعذّر تنفيذ العملية"},
  };
  open(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::function<QCoro::Task<void>()> failing = [&c]() -> QCoro::Task<void> {
      // Thrown inside the coroutine, so the exception reaches run() through the awaited task. The
      // co_return below is what makes this lambda a coroutine.
      c.fail();
      co_return;
    };
    test::await(screen->run(failing, "تم"));
    // Code P0001 cuts "Account 1010 is locked, try later" at the comma, while 23514 keeps its
    // sentence whole.
    EXPECT_EQ(toastText(), c.shown);
    // If the flag stayed set, the next case would be dropped as a second action.
    EXPECT_FALSE(screen->busy());
    EXPECT_FALSE(screen->loading());
  }
}

// The books switched on "from today" start on the hotel's business day, and a new entry is
// dated on it, whatever the device's date.
TEST_F(BooksScreenTest, TheBooksStartOnTheHotelsDay) {
  // Must stay alive for the whole test, since both the form's default date and the start date sent
  // below depend on it.
  const test::HotelNewYear clock;
  EXPECT_EQ(EntryForm{}.date, test::HotelNewYear::kDay);
  LocalDb::put("hotel_system_settings", kHotel, {{"provider_id", kHotel}});
  test::ScriptedRpc rpc;
  rpc.reply("hotel_can", true);
  // The health check fails as if offline, and the enable view must still come up.
  rpc.refuse("hotel_books_health", OfflineClient::kOfflineMessage, OfflineClient::kOfflineCode);
  rpc.reply("hotel_enable_accounting", QJsonValue());
  open(0);
  ASSERT_NE(find<QPushButton>("enableBooks"), nullptr);
  find<QPushButton>("enableBooks")->click();
  idle();
  EXPECT_EQ(rpc.last("hotel_enable_accounting").value("p_start"), QJsonValue("2024-12-31"));
}

TEST_F(BooksScreenTest, AFailedFirstLoadOffersRetryAndTheEnableViewIsTheOwners) {
  // A row without code, name or type makes the load fail; removing it below lets the retry
  // succeed.
  LocalDb::put("hotel_accounts", "bad", {{"id", "bad"}, {"provider_id", kHotel}});
  open(0);
  EXPECT_EQ(toastText(), "تعذّر تحميل بيانات المحاسبة");
  ASSERT_NE(find<QWidget>("loadError"), nullptr);

  LocalDb::remove("hotel_accounts", "bad");
  LocalDb::put("hotel_system_settings", kHotel, {{"provider_id", kHotel}});
  find<QWidget>("loadError")->findChild<QPushButton *>("retry")->click();
  idle();
  ASSERT_NE(find<QWidget>("enableView"), nullptr);
  EXPECT_NE(find<QPushButton>("enableBooks"), nullptr);

  // Offline, switching the books on is refused with the remote call's sentence.
  find<QPushButton>("enableBooks")->click();
  idle();
  EXPECT_EQ(toastText(), OfflineClient::kOfflineMessage);

  screen->setOwner(false);
  // Also deletes widgets put away by the rebuild; otherwise the old button could still be found.
  settle();
  EXPECT_EQ(find<QPushButton>("enableBooks"), nullptr);
  QStringList notes;
  for (QLabel *l : find<QWidget>("enableView")->findChildren<QLabel *>())
    notes << l->text();
  EXPECT_TRUE(notes.contains("التفعيل من صلاحيات مالك الفندق."));
}

TEST(BooksHealthBanner, ListsUnclosedDaysThenTheFirstFiveOverstays) {
  // Consecutive days from 1 May 2025, so n must stay within the month's 31.
  const auto days = [](int n) {
    QList<QDate> out;
    for (int i = 0; i < n; ++i)
      out << QDate(2025, 5, 1 + i);
    return out;
  };
  const QString head = "⚠ %1 يوم لم تُقفل يوميته، فإيراد غرفه غير مرحَّل في الدفاتر: %2. "
                       "أقفلها من «إغلاق اليومية».";
  const QString five = "2025-05-01، 2025-05-02، 2025-05-03، 2025-05-04، 2025-05-05";
  struct Case {
    const char *name;
    int unclosed, overstays;
    QStringList lines;
  };
  const QString stay = "⚠ النزيل سالم (غرفة 12) ما زال «مقيمًا» بعد تاريخ مغادرته 2025-05-09 — "
                       "سجّل مغادرته أو مدّد إقامته.";
  // Six days are written out in full, and from seven on the list stops at five: 7 - 5 leaves "2
  // more". Overstays get a line each, and those past the fifth are left out without a remainder.
  const Case cases[] = {
      {"six days are all listed", 6, 0, {head.arg(6).arg(five + "، 2025-05-06")}},
      {"seven days list five and the rest", 7, 0, {head.arg(7).arg(five + " و2 أيام أخرى")}},
      {"eight overstays show five", 0, 8, {stay, stay, stay, stay, stay}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BooksHealth h;
    h.unclosed = days(c.unclosed);
    for (int i = 0; i < c.overstays; ++i)
      h.overstays << BooksOverstay{QDateTime(QDate(2025, 5, 9), QTime(12, 0)), "سالم", "12"};
    EXPECT_EQ(healthLines(h), c.lines);
  }
}

TEST_F(BooksScreenTest, ThePageIsTheBooksScreenTakingItsSectionBySlot) {
  registerAccountingPages();
  PageContext ctx;
  ctx.providerId = kHotel;
  ctx.embedded = true;
  std::unique_ptr<QWidget> page(PageRegistry::global().make("books", ctx));
  auto *books = qobject_cast<HotelAccountingScreen *>(page.get());
  ASSERT_NE(books, nullptr);
  // Called by name, as code that knows only a QWidget would do it; this works only while
  // setSection stays invokable with an int.
  QMetaObject::invokeMethod(books, "setSection", Q_ARG(int, 2));
  EXPECT_EQ(books->section(), 2);
  EXPECT_TRUE(books->embedded());
  // Destroyed while the fixture's database still exists, then settled so that deferred deletions
  // run too.
  page.reset();
  settle();
}

} // namespace
