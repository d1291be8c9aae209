/*
 * Checks the reports tab of the treasuries page: which dates and treasury it asks for, how a
 * ledger reply becomes tiles and table rows, when it loads again, and how saving to PDF or Excel
 * ends. A load sends a ledger request for the chosen treasury and a report request for the
 * property, both for the same period, and the tests read the last request of each. The business
 * clock, the file hooks and a saved folder are shared by the whole process, so tests that change
 * them must put them back. The last test only makes pictures and documents, and only when asked
 * to.
 */
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/money.h"
#include "features/treasury/hotel_treasuries_screen.h"
#include "features/treasury/treasury_fixture.h"
#include "features/treasury/treasury_tab_boxes.h"
#include "features/treasury/treasury_tab_pending.h"
#include "features/treasury/treasury_tab_reports.h"

#include "core/ui/hs_snack_bar.h"
#include "core/ui/kpi_tile.h"
#include "features/documents/hotel_documents_pdf_service.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "features/treasury/treasury_reports.h"
#include "features/treasury/treasury_rules.h"
#include "platform/system/preferences.h"
#include "support/machine_fonts.h"
#include "support/qstring_print.h"
#include "support/time_zone.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Service = HotelDocumentsPdfService;

// The form in which dates travel in the requests, for example 2026-03-02.
QString day(QDate d) {
  return d.toString(u"yyyy-MM-dd"_s);
}

// Scripts two treasuries, a short statement and a report with one line, so the tab can load fully
// without more setup. The tests replace a reply where they need another.
class TreasuryReportsTab : public testing::Test {
protected:
  void SetUp() override {
    backend.reply(u"hotel_treasury_summary"_s,
                  test::summaryReply({test::treasury(u"r"_s, u"reception"_s, 10),
                                      test::treasury(u"d"_s, u"custom"_s, 5)}));
    // The statement adds up: 100 + 50 - 20 = 130. The tile and table checks below are worked out
    // from these numbers.
    backend.reply(
        u"hotel_treasury_ledger"_s,
        QJsonObject{
            {"opening", 100},
            {"closing", 130},
            {"rows",
             QJsonArray{QJsonObject{{"date", "2026-03-02"}, {"desc", "إيداع"}, {"debit", 50}},
                        QJsonObject{{"date", "2026-03-03"}, {"desc", "مصروف"}, {"credit", 20}}}}});
    backend.reply(
        u"hotel_treasury_report"_s,
        QJsonObject{{"treasuries", QJsonArray{QJsonObject{{"name", "أ"}, {"closing", 1}}}},
                    {"transfers", QJsonArray{}},
                    {"counts", QJsonArray{}}});
  }
  // Runs even when an ASSERT has ended the test early. Without it a file hook or a remembered
  // folder would reach the tests that follow, as both live outside the fixture.
  void TearDown() override {
    Service::setHooksForTests({});
    Preferences::remove(QString::fromLatin1(Service::kPdfDirKey));
  }
  // Opens the page without going to the reports, for tests that look at what happens before the
  // tab is shown.
  void open() {
    screen = std::make_unique<HotelTreasuriesScreen>(u"h1"_s, u"فندق"_s, true);
    screen->resize(1100, 800);
    screen->show();
    QTest::qWait(10);
  }
  // The second wait is for the tab's own load, which starts only when the tab is chosen.
  void openReports() {
    open();
    screen->setTab(u"rep"_s);
    QTest::qWait(10);
  }
  template <class W> W *find(const QString &name) const { return screen->findChild<W *>(name); }
  QString snack() const {
    HsSnackBar *bar = hs::currentSnackBar(screen.get());
    return bar ? bar->text() : QString();
  }

  // Outlives the page, because members are destroyed in reverse order of declaration.
  test::ScriptedRpc backend;
  std::unique_ptr<HotelTreasuriesScreen> screen;
};

