/*
 * Drives the custody screen through its own widgets over scripted procedures, then checks what
 * leaves it (calls with their exact parameters) and what it shows (texts, buttons, toasts). A test
 * scripts its replies before open(), because opening already loads the lists; a click then opens a
 * CustodyForm, its confirm button sends a call, and callsOf() reads that call back. Amounts are
 * held in whole thousandths, so typed decimals compare exactly. The asset tests add a signed-in
 * fake session, since what a card says depends on who is looking at it.
 */
#include "custody_fixture.h"

#include "core/ui/drop_box.h"
#include "core/ui/hs_style.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/treasury/custody/custody_records.h"
#include "support/fake_backend.h"
#include "support/qstring_print.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// The held amount is a QJsonValue so that a test can pass it as a number or as text, and both must
// read the same. The id 7 is what the settling test expects back as p_id.
QJsonObject advance(const QString &status, const QJsonValue &held) {
  return QJsonObject{
      {"id", 7},          {"employee", "سالم"},    {"purpose", "مستلزمات المطعم"},
      {"status", status}, {"treasury", "الإدارة"}, {"issued_at", "2026-12-01T09:00:00"},
      {"amount", 0.3},    {"held", held},          {"spent", 0}};
}

// Order and ids both matter: index 1 in the employee box is e2, and the grantor check boxes carry
// the id in their names, such as grantor_e1.
QJsonObject employees() {
  return QJsonObject{{"employees", QJsonArray{QJsonObject{{"id", "e1"}, {"name", "سالم"}},
                                              QJsonObject{{"id", "e2"}, {"name", "منى"}},
                                              QJsonObject{{"id", "e3"}, {"name", "خالد"}}}}};
}

} // namespace

// The expected cash is held minus spent, and the difference is actual minus expected. For the
// shortage row 100000 - 30000 = 70000 and 60000 - 70000 = -10000. The first two rows are sums that
// miss zero in binary floating point: 0.3 - 0.1 is not exactly 0.2 as a double, while 300 - 100 is
// exactly 200.
TEST(CustodySettleCheck, ComparesInThousandths) {
  const QString cur = custody::cur();
  struct Case {
    const char *name;
    // Already in thousandths, so 300 means 0.300, while spent and actual are the raw text of the
    // two fields.
    qint64 held;
    QString spent, actual;
    bool readable;
    // Negative is a shortage and positive a surplus; it stays 0 when either text cannot be read.
    qint64 diff;
    QString line;
    QColor color;
  } cases[] = {
      {"0.3 - 0.1 against 0.2", 300, u"0.1"_s, u"0.2"_s, true, 0,
       u"المتوقع: 0.200 — الفرق: 0.000 "_s + cur, HsC::green},
      {"1.1 - 0.7 against 0.4", 1100, u"0.7"_s, u"0.4"_s, true, 0,
       u"المتوقع: 0.400 — الفرق: 0.000 "_s + cur, HsC::green},
      {"Arabic-Indic digits and decimal sign", 300, u"٠٫١"_s, u"٠٫٢"_s, true, 0,
       u"المتوقع: 0.200 — الفرق: 0.000 "_s + cur, HsC::green},
      {"shortage", 100000, u"30"_s, u"60"_s, true, -10000,
       u"المتوقع: 70.000 — الفرق: -10.000 "_s + cur + u"  (عجز يُرحَّل إلى فروقات الصندوق)"_s,
       HsC::amber},
      {"surplus", 100000, u"30.5"_s, u"75"_s, true, 5500,
       u"المتوقع: 69.500 — الفرق: 5.500 "_s + cur + u"  (زيادة تُرحَّل إلى فروقات الصندوق)"_s,
       HsC::amber},
      {"overspent", 50000, u"80"_s, u"0"_s, true, 30000,
       u"المتوقع: -30.000 — الفرق: 30.000 "_s + cur + u"  (زيادة تُرحَّل إلى فروقات الصندوق)"_s,
       HsC::amber},
      {"unreadable spent", 300, u"abc"_s, u"0.2"_s, false, 0, custody::badAmountText(), HsC::red},
      {"negative cash", 300, u"0"_s, u"-0.3"_s, false, 0, custody::badAmountText(), HsC::red},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Spending more than was held is still readable: 50000 - 80000 gives an expected -30000, so
    // zero cash counts as a surplus of 30000. A negative cash count, by contrast, is refused like
    // letters are.
    const custody::SettleCheck got = custody::settleCheck(c.held, c.spent, c.actual);
    EXPECT_EQ(got.readable, c.readable);
    EXPECT_EQ(got.diff, c.diff);
    EXPECT_EQ(got.line, c.line);
    EXPECT_EQ(got.color, c.color);
  }
}

