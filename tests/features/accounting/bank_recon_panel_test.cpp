/*
 * Covers bank reconciliation from the pasted statement text to the pairs sent to the backend.
 * parseStatement and statementGap are tested on their own; the panel runs on a scripted RPC that
 * serves the accounts, the open lines and the import. The panel first loads the accounts and then
 * asks for the chosen one's reconciliation, so both replies must be set before open(). Importing
 * is a coroutine that pauses at a confirmation dialog: a test starts it, answers the dialog, and
 * only then awaits it.
 */
#include "books_extra_fixture.h"
#include "test_support.h"

#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "features/accounting/books_extra.h"
#include "features/accounting/screens/bank_recon_panel.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "support/qstring_print.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;

namespace {

TEST(BankStatement, ParsesPastedLines) {
  // An amount is read only if it has one meaning. In 1.500,00 the comma comes last and is the
  // decimal mark, which gives 1500. A bare 1,500 could be 1500 or 1.5, so it is rejected, but
  // 0.125 and 1500.125 can't be groups of three and are taken as decimals. On comma-separated
  // lines an unquoted 1,500 also looks like two fields.
  struct Case {
    const char *name;
    QString line;
    QString date; // empty: rejected
    double amount = 0;
    QString description = {};
    std::optional<QString> ref = {};
  } cases[] = {
      {"hint line", u"2026-10-05, حوالة واردة من شركة المثال, 1500"_s, u"2026-10-05"_s, 1500,
       u"حوالة واردة من شركة المثال"_s},
      {"negative with point", u"2026-10-07, رسوم تحويل, -2.5"_s, u"2026-10-07"_s, -2.5,
       u"رسوم تحويل"_s},
      {"day first, semicolons", u"05/10/2026;رسوم;-3"_s, u"2026-10-05"_s, -3, u"رسوم"_s},
      {"tabs and mixed separators", u"2026/3-7\tإيداع\t200\tREF-1"_s, u"2026-03-07"_s, 200,
       u"إيداع"_s, u"REF-1"_s},
      {"arabic digits and separators", u"٢٠٢٦-١٠-٠٥, إيداع, ١٬٥٠٠٫٥٠"_s, u"2026-10-05"_s, 1500.5,
       u"إيداع"_s},
      {"quoted description with comma", u"2026-10-05,\"حوالة, بنك\",10"_s, u"2026-10-05"_s, 10,
       u"حوالة, بنك"_s},
      {"quoted grouped amount with point", u"2026-10-05,x,\"1,500.75\""_s, u"2026-10-05"_s, 1500.75,
       u"x"_s},
      {"quoted grouped amount without point", u"2026-10-05,x,\"1,500\""_s, {}},
      {"unquoted comma in an amount is ambiguous", u"2026-10-05, رسوم, 1,500"_s, {}},
      {"trailing comma gives an empty ref", u"2026-10-05,x,7,"_s, u"2026-10-05"_s, 7, u"x"_s,
       u""_s},
      {"fifth field ignored", u"2026-10-05;x;7;R;extra"_s, u"2026-10-05"_s, 7, u"x"_s, u"R"_s},
      {"exponent", u"2026-10-05,x,1e2"_s, u"2026-10-05"_s, 100, u"x"_s},
      {"header", u"التاريخ، البيان، المبلغ"_s, {}},
      {"two fields", u"2026-10-05, x"_s, {}},
      {"zero amount", u"2026-10-05, x, 0.00"_s, {}},
      {"30 February", u"2026-02-30, x, 5"_s, {}},
      {"month 13", u"2026-13-01, x, 5"_s, {}},
      {"day 0", u"00/10/2026, x, 5"_s, {}},
      {"two-digit year", u"05/10/26, x, 5"_s, {}},
      {"dots", u"05.10.2026, x, 5"_s, {}},
      // Inside a line of tabs or semicolons a grouped amount is one field; the
      // mark written last is the decimal one.
      {"tab, grouped with point", u"2024-01-05\tRent\t1,500.50"_s, u"2024-01-05"_s, 1500.5,
       u"Rent"_s},
      {"semicolon, grouped with comma", u"2024-01-05;Rent;1.500,00"_s, u"2024-01-05"_s, 1500,
       u"Rent"_s},
      {"semicolon, groups only", u"2024-01-05;x;-1.500.000"_s, u"2024-01-05"_s, -1500000, u"x"_s},
      {"tab, groups only with commas", u"2024-01-05\tx\t2,000,000\tR"_s, u"2024-01-05"_s, 2000000,
       u"x"_s, u"R"_s},
      {"semicolon, decimal comma", u"2024-01-05;x;12,5"_s, u"2024-01-05"_s, 12.5, u"x"_s},
      {"tab, point before three digits after a zero", u"2024-01-05\tx\t0.125"_s, u"2024-01-05"_s,
       0.125, u"x"_s},
      {"tab, four digits before the point", u"2024-01-05\tx\t1500.125"_s, u"2024-01-05"_s, 1500.125,
       u"x"_s},
      {"tab, comma inside the description", u"2024-01-05\tRent, office\t-20"_s, u"2024-01-05"_s,
       -20, u"Rent, office"_s},
      {"tab, bare comma before three digits", u"2024-01-05\tRent\t1,500"_s, {}},
      {"semicolon, bare point before three digits", u"2024-01-05;Rent;1.500"_s, {}},
      {"groups of two", u"2024-01-05;x;1,50,000"_s, {}},
      {"two decimal marks", u"2024-01-05;x;1.500,00.5"_s, {}},
      {"comma line, unquoted grouped amount", u"2024-01-05, Rent, 1,500.50"_s, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const BooksExtra::Parsed p = BooksExtra::parseStatement(c.line);
    // A bad line must leave no row and be counted once, so that the user can be told how many
    // lines were dropped.
    if (c.date.isEmpty()) {
      EXPECT_TRUE(p.rows.isEmpty());
      EXPECT_EQ(p.rejected, 1);
      continue;
    }
    // Stops before p.rows[0] is read when the line gave no row.
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_EQ(p.rejected, 0);
    const Row &r = p.rows[0];
    EXPECT_EQ(r.value("date").toString(), c.date);
    EXPECT_DOUBLE_EQ(r.value("amount").toDouble(), c.amount);
    EXPECT_EQ(r.value("description").toString(), c.description);
    // The key exists only if the line has a fourth field. A trailing comma gives an empty ref,
    // while a line with three fields has none at all.
    EXPECT_EQ(r.contains("ref"), c.ref.has_value());
    if (c.ref) {
      EXPECT_EQ(r.value("ref").toString(), *c.ref);
    }
  }

  // Blank lines are skipped and not counted; CR LF line ends are fine.
  const BooksExtra::Parsed mixed = BooksExtra::parseStatement(
      u"\uFEFFالتاريخ;البيان;المبلغ\r\n\r\n   \n2026-10-05;a;1\r\n2026-10-06;b;0\n"_s);
  EXPECT_EQ(mixed.rows.size(), 1);
  // The two are the header, which starts with a byte order mark, and the line with a zero amount.
  EXPECT_EQ(mixed.rejected, 2);

  // The lines whose amount reads two ways are named by their number in the paste.
  const BooksExtra::Parsed named = BooksExtra::parseStatement(
      u"2024-01-05\tRent\t1,500\n\n2024-01-06\tx\t5\nheader\n2024-01-07, y, 1,250"_s);
  EXPECT_EQ(named.rows.size(), 1);
  EXPECT_EQ(named.rejected, 3);
  EXPECT_EQ(named.ambiguousLines, (QList<int>{1, 5}));
}

TEST(BankStatement, GapToTheTypedBalance) {
  // No result means that no balance can be read, which the caller must keep apart from a gap of
  // zero.
  EXPECT_FALSE(statementGap(u""_s, 100));
  EXPECT_FALSE(statementGap(u"abc"_s, 100));
  // Spaces and the thousands comma in the typed text don't matter, and the book balance may come
  // as text or as a number.
  const auto equal = statementGap(u" 1,000.5 "_s, u"1000.5"_s);
  ASSERT_TRUE(equal);
  EXPECT_EQ(equal->millis, 0);
  EXPECT_TRUE(equal->settled);
  const auto off = statementGap(u"1000.51"_s, 1000.5);
  ASSERT_TRUE(off);
  // The gap is in thousandths: 1000.51 - 1000.5 = 0.01, which is 10. That is already enough to
  // count as not settled.
  EXPECT_EQ(off->millis, 10);
  EXPECT_FALSE(off->settled);
}

QJsonArray accounts() {
  return {QJsonObject{{"id", u"a1"_s}, {"code", u"1021"_s}, {"name", u"بنك أ"_s}},
          QJsonObject{{"id", u"a2"_s}, {"code", u"1022"_s}, {"name", u"بنك ب"_s}}};
}

// Builds a reply whose book lines are all 10 except the last, which is 75. Only that one can pair
// with the statement line s1 of 75; the line s2 of -33 has no partner. Without bookLines the list
// of book lines is empty.
QJsonObject reconReply(double books, int bookLines = 0) {
  QJsonArray book;
  for (int i = 0; i < bookLines; ++i)
    book.append(QJsonObject{{"id", "j" + QString::number(i)},
                            {"date", u"2026-10-01"_s},
                            {"no", i},
                            {"description", u"قيد"_s},
                            {"amount", i == bookLines - 1 ? 75.0 : 10.0}});
  return {{"book_balance", books},
          {"expected_stmt_balance", books},
          {"unmatched_stmt", QJsonArray{QJsonObject{{"id", u"s1"_s},
                                                    {"date", u"2026-10-02"_s},
                                                    {"description", u"إيداع"_s},
                                                    {"amount", 75}},
                                        QJsonObject{{"id", u"s2"_s},
                                                    {"date", u"2026-10-03"_s},
                                                    {"description", u"سحب"_s},
                                                    {"amount", -33}}}},
          {"unmatched_book", book}};
}

// The RPC is declared before the window and so outlives the panel, which the window owns.
class Recon : public ::testing::Test {
protected:
  void open() {
    window.resize(1000, 800);
    panel = new BankReconPanel("h1", &window);
    window.show();
  }
  // False while the tile doesn't exist yet, so it can be polled during loading.
  bool shows(const QString &tile, const QString &value) {
    auto *t = panel->findChild<KpiTile *>(tile);
    return t && t->value() == value;
  }
  test::ScriptedRpc rpc;
  QWidget window;
  BankReconPanel *panel = nullptr;
};

TEST_F(Recon, AReplyForAnAccountNoLongerChosenIsDropped) {
  // The first account's answer comes late, after the second was chosen.
  rpc.reply("hotel_bank_accounts", accounts());
  // The first account is answered 150 ms late with 111, the second without delay with 222, so the
  // replies come back in the opposite order to the requests.
  rpc.answerLater("hotel_bank_recon", [](QJsonObject p) -> QCoro::Task<QJsonValue> {
    const bool slow = p.value("p_account").toString() == "a1";
    if (slow) {
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(150);
      co_await timer;
    }
    co_return reconReply(slow ? 111 : 222);
  });
  open();
  ASSERT_TRUE(test::settle([&] { return panel->findChild<QComboBox *>("account"); }));
  panel->selectAccount("a2");
  // Money counts in thousandths, so 222'000 stands for the balance of 222.
  ASSERT_TRUE(test::settle([&] { return shows("kpiBooks", Money(222'000).screen()); }));
  // Waits well beyond the 150 ms, so the late reply has arrived by the time the tile is checked
  // again.
  QTest::qWait(300);
  EXPECT_TRUE(shows("kpiBooks", Money(222'000).screen()));
  // Two requests show that the first account really was asked for, so its reply was dropped and
  // not merely never sent.
  EXPECT_EQ(rpc.callsOf("hotel_bank_recon").size(), 2);
}

// The statement is read as of the hotel's business day, not the device's date.
TEST_F(Recon, ReadsAsOfTheHotelsDay) {
  const test::HotelNewYear clock;
  rpc.reply("hotel_bank_accounts", accounts());
  rpc.reply("hotel_bank_recon", reconReply(500, 200));
  open();
  ASSERT_TRUE(test::settle([&] { return !rpc.callsOf("hotel_bank_recon").isEmpty(); }));
  EXPECT_EQ(rpc.callsOf("hotel_bank_recon").value(0).value("p_as_of"), QJsonValue("2024-12-31"));
}

TEST_F(Recon, TilesListsAndManualPairing) {
  rpc.reply("hotel_bank_accounts", accounts());
  rpc.reply("hotel_bank_recon", reconReply(500, 200));
  open();
  ASSERT_TRUE(test::settle([&] { return shows("kpiBooks", Money(500'000).screen()); }));
  EXPECT_EQ(panel->findChild<KpiTile *>("kpiExpected")->color(), HsC::blue);
  // Until a balance is typed there is nothing to compare, so the tile shows a dash and not a zero.
  EXPECT_TRUE(shows("kpiGap", u"—"_s));
  auto *balance = panel->findChild<QLineEdit *>("statementBalance");
  // 500 equals the expected balance, so the gap is zero and green; 500.01 is off by a hundredth
  // and turns it red.
  balance->setText("500");
  EXPECT_TRUE(shows("kpiGap", Money(0).screen()));
  EXPECT_EQ(panel->findChild<KpiTile *>("kpiGap")->color(), HsC::green);
  balance->setText("500.01");
  EXPECT_EQ(panel->findChild<KpiTile *>("kpiGap")->color(), HsC::red);

  // Only 150 of the 200 book lines are drawn, but the heading still gives the full count.
  EXPECT_EQ(panel->findChildren<QWidget *>("bookLine").size(), 150);
  bool counted = false;
  for (QLabel *l : panel->findChildren<QLabel *>())
    counted = counted || l->text() == u"في الدفاتر ولم تظهر في الكشف (200)"_s;
  EXPECT_TRUE(counted);

  // The only book line of 75 lies beyond the 150 shown.
  rpc.reply("hotel_bank_match", QJsonValue());
  // The pairing dialog offers only book lines with the amount of the statement line, and it
  // searches the whole reply, not just the lines drawn. Of the 200 lines only the last, j199, has
  // 75.
  panel->findChild<QWidget *>("stmt_s1")->findChild<QPushButton *>("match")->click();
  QDialog *d = nullptr;
  ASSERT_TRUE(test::settle([&] { return (d = test::openDialog()) != nullptr; }));
  auto *choice = d->findChild<QComboBox *>("field_j");
  ASSERT_EQ(choice->count(), 1);
  EXPECT_EQ(choice->currentData().toString(), u"j199"_s);
  test::press(d, "confirm");
  ASSERT_TRUE(test::settle([&] { return test::snack(panel) == u"تمت المطابقة"_s; }));
  EXPECT_EQ(rpc.callsOf("hotel_bank_match").value(0),
            (QJsonObject{{"p_line", "s1"}, {"p_journal_line", "j199"}}));
  // The balance typed by the user must survive the update that follows a match.
  EXPECT_EQ(balance->text(), u"500.01"_s);

  // No book line has -33, so a message appears straight away and no dialog opens.
  panel->findChild<QWidget *>("stmt_s2")->findChild<QPushButton *>("match")->click();
  EXPECT_EQ(test::snack(panel), u"لا توجد حركة غير مطابقة في الدفاتر بنفس المبلغ"_s);
}

TEST_F(Recon, ImportShowsTheRowsFirstAndReportsTheCounts) {
  rpc.reply("hotel_bank_accounts", accounts());
  rpc.reply("hotel_bank_recon", reconReply(0));
  rpc.reply("hotel_bank_import", 2);
  rpc.reply("hotel_bank_auto_match", 1);
  open();
  ASSERT_TRUE(test::settle([&] { return panel->findChild<KpiTile *>("kpiBooks"); }));
  auto *paste = panel->findChild<QPlainTextEdit *>("statementPaste");
  // Two lines can be imported. The heading and the last line, whose 1,500 is ambiguous, make up
  // the two rejected ones.
  paste->setPlainText(u"2026-10-05, a, 10\nرأس\n2026-10-06, b, -2.5\n2026-10-07, c, 1,500"_s);
  // Not awaited yet: the flow stays open until the dialog is answered, and it is the test that has
  // to answer it.
  auto flow = panel->importStatement();
  QDialog *ask = nullptr;
  ASSERT_TRUE(
      test::settle([&] { return (ask = test::openDialog(u"importConfirm"_s)) != nullptr; }));
  EXPECT_TRUE(
      ask->findChild<QLabel *>("dialogText")->text().startsWith(u"سيُستورد 2 سطرًا، ورُفض 2"_s));
  for (QPushButton *b : ask->findChildren<QPushButton *>())
    if (b->text() == u"استيراد"_s) b->click();
  test::await(std::move(flow));
  EXPECT_EQ(test::snack(panel), u"استُورد 2 سطرًا (رُفض 2)، وطوبق تلقائيًا 1"_s);
  // The text is cleared once it has been imported; further down, a paste without a readable line
  // is kept so that it can be corrected.
  EXPECT_TRUE(paste->toPlainText().isEmpty());
  const QJsonArray rows = rpc.callsOf("hotel_bank_import").value(0).value("p_rows").toArray();
  ASSERT_EQ(rows.size(), 2);
  // Lines without a fourth field are sent without a ref key, not with an empty one.
  EXPECT_EQ(rows[1].toObject(),
            (QJsonObject{{"date", "2026-10-06"}, {"description", "b"}, {"amount", -2.5}}));

  paste->setPlainText(u"header only"_s);
  // Forgets the calls of the import above, so the emptiness check covers the second attempt alone.
  rpc.calls.clear();
  test::await(panel->importStatement());
  EXPECT_EQ(test::snack(panel), u"لم يُقرأ أي سطر. الصيغة: التاريخ، البيان، المبلغ (سالب للسحب)"_s);
  EXPECT_TRUE(rpc.calls.isEmpty());
  EXPECT_EQ(paste->toPlainText(), u"header only"_s);
}

// The confirmation lists every line to be imported, in a list that scrolls,
// and names the lines whose amount reads two ways.
TEST_F(Recon, ImportConfirmationListsEveryLine) {
  rpc.reply("hotel_bank_accounts", accounts());
  rpc.reply("hotel_bank_recon", reconReply(0));
  open();
  ASSERT_TRUE(test::settle([&] { return panel->findChild<KpiTile *>("kpiBooks"); }));
  // The first line is ambiguous. The other 40 run from 1,101.50 to 1,140.50 and are clear, because
  // the point after the comma marks the decimals.
  QStringList lines{u"2024-01-05\tRent\t1,500"_s};
  for (int i = 1; i <= 40; ++i)
    lines << u"2024-01-05\tline %1\t1,%1.50"_s.arg(100 + i);
  panel->findChild<QPlainTextEdit *>("statementPaste")->setPlainText(lines.join(u'\n'));
  auto flow = panel->importStatement();
  QDialog *ask = nullptr;
  ASSERT_TRUE(
      test::settle([&] { return (ask = test::openDialog(u"importConfirm"_s)) != nullptr; }));
  const QString text = ask->findChild<QLabel *>("dialogText")->text();
  EXPECT_TRUE(text.startsWith(u"سيُستورد 40 سطرًا، ورُفض 1"_s)) << text.toStdString();
  EXPECT_TRUE(text.contains(u"المبلغ يُقرأ بأكثر من وجه في السطر 1:"_s)) << text.toStdString();
  const auto *list = ask->findChild<QAbstractItemView *>("importLines");
  ASSERT_NE(list, nullptr);
  const QAbstractItemModel *model = list->model();
  ASSERT_EQ(model->rowCount(), 40);
  EXPECT_EQ(model->index(39, 0).data().toString(),
            u"2024-01-05 · line 140 · "_s + Money::fromReplyOrZero(1140.5).screen());
  // The dialog is cancelled, and the flow must then end by itself without sending anything.
  for (QPushButton *b : ask->findChildren<QPushButton *>())
    if (b->text() == u"إلغاء"_s) b->click();
  test::await(std::move(flow));
  EXPECT_TRUE(rpc.callsOf("hotel_bank_import").isEmpty());
}

TEST_F(Recon, NoBankAccount) {
  rpc.reply("hotel_bank_accounts", QJsonArray{});
  open();
  // Without an account the panel shows a notice, has no import button and asks for no
  // reconciliation, since there is no account to ask about.
  ASSERT_TRUE(test::settle([&] { return panel->findChild<QWidget *>("noBankAccount"); }));
  EXPECT_FALSE(panel->findChild<QPushButton *>("import"));
  EXPECT_TRUE(rpc.callsOf("hotel_bank_recon").isEmpty());
}

} // namespace