TEST_F(TreasuryReportsTab, TheTabLoadsTheFirstTreasuryForThisMonth) {
  open();
  // The first treasury is chosen as soon as the summary is there, before the tab has been opened.
  EXPECT_EQ(screen->reports()->repTreasuryId(), u"r"_s);
  EXPECT_EQ(backend.count(u"hotel_treasury_report"_s), 0); // only the tab loads reports
  screen->setTab(u"rep"_s);
  QTest::qWait(10);
  // The business date and not the device's date, since the two can differ at night.
  const QDate today = BusinessClock::today();
  const QJsonObject ledger = backend.last(u"hotel_treasury_ledger"_s);
  EXPECT_EQ(ledger.value("p_tid"_L1).toString(), u"r"_s);
  // The period runs from the first of the month to today, not to the end of the month.
  EXPECT_EQ(ledger.value("p_from"_L1).toString(), day(QDate(today.year(), today.month(), 1)));
  EXPECT_EQ(ledger.value("p_to"_L1).toString(), day(today));
  const QJsonObject report = backend.last(u"hotel_treasury_report"_s);
  // The report is asked for by the hotel's id, the first argument of the page, whereas the ledger
  // goes by treasury.
  EXPECT_EQ(report.value("p_pid"_L1).toString(), u"h1"_s);
  // Both requests must cover the same period, or the statement and the report below it would not
  // match.
  EXPECT_EQ(report.value("p_from"_L1), ledger.value("p_from"_L1));

  // Tiles: the server's opening and closing, the sums in between.
  const std::pair<const char *, qint64> tiles[] = {
      {"repOpening", 100000}, {"repIn", 50000}, {"repOut", 20000}, {"repClosing", 130000}};
  // In thousandths: opening 100 is 100000, the debit of 50 is the money in, the credit of 20 the
  // money out.
  for (const auto &[name, amount] : tiles) {
    SCOPED_TRACE(name);
    KpiTile *tile = find<KpiTile>(QLatin1String(name));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->value(), Money(amount).screenSymbol());
  }
  auto *table = find<QTableWidget>(u"repTable"_s);
  ASSERT_NE(table, nullptr);
  // The opening balance takes a row of its own above the two movements.
  ASSERT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->item(0, 1)->text(), u"رصيد أول الفترة"_s);
  // Column 4 is the running balance: 100 + 50 = 150 after the first movement, then 150 - 20 = 130,
  // which meets the closing of the reply.
  EXPECT_EQ(table->item(1, 4)->text(), Money(150000).screen());
  EXPECT_EQ(table->item(2, 4)->text(), Money(130000).screen());
  EXPECT_EQ(table->item(1, 3)->text(), QString()); // no money out on that row
  EXPECT_TRUE(table->item(2, 4)->font().bold());
  // Buttons for the period documents are there once a report has loaded; a test below finds none
  // without it.
  for (const char *name : {"summaryPrint", "transfersXlsx", "countsPrint"})
    EXPECT_NE(find<QPushButton>(QLatin1String(name)), nullptr) << name;

  // Another period, then another treasury: each loads again with its own dates.
  screen->reports()->setRepPeriod(u"prev"_s);
  QTest::qWait(10);
  // Worked out with tre::range instead of written down, because the previous month depends on the
  // day on which the test runs.
  const auto [from, to] = tre::range(u"prev"_s, today);
  EXPECT_EQ(backend.last(u"hotel_treasury_ledger"_s).value("p_to"_L1).toString(), day(to));
  EXPECT_EQ(backend.last(u"hotel_treasury_report"_s).value("p_from"_L1).toString(), day(from));
  auto *pick = find<QComboBox>(u"repTreasury"_s);
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->currentIndex(), 0);
  // Emits the signal that a user's choice would emit; setCurrentIndex alone does not emit
  // activated. Index 1 is "d", the second treasury of the summary.
  pick->activated(1);
  QTest::qWait(10);
  EXPECT_EQ(backend.last(u"hotel_treasury_ledger"_s).value("p_tid"_L1).toString(), u"d"_s);
}