// Each row types one amount and confirms. A readable one is sent as a plain number; any other
// leaves the dialog open with the bad-amount sentence and sends nothing. Grouping commas are
// dropped (1,250.75 becomes 1250.75), but an Arabic comma is refused, so 12،5 is never taken for
// 125 or 12.5.
TEST_F(CustodyScreenTest, IssueRefusesAnAmountItCannotReadAndKeepsTheDialog) {
  QJsonObject custody = employees();
  // Without this right the issue button is not there, button() returns null and the click below
  // would crash.
  custody["can_issue"] = true;
  rpc.reply("hotel_custody_list", custody);
  rpc.reply("hotel_asset_list", QJsonObject{});
  rpc.reply("hotel_custody_issue", QJsonValue());
  // The id arrives as the number 4 but must go back as the text "4" in p_tid.
  rpc.reply("hotel_custody_treasuries",
            QJsonArray{QJsonObject{{"id", 4}, {"name", "الإدارة"}, {"balance", "1500.5"}}});
  struct Case {
    const char *name;
    QString typed;
    bool sent;
    double amount;
  } cases[] = {
      {"decimal point", u"12.5"_s, true, 12.5},
      {"Arabic-Indic digits and decimal sign", u"١٢٫٥"_s, true, 12.5},
      {"grouping commas dropped", u"1,250.75"_s, true, 1250.75},
      {"negative", u"-5"_s, false, 0},
      {"letters", u"خمسة"_s, false, 0},
      {"four decimals", u"1.2345"_s, false, 0},
      {"exponent", u"1e3"_s, false, 0},
      {"decimal comma", u"12،5"_s, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one rpc, so calls left from an earlier row would break the count of one
    // below. The open() that follows replaces the screen, and with it any dialog a refused row
    // left standing.
    rpc.calls.clear();
    open();
    button(u"issue"_s)->click();
    CustodyForm *f = form();
    ASSERT_NE(f, nullptr);
    f->findChild<DropBox *>(u"employee"_s)->setCurrentIndex(1);
    f->findChild<DropBox *>(u"treasury"_s)->setCurrentIndex(0);
    f->findChild<QLineEdit *>(u"amount"_s)->setText(c.typed);
    // The spaces around the purpose must be gone in the call that is sent.
    f->findChild<QLineEdit *>(u"purpose"_s)->setText(u"  شراء خضار "_s);
    // Looked up inside the dialog, so a button of the same name elsewhere on the screen cannot be
    // clicked by mistake.
    button(u"confirm"_s, f)->click();
    settle();
    const QList<QJsonObject> issued = callsOf(u"hotel_custody_issue"_s);
    if (!c.sent) {
      EXPECT_TRUE(f->isVisible());
      EXPECT_EQ(f->findChild<QLabel *>(u"problem"_s)->text(), custody::badAmountText());
      EXPECT_TRUE(issued.isEmpty());
      continue;
    }
    ASSERT_EQ(issued.size(), 1);
    // The whole object is compared, so an extra or renamed parameter fails as surely as a wrong
    // value.
    EXPECT_EQ(issued[0], (QJsonObject{{"p_pid", "h1"},
                                      {"p_emp", "e2"},
                                      {"p_tid", "4"},
                                      {"p_amount", c.amount},
                                      {"p_purpose", "شراء خضار"}}));
    EXPECT_EQ(toast(), u"تم تسليم العهدة"_s);
  }
}

// A change the server refuses leaves its dialog open, with what was typed and
// the server's sentence; nothing is said of a success.
TEST_F(CustodyScreenTest, ARefusedIssueKeepsTheDialogWithWhatWasTyped) {
  QJsonObject custody = employees();
  custody["can_issue"] = true;
  rpc.reply("hotel_custody_list", custody);
  rpc.reply("hotel_asset_list", QJsonObject{});
  rpc.refuse("hotel_custody_issue", u"رصيد الخزينة لا يكفي"_s);
  rpc.reply("hotel_custody_treasuries",
            QJsonArray{QJsonObject{{"id", 4}, {"name", "الإدارة"}, {"balance", "10"}}});
  open();
  button(u"issue"_s)->click();
  CustodyForm *f = form();
  ASSERT_NE(f, nullptr);
  f->findChild<DropBox *>(u"employee"_s)->setCurrentIndex(1);
  f->findChild<DropBox *>(u"treasury"_s)->setCurrentIndex(0);
  // This is more than the listed balance of 10, yet the call is still expected: the refusal has to
  // come from the server, not from a check in the dialog.
  f->findChild<QLineEdit *>(u"amount"_s)->setText(u"250"_s);
  button(u"confirm"_s, f)->click();
  // The checks below mean nothing unless the call was made, hence the assert. The second wait lets
  // the dialog finish handling the refusal before its state is read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !callsOf(u"hotel_custody_issue"_s).isEmpty(); }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f->submitting(); }, 30000));
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->findChild<QLineEdit *>(u"amount"_s)->text(), u"250"_s);
  EXPECT_TRUE(f->findChild<QLabel *>(u"problem"_s)->text().contains(u"رصيد الخزينة لا يكفي"_s))
      << f->findChild<QLabel *>(u"problem"_s)->text().toStdString();
  EXPECT_NE(toast(), u"تم تسليم العهدة"_s);
  f->reject();
  settle();
}

// Runs the same settlement twice, differing only in the carry box. Unchecked, the rest goes back
// to a treasury and the advance closes; checked, no treasury is named and the advance stays with
// the employee.
TEST_F(CustodyScreenTest, SettlingSendsThousandthsAndTheChosenReturn) {
  QJsonObject custody{{"can_issue", true}, {"custodies", QJsonArray{advance("open", "0.3")}}};
  rpc.reply("hotel_custody_list", custody);
  rpc.reply("hotel_asset_list", QJsonObject{});
  rpc.reply("hotel_custody_settle", QJsonValue());
  rpc.reply("hotel_custody_treasuries", QJsonArray{QJsonObject{{"id", "t1"}, {"name", "الإدارة"}},
                                                   QJsonObject{{"id", "t2"}, {"name", "البنك"}}});
  struct Case {
    const char *name;
    bool carry;
    QJsonValue returnTid;
    QString message;
  } cases[] = {
      {"closed into the first treasury", false, "t1", u"تمت التسوية وإقفال العهدة"_s},
      {"kept as a standing advance", true, QJsonValue::Null, u"تمت التسوية وبقيت العهدة مستديمة"_s},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rpc.calls.clear();
    open();
    button(u"settle"_s)->click();
    CustodyForm *f = form();
    ASSERT_NE(f, nullptr);
    // The cash field starts at the full held amount, here the text "0.3" shown with three
    // decimals.
    EXPECT_EQ(f->findChild<QLineEdit *>(u"actual"_s)->text(), u"0.300"_s);
    f->findChild<QLineEdit *>(u"spent"_s)->setText(u"0.1"_s);
    f->findChild<QLineEdit *>(u"actual"_s)->setText(u"0.2"_s);
    // The check line follows the fields before anything is confirmed: 0.300 - 0.100 leaves 0.200,
    // which equals the cash typed.
    EXPECT_EQ(f->findChild<QLabel *>(u"check"_s)->text(),
              u"المتوقع: 0.200 — الفرق: 0.000 "_s + custody::cur());
    f->findChild<QCheckBox *>(u"carry"_s)->setChecked(c.carry);
    f->findChild<QLineEdit *>(u"note"_s)->setText(u" فواتير مرفقة "_s);
    button(u"confirm"_s, f)->click();
    settle();
    const QList<QJsonObject> settled = callsOf(u"hotel_custody_settle"_s);
    ASSERT_EQ(settled.size(), 1);
    // The test never picks a category or a treasury, so "purchase" and t1, the first treasury
    // listed, are the dialog's starting choices.
    EXPECT_EQ(settled[0], (QJsonObject{{"p_id", 7},
                                       {"p_spent", 0.1},
                                       {"p_actual", 0.2},
                                       {"p_category", "purchase"},
                                       {"p_return_tid", c.returnTid},
                                       {"p_carry", c.carry},
                                       {"p_note", "فواتير مرفقة"}}));
    EXPECT_EQ(toast(), c.message);
  }
}