// At 03:33 on 1 December, before the day starts at 6, the night's movements belong to
// 30 November: a treasury's statement of today and the reports of this month ask for
// November, not for a day with none of the night in it.
TEST_F(TreasuryReportsTab, StatementsBeforeTheDayStartAskForTheBusinessDay) {
  const QDateTime now(QDate(2026, 12, 1), QTime(1, 33), Qt::UTC); // 03:33 on the hotel clock
  // The constructor sets the clock and the hour at which the day starts, the destructor puts them
  // back, also when an ASSERT leaves the test early. The old hour is read in the member
  // initialiser, which runs before the constructor body changes it.
  struct Clock {
    int savedStart = BusinessClock::dayStartHour();
    Clock(const QDateTime &at) {
      BusinessClock::setNowForTests([at] { return at; });
      BusinessClock::setDayStartHour(6);
    }
    ~Clock() {
      BusinessClock::setDayStartHour(savedStart);
      BusinessClock::setNowForTests(nullptr);
    }
  } clock(now);
  // The page is made after the clock is set, so the dates it picks from the start are those of the
  // night in question.
  open();
  screen->boxes()->tapTreasury(u"r"_s);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return backend.count(u"hotel_treasury_ledger"_s) > 0; }, 30000));
  // A treasury's card asks for one day only, so both ends are the business day. Going by the
  // calendar they would be 2026-12-01.
  EXPECT_EQ(backend.last(u"hotel_treasury_ledger"_s).value("p_from"_L1).toString(), u"2026-11-30"_s);
  EXPECT_EQ(backend.last(u"hotel_treasury_ledger"_s).value("p_to"_L1).toString(), u"2026-11-30"_s);
  screen->setTab(u"rep"_s);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return backend.count(u"hotel_treasury_report"_s) > 0; }, 30000));
  // The month is taken from the business day: 30 November gives 1 November as its start, while the
  // calendar date would give 1 December.
  EXPECT_EQ(backend.last(u"hotel_treasury_report"_s).value("p_from"_L1).toString(), u"2026-11-01"_s);
  EXPECT_EQ(backend.last(u"hotel_treasury_report"_s).value("p_to"_L1).toString(), u"2026-11-30"_s);
}

// The reports are loaded again after an action only while their tab is the one shown.
TEST_F(TreasuryReportsTab, AnActionRefreshesTheOpenReports) {
  openReports();
  backend.reply(u"hotel_treasury_respond"_s, QJsonObject{});
  const int before = backend.count(u"hotel_treasury_report"_s);
  // The count is checked right after the await, so the refresh has to be part of the action and
  // not something that follows later.
  test::await(screen->pending()->respond(u"p1"_s, true));
  EXPECT_EQ(backend.count(u"hotel_treasury_report"_s), before + 1);
  screen->setTab(u"tre"_s);
  // The same action from another tab: it succeeds, but no report is asked for, and the count stays
  // where it was.
  test::await(screen->pending()->respond(u"p1"_s, true));
  EXPECT_EQ(backend.count(u"hotel_treasury_report"_s), before + 1);
}

TEST_F(TreasuryReportsTab, AFailedLoadKeepsWhatIsShown) {
  openReports();
  ASSERT_TRUE(screen->reports()->repLedger().has_value());
  // Scripted to differ from what is shown, so that a load that got through would be noticed: the
  // closing would become 1000 instead of 130000.
  backend.reply(u"hotel_treasury_ledger"_s,
                QJsonObject{{"opening", 1}, {"closing", 1}, {"rows", QJsonArray{}}});
  OfflineClient::setOnline([] { return false; });
  // Changing the period starts a load, which fails because the page is offline by now.
  screen->reports()->setRepPeriod(u"today"_s);
  QTest::qWait(10);
  EXPECT_EQ(snack(), u"الخزائن تحتاج اتصالًا بالإنترنت لتبقى الأرصدة صحيحة بين الأجهزة."_s);
  // A user keeps the last good statement beside the message instead of an empty tab.
  EXPECT_EQ(screen->reports()->repLedger()->closing, 130000);
  EXPECT_TRUE(screen->reports()->report().has_value());
}