// Three changes are asked for: take the right from e1, give it to e2 and to e3. The e2 call
// succeeds, the e3 call is refused, and the e1 call is never made, so neither the old list nor the
// ticked boxes match the server any more. The screen must load the list again to show the truth.
TEST_F(CustodyScreenTest, GrantorsStoppedPartWayAreReloadedFromTheServer) {
  QJsonObject custody = employees();
  custody["can_designate"] = true;
  custody["grantors"] = QJsonArray{"e1"};
  rpc.reply("hotel_custody_list", custody);
  rpc.reply("hotel_asset_list", QJsonObject{});
  // The answer also rewrites the scripted list, so a reload after e2 sees e1 and e2. Throwing for
  // e3 stands for the server's refusal, and its sentence is what the toast must show.
  rpc.answer(u"hotel_custody_grantor_set"_s, [this, custody](const QJsonObject &params) {
    if (params["p_emp"] == "e3") throw BackendError(u"لا تملك هذه الصلاحية"_s, u"42501"_s);
    // What the server holds once e2 is granted.
    QJsonObject now = custody;
    now["grantors"] = QJsonArray{"e1", "e2"};
    rpc.reply(u"hotel_custody_list"_s, now);
    return QJsonValue();
  });
  open();
  button(u"grantors"_s)->click();
  CustodyForm *f = form();
  ASSERT_NE(f, nullptr);
  f->findChild<QCheckBox *>(u"grantor_e1"_s)->setChecked(false);
  f->findChild<QCheckBox *>(u"grantor_e2"_s)->setChecked(true);
  f->findChild<QCheckBox *>(u"grantor_e3"_s)->setChecked(true);
  button(u"confirm"_s, f)->click();
  settle();

  QStringList sent;
  // Each call is folded into the employee id and a sign, so one list comparison covers both who
  // was sent and in which order.
  for (const QJsonObject &p : callsOf(u"hotel_custody_grantor_set"_s))
    sent << p["p_emp"].toString() + (p["p_on"].toBool() ? u"+"_s : u"-"_s);
  EXPECT_EQ(sent, (QStringList{u"e2+"_s, u"e3+"_s})); // grants first; e1 never reached
  EXPECT_EQ(toast(), u"لا تملك هذه الصلاحية"_s);
  // One load came from open() and the other from the reload after the refusal.
  EXPECT_EQ(callsOf(u"hotel_custody_list"_s).size(), 2);
  EXPECT_FALSE(screen->busy());

  // The dialog opens again on what the server holds.
  button(u"grantors"_s)->click();
  // The pointer is fetched again because this is a new dialog. The box for e3 was ticked in the
  // last one, so finding it clear shows that nothing typed there was carried over.
  f = form();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->findChild<QCheckBox *>(u"grantor_e1"_s)->isChecked());
  EXPECT_TRUE(f->findChild<QCheckBox *>(u"grantor_e2"_s)->isChecked());
  EXPECT_FALSE(f->findChild<QCheckBox *>(u"grantor_e3"_s)->isChecked());
  f->reject();
}

// Two open advances of 0.1 and "0.2" total 100 + 200 = 300 thousandths. The third, with status x,
// is shown as closed and its 5 stays out of the total.
TEST_F(CustodyScreenTest, AdvancesTabShowsRightsTotalsAndStatus) {
  // Rights count only as the boolean true; held amounts add in thousandths.
  QJsonObject custody{{"can_issue", "true"}, {"can_designate", 1}};
  custody["custodies"] = QJsonArray{advance("open", 0.1), advance("open", "0.2"), advance("x", 5)};
  rpc.reply("hotel_custody_list", custody);
  rpc.reply("hotel_asset_list", QJsonObject{});
  open();
  EXPECT_EQ(button(u"issue"_s), nullptr);
  EXPECT_EQ(button(u"grantors"_s), nullptr);
  // Two advances are open, but settling needs the issuing right as well.
  EXPECT_EQ(button(u"settle"_s), nullptr);
  EXPECT_TRUE(texts().contains(u"عهد مفتوحة: 0.300 "_s + custody::cur()));
  EXPECT_EQ(texts().count(u"مفتوحة"_s), 2);
  EXPECT_EQ(texts().count(u"مقفلة"_s), 1);
  QStringList prints;
  // The open advances offer the handover voucher, the closed one the settlement voucher.
  for (auto *b : screen->findChildren<QAbstractButton *>(u"print"_s))
    prints << b->text();
  EXPECT_EQ(prints,
            (QStringList{u"طباعة سند التسليم"_s, u"طباعة سند التسليم"_s, u"طباعة سند التسوية"_s}));

  // An object without a custodies list is a valid empty answer, not an error: the total falls to
  // zero and the empty sentence appears.
  rpc.reply("hotel_custody_list", QJsonObject{});
  button(u"refresh"_s)->click();
  settle();
  EXPECT_TRUE(texts().contains(u"عهد مفتوحة: 0.000 "_s + custody::cur()));
  EXPECT_TRUE(texts().contains(u"لا توجد عهد مالية بعد."_s));
}

// The server's own text "x" must not reach the user when the code says offline; a fixed sentence
// takes its place. An answer of the wrong shape is a failure too, with the general sentence
// instead.
TEST_F(CustodyScreenTest, AFailedLoadShowsTheSentenceInPlaceOfTheTab) {
  rpc.refuse(u"hotel_custody_list"_s, u"x"_s, OfflineClient::kOfflineCode);
  rpc.refuse(u"hotel_asset_list"_s, u"x"_s, OfflineClient::kOfflineCode);
  open();
  EXPECT_EQ(screen->errorText(), u"هذه الشاشة تحتاج اتصالًا بالإنترنت."_s);
  EXPECT_TRUE(texts().contains(u"هذه الشاشة تحتاج اتصالًا بالإنترنت."_s));
  rpc.reply(u"hotel_asset_list"_s, QJsonValue());
  rpc.reply("hotel_custody_list", QJsonArray{}); // not a map
  button(u"refresh"_s)->click();
  settle();
  EXPECT_EQ(screen->errorText(), u"تعذّر تنفيذ العملية، تحقق من الاتصال بالإنترنت"_s);
}

// Signs in as u-me, so an item held by u-me is the viewer's own and one held by u-other is not.
class CustodyAssetsTest : public CustodyScreenTest {
protected:
  void SetUp() override {
    CustodyScreenTest::SetUp();
    backend = new test::FakeBackend;
    BackendClient::setInstance(backend);
    backend->holdSession(u"u-me"_s);
  }
  // The base destroys the screen first, so no screen is left alive when the backend instance is
  // taken away.
  void TearDown() override {
    CustodyScreenTest::TearDown();
    BackendClient::setInstance(nullptr);
  }
  // The holder fields exist only for an assigned item. The assign_id 55 names the handover, apart
  // from the item's id a1, and is what an acknowledgement sends.
  static QJsonObject item(const QString &status, const QString &cond, const QString &holder = {}) {
    QJsonObject i{{"id", "a1"}, {"name", "جوال"}, {"status", status}, {"cond", cond}};
    if (status == "assigned") {
      i["employee"] = "سالم";
      i["employee_id"] = holder;
      i["assigned_at"] = "2026-12-02T08:00:00";
      i["assign_id"] = 55;
    }
    return i;
  }
  // The object names of the buttons on each item card, in order.
  QStringList buttonsOf(QWidget *card) const {
    QStringList out;
    // Visibility is asked relative to the card, so the answer does not depend on whether the card
    // itself is on show.
    for (auto *b : card->findChildren<QAbstractButton *>())
      if (b->isVisibleTo(card)) out << b->objectName();
    return out;
  }
  test::FakeBackend *backend = nullptr;
};