// With no treasury to choose there is no id to ask for, so no ledger request may go out.
TEST_F(TreasuryReportsTab, WithoutTreasuriesNothingLoads) {
  backend.reply(u"hotel_treasury_summary"_s, test::summaryReply({}));
  openReports();
  EXPECT_EQ(backend.count(u"hotel_treasury_ledger"_s), 0);
  // Searched for inside the tab, as other parts of the page can have a spinner too.
  EXPECT_NE(find<QWidget>(u"reportsTab"_s)->findChild<QWidget *>(u"spinner"_s), nullptr);
  EXPECT_EQ(find<QPushButton>(u"summaryPrint"_s), nullptr);
}

TEST_F(TreasuryReportsTab, AnUnknownTreasuryIsNoChoice) {
  openReports();
  screen->reports()->setRepTreasury(u"gone"_s);
  QTest::qWait(10);
  // -1 is how a combo box says that nothing is chosen; falling back to the first entry would show
  // a treasury that was not asked for.
  EXPECT_EQ(find<QComboBox>(u"repTreasury"_s)->currentIndex(), -1);
  // With no treasury found the title stays general, without a name.
  EXPECT_EQ(screen->reports()->statementDoc().title, u"كشف حساب خزينة"_s);
  screen->reports()->setRepTreasury(u"d"_s);
  // Read at once, without waiting for the load, so the name comes from the choice and not from the
  // next ledger reply.
  EXPECT_EQ(screen->reports()->statementDoc().title, u"كشف حساب خزينة d"_s);
}

TEST_F(TreasuryReportsTab, OutputsSayHowTheyEnded) {
  test::machineFontsOnly();
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The folders in this path do not exist, so opening the file for writing fails and the error
  // message can be checked.
  const QString missing = dir.filePath(u"no/such/folder/file"_s);
  // No chosen file means that the user cancelled, which goes with an empty message, as cancelling
  // is not worth a notice. An empty suggestion means that the proposed name is not checked.
  struct Case {
    const char *button;
    std::optional<QString> chosen;
    QString message;
    QString suggested;
  };
  // At 01:30 on the hotel's 1 July (23:30 UTC, the device in UTC still on 30 June) a workbook
  // is named by the hotel's date, as its PDF is.
  const test::TimeZone device("UTC");
  BusinessClock::setNowForTests(
      [] { return QDateTime(QDate(2025, 6, 30), QTime(23, 30), Qt::UTC); });
  // Takes the test clock off again on every way out, including a failed ASSERT. TearDown does not
  // do this.
  const auto realClock = qScopeGuard([] { BusinessClock::setNowForTests(nullptr); });
  const QString today = u"2025-07-01"_s;
  // Three endings for the PDF and for the workbook: saved, cancelled, and not writable. The count
  // of cash gets only the good one, for its suggested name.
  const QList<Case> cases = {
      {"repPdf", dir.filePath(u"s.pdf"_s), u"تم حفظ الملف"_s, {}},
      {"repPdf", std::nullopt, QString(), {}},
      {"repPdf", missing + u".pdf"_s, u"تعذّر إنشاء التقرير"_s, {}},
      {"repXlsx", dir.filePath(u"s.xlsx"_s), u"تم حفظ ملف Excel"_s,
       u"treasury_statement_"_s + today + u".xlsx"_s},
      {"repXlsx", std::nullopt, QString(), {}},
      {"repXlsx", missing + u".xlsx"_s, u"تعذّر إنشاء ملف Excel"_s, {}},
      {"countsXlsx", dir.filePath(u"c.xlsx"_s), u"تم حفظ ملف Excel"_s,
       u"treasury_counts_"_s + today + u".xlsx"_s},
  };
  // The page stays open for all the cases, so each has to work after a failed or cancelled one
  // before it.
  openReports();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + c.chosen.value_or(u"cancel"_s).toStdString());
    // A bar left from the case before could pass for this one's message, and a cancelled case,
    // which expects no bar, would fail.
    if (HsSnackBar *shown = hs::currentSnackBar(screen.get())) shown->dismiss();
    QTest::qWait(10);
    QString suggested;
    Service::Hooks hooks;
    // Stands in for the file dialog: it notes the proposed name and gives the case's answer. It
    // refers to locals of this round, so it is good only until the next round replaces it.
    hooks.chooseFile = [&](const QString &name, const QString &) {
      suggested = name;
      return c.chosen;
    };
    Service::setHooksForTests(hooks);
    QPushButton *b = find<QPushButton>(QLatin1String(c.button));
    ASSERT_NE(b, nullptr);
    b->click();
    // The page is busy while the file is being made; the message is read only after that has
    // ended.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->busy(), 20000);
    QTest::qWait(10);
    EXPECT_EQ(snack(), c.message);
    if (!c.suggested.isEmpty()) {
      EXPECT_EQ(suggested, c.suggested);
    }
    // Only a saved file is looked at. A file that does not exist has size 0 as well, so this check
    // also proves that it is there.
    if (!c.message.isEmpty() && c.chosen && !c.chosen->startsWith(missing)) {
      EXPECT_GT(QFileInfo(*c.chosen).size(), 0);
    }
  }
}

} // namespace

// Pictures of the tab and its documents for a person to look at; VEL_SHOTS
// names a folder.
TEST(TreasuryReportsShots, TheTabAndItsDocuments) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  QDir().mkpath(folder);
  test::machineFontsOnly();
  test::ScriptedRpc backend;
  backend.reply(u"hotel_treasury_summary"_s,
                test::summaryReply({test::treasury(u"r"_s, u"reception"_s, 2350.5),
                                    test::treasury(u"a"_s, u"admin"_s, 18420)}));
  const QStringList descs = {u"إيراد نقدي — غرفة 204"_s, u"مشتريات ومستلزمات"_s,
                             u"توريد إلى الخزينة الرئيسية"_s, u"إيداع من المالك"_s};
  // 46 rows make a long statement. The date goes round every 14 rows, 1 to 14 December, even rows
  // are money in and odd ones money out, and the amounts run from 120 to 120 + 35 * 6 = 330.
  QJsonArray rows;
  for (int i = 0; i < 46; ++i)
    rows.append(QJsonObject{{"date", day(QDate(2026, 12, 1).addDays(i % 14))},
                            {"desc", descs[i % 4]},
                            {i % 2 ? "credit" : "debit", 120 + 35 * (i % 7)}});
  backend.reply(u"hotel_treasury_ledger"_s,
                QJsonObject{{"opening", 1500}, {"closing", 2350.5}, {"rows", rows}});
  // The parts agree with one another: the 4000 leaving one treasury enters the other and is the
  // accepted transfer in the list, and the count gives 2340 - 2350.5 = -10.5. The pending transfer
  // has no answer yet, so it carries no "resp".
  backend.reply(u"hotel_treasury_report"_s,
                QJsonObject{{"treasuries", QJsonArray{QJsonObject{{"name", "خزينة الاستقبال"},
                                                                  {"opening", 1500},
                                                                  {"in_ext", 6200},
                                                                  {"out_ext", 1350},
                                                                  {"tr_in", 0},
                                                                  {"tr_out", 4000},
                                                                  {"closing", 2350.5}},
                                                      QJsonObject{{"name", "الخزينة الرئيسية"},
                                                                  {"opening", 15000},
                                                                  {"in_ext", 2800},
                                                                  {"out_ext", 3380},
                                                                  {"tr_in", 4000},
                                                                  {"tr_out", 0},
                                                                  {"closing", 18420}}}},
                            {"transfers", QJsonArray{QJsonObject{{"at", "2026-12-12T09:30:00"},
                                                                 {"from", "خزينة الاستقبال"},
                                                                 {"to", "الخزينة الرئيسية"},
                                                                 {"method", "cash"},
                                                                 {"amount", 4000},
                                                                 {"by", "سالم"},
                                                                 {"resp", "المدير"},
                                                                 {"status", "accepted"}},
                                                     QJsonObject{{"at", "2026-12-13T11:05:00"},
                                                                 {"from", "الخزينة الرئيسية"},
                                                                 {"to", "حساب المصرف"},
                                                                 {"method", "bank"},
                                                                 {"ref", "TR-88120"},
                                                                 {"amount", 3000},
                                                                 {"fee", 5},
                                                                 {"by", "المدير"},
                                                                 {"status", "pending"}}}},
                            {"counts", QJsonArray{QJsonObject{{"at", "2026-12-13T22:00:00"},
                                                              {"treasury", "خزينة الاستقبال"},
                                                              {"system", 2350.5},
                                                              {"counted", 2340},
                                                              {"diff", -10.5},
                                                              {"by", "سالم"},
                                                              {"note", "نقص فكة"}}}}});
  HotelTreasuriesScreen screen(u"h1"_s, u"فندق فيلمورا"_s, true);
  screen.resize(1180, 1500);
  screen.show();
  QTest::qWait(20);
  screen.setTab(u"rep"_s);
  // The documents below dereference the loaded report, so the tab's load must have finished by
  // then.
  QTest::qWait(50);
  EXPECT_TRUE(screen.grab().save(folder + u"/treasury_reports.png"_s));
  // The foot of the tab: the statement's buttons and the period documents.
  QWidget *tab = screen.findChild<QWidget *>(u"reportsTab"_s);
  ASSERT_NE(tab, nullptr);
  // A strip of the lowest 320 pixels at full width: in a tab 1400 high it begins at 1080. Grabbing
  // the tab itself works even where the window would cut it off.
  EXPECT_TRUE(tab->grab(QRect(0, tab->height() - 320, tab->width(), 320))
                  .save(folder + u"/treasury_reports_foot.png"_s));
  QString name;
  Service::Hooks hooks;
  // Reads the name when it is called, not when it is set up, so one hook serves all the files as
  // long as the name is set before each output begins.
  hooks.chooseFile = [&](const QString &, const QString &) {
    return std::optional<QString>(folder + u'/' + name);
  };
  Service::setHooksForTests(hooks);
  for (const auto &[button, file] :
       {std::pair{"repPdf", "statement.pdf"}, std::pair{"summaryXlsx", "summary.xlsx"}}) {
    name = QLatin1String(file);
    screen.findChild<QPushButton *>(QLatin1String(button))->click();
    // Must be over before the name changes in the next round, or the file could be saved under the
    // wrong one.
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 20000);
  }
  // The period documents through the same road as the statement.
  for (const auto &[doc, file] :
       {std::pair{tre::summaryDoc(*screen.reports()->report(), screen.reports()->periodText(),
                                  u"فندق فيلمورا"_s),
                  "summary.pdf"},
        std::pair{tre::transfersDoc(*screen.reports()->report(), screen.reports()->periodText(),
                                    u"فندق فيلمورا"_s),
                  "transfers.pdf"},
        std::pair{tre::countsDoc(*screen.reports()->report(), screen.reports()->periodText(),
                                 u"فندق فيلمورا"_s),
                  "counts.pdf"}}) {
    name = QLatin1String(file);
    // Awaited to the end for the same reason: the hook reads the shared name while the output
    // runs.
    test::await(screen.reports()->output(doc, HotelOut::save));
  }
  // There is no fixture here to do this. The hook refers to locals of this test and must not be
  // left in place after it.
  Service::setHooksForTests({});
}