// Returning needs an assigned item and the managing right; assigning needs an item in the store
// that is not damaged. The supervisor wording appears only when a manager looks at someone else's
// item: a manager who holds it, or staff without the right, gets the personal wording.
TEST_F(CustodyAssetsTest, ButtonsFollowStatusConditionAndRight) {
  struct Case {
    const char *name;
    bool manages;
    QJsonObject item;
    QStringList buttons;
    // Empty for rows that have no acknowledge button, which skips the label check.
    QString ackLabel;
  } cases[] = {
      {"manager, someone else's item",
       true,
       item("assigned", "new", "u-other"),
       {"acknowledge", "printAck", "return"},
       u"اعتماد الإقرار (مشرف)"_s},
      {"manager holds it",
       true,
       item("assigned", "new", "u-me"),
       {"acknowledge", "printAck", "return"},
       u"أُقرّ باستلام العهدة"_s},
      {"staff, someone else's item",
       false,
       item("assigned", "used", "u-other"),
       {"acknowledge", "printAck"},
       u"أُقرّ باستلام العهدة"_s},
      {"in the store", true, item("store", "used"), {"assign", "edit"}, {}},
      {"damaged in the store", true, item("store", "damaged"), {"edit"}, {}},
      {"retired", true, item("retired", "used"), {"edit"}, {}},
      {"staff, in the store", false, item("store", "new"), {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rpc.reply("hotel_custody_list", QJsonObject{});
    rpc.reply("hotel_asset_list",
              QJsonObject{{"can_manage", c.manages}, {"assets", QJsonArray{c.item}}});
    open();
    screen->setTab(u"ast"_s);
    settle();
    QList<QWidget *> cards;
    for (QWidget *w : screen->findChildren<QWidget *>())
      if (w->property("custody") == u"asset"_s) cards << w;
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(buttonsOf(cards[0]), c.buttons);
    if (!c.ackLabel.isEmpty()) {
      EXPECT_EQ(button(u"acknowledge"_s)->text(), c.ackLabel);
    }
  }
}

// The signature is blocked on the device, before any call, while the session needs linking. Once
// that is over, the same button must work without reopening the screen.
TEST_F(CustodyAssetsTest, AcknowledgingIsRefusedWhileTheSessionIsAnotherUsers) {
  rpc.reply("hotel_custody_list", QJsonObject{});
  rpc.reply("hotel_asset_ack", QJsonValue());
  rpc.reply("hotel_asset_list",
            QJsonObject{{"assets", QJsonArray{item("assigned", "new", "u-me")}}});
  open();
  screen->setTab(u"ast"_s);
  settle();
  // The backend session now belongs to someone else: the signature is refused.
  OfflineClient::setNeedsLink([] { return true; });
  button(u"acknowledge"_s)->click();
  settle();
  EXPECT_TRUE(callsOf(u"hotel_asset_ack"_s).isEmpty());
  EXPECT_EQ(toast(), OfflineClient::kNeedsLinkMessage);
  // A screen left busy after the refusal could hold back the second attempt.
  EXPECT_FALSE(screen->busy());

  // The hook is static, so setting it back to false also keeps it from reaching later tests.
  OfflineClient::setNeedsLink([] { return false; });
  button(u"acknowledge"_s)->click();
  settle();
  EXPECT_EQ(callsOf(u"hotel_asset_ack"_s), (QList<QJsonObject>{{{"p_assign", 55}}}));
  EXPECT_EQ(toast(), u"تم تسجيل إقرار الاستلام"_s);
}
