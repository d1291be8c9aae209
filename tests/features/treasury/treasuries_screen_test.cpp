/*
 * Drives the treasuries page against a scripted backend and checks what comes out of it: label
 * texts, named buttons, snack bar messages and the requests sent. The replies are scripted first,
 * then the page is opened and used through its tabs, dialogs and buttons, with short waits that
 * turn the event loop so that replies can arrive. Reloads are recognised by counting
 * hotel_treasury_summary calls, so the order of counting, acting and counting again matters.
 * Amounts travel as decimals and are compared in thousandths: a closing of 2 is read back as 2000.
 */
#include "features/hotel_common/money.h"
#include "features/treasury/hotel_treasuries_screen.h"
#include "features/treasury/treasury_dialogs.h"
#include "features/treasury/treasury_fixture.h"
#include "features/treasury/treasury_tab_boxes.h"
#include "features/treasury/treasury_tab_pending.h"

#include "core/ui/hs_snack_bar.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "support/gate.h"
#include "support/qstring_print.h"
#include "support/time_zone.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

namespace {

// The two differ in kind and in level: "r" is a reception drawer with the fixture's level 2, "d" a
// custom one lowered to 1. Their balances add up to 160.5, which a test below relies on.
QJsonArray twoTreasuries() {
  return {test::treasury(u"r"_s, u"reception"_s, 120.5),
          test::treasury(u"d"_s, u"custom"_s, 40, {{"level", 1}})};
}

// Scripts a working summary and an empty ledger before a test starts, so a test replaces only the
// reply it is about. The page is not opened in SetUp, since some tests must change the script or
// the online state before the first load.
class TreasuriesScreen : public testing::Test {
protected:
  void SetUp() override {
    backend.reply(u"hotel_treasury_summary"_s, test::summaryReply(twoTreasuries()));
    backend.reply(u"hotel_treasury_ledger"_s,
                  QJsonObject{{"opening", 0}, {"closing", 0}, {"rows", QJsonArray{}}});
  }
  // May be called again within a test: the new page takes the place of the old one, and its load
  // uses whatever is scripted by then.
  void open() {
    screen = std::make_unique<HotelTreasuriesScreen>(u"h1"_s, u"فندق"_s, true);
    screen->resize(1100, 800);
    screen->show();
    // The first load ends in the event loop, not in show(), so without this turn the tests would
    // look at a page that is still loading.
    QTest::qWait(10);
  }
  // isVisibleTo asks whether a label would be visible with the page shown, so labels inside hidden
  // parts do not count as text the user can read.
  QStringList texts() const {
    QStringList out;
    for (const QLabel *l : screen->findChildren<QLabel *>())
      if (l->isVisibleTo(screen.get())) out << l->text();
    return out;
  }
  bool shows(const QString &text) const { return texts().contains(text); }
  QPushButton *button(const char *name) const {
    return screen->findChild<QPushButton *>(QLatin1String(name));
  }
  // An empty string stands for no bar at all, which lets a test compare the result without a null
  // check.
  QString snack() const {
    HsSnackBar *bar = hs::currentSnackBar(screen.get());
    return bar ? bar->text() : QString();
  }

  // Declared before the page so that it is destroyed after it: members go in reverse order, and
  // the page must not outlive the backend it talks to.
  test::ScriptedRpc backend;
  std::unique_ptr<HotelTreasuriesScreen> screen;
};

TEST_F(TreasuriesScreen, WhatThePageShowsFollowsTheSummary) {
  // An Undefined summary marks the offline case. An empty text or a null button means that this
  // part is not checked for the case, not that it must be absent.
  struct Case {
    const char *name;
    QJsonValue summary;
    QString shown;
    const char *button;
  };
  const QList<Case> cases = {
      {"backend refuses", QJsonValue(QJsonValue::Undefined),
       u"الخزائن تحتاج اتصالًا بالإنترنت لتبقى الأرصدة صحيحة بين الأجهزة."_s, "retry"},
      {"accounting off", test::summaryReply({}, {{"accounting", false}}),
       u"الخزائن مبنية على المحاسبة (كل خزينة حساب نقدي، وكل تحويل قيد مزدوج). فعّل المحاسبة "
       u"أولًا من صفحة الحسابات ثم ارجع إلى هنا."_s,
       nullptr},
      {"not enabled, manager", test::summaryReply({}, {{"enabled", false}}), QString(), "enable"},
      {"not enabled, staff", test::summaryReply({}, {{"enabled", false}, {"is_manager", false}}),
       u"التفعيل للمدير فقط."_s, nullptr},
      {"no treasuries", test::summaryReply({}),
       u"لا توجد خزائن مسندة إليك. اطلب من المدير أن يسند لك خزينة."_s, "create"},
      {"treasuries", test::summaryReply(twoTreasuries()),
       u"اضغط على خزينة لعرض حركاتها وتنفيذ الجرد أو التعديل."_s, "transfer"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const bool online = !c.summary.isUndefined();
    // The lambda is kept after this statement, so it takes the flag by value. It stays in force
    // until the next setOnline call.
    OfflineClient::setOnline([online] { return online; });
    backend.reply(u"hotel_treasury_summary"_s, c.summary);
    open();
    // The loading state must end in the failing case as well, or the retry button could not be
    // offered.
    EXPECT_FALSE(screen->loading());
    if (!c.shown.isEmpty()) {
      EXPECT_TRUE(shows(c.shown)) << texts().join(u" | "_s).toStdString();
    }
    if (c.button) {
      EXPECT_NE(button(c.button), nullptr);
    }
  }
  // The retry of a failed first load brings the page up.
  OfflineClient::setOnline([] { return false; });
  // Opened while offline, so this page starts without a summary. Going online afterwards changes
  // nothing by itself; the click on retry has to start the new load.
  open();
  OfflineClient::setOnline([] { return true; });
  backend.reply(u"hotel_treasury_summary"_s, test::summaryReply(twoTreasuries()));
  button("retry")->click();
  QTest::qWait(10);
  ASSERT_TRUE(screen->summary().has_value());
  // 120.5 + 40 = 160.5, held as 160500 thousandths.
  EXPECT_EQ(screen->summary()->total(), 160500);
}

// Goes from a reader's rights to a manager's on the same page, so it also checks that a reload
// brings the buttons in and drops a selection that no longer exists.
TEST_F(TreasuriesScreen, ActionsFollowTheRights) {
  backend.reply(u"hotel_treasury_summary"_s,
                test::summaryReply({test::treasury(u"a"_s, u"reception"_s, 1,
                                                   {{"can_write", false}, {"level", 0}})},
                                   {{"is_manager", false}}));
  open();
  EXPECT_TRUE(shows(u"مراجعة فقط — لا عمليات"_s));
  for (const char *name : {"transfer", "deposit", "withdraw", "create"})
    EXPECT_EQ(button(name), nullptr) << name;
  // The card of a treasury opens for a reader too; only the actions on it are missing.
  screen->boxes()->tapTreasury(u"a"_s);
  QTest::qWait(10);
  for (const char *name : {"count", "handover", "edit"})
    EXPECT_EQ(button(name), nullptr) << name;

  backend.reply(u"hotel_treasury_summary"_s, test::summaryReply(twoTreasuries()));
  // Awaited rather than given a fixed wait, so the new summary is in place when the selection is
  // checked on the next line.
  test::await(screen->load(true));
  EXPECT_TRUE(screen->boxes()->selectedId().isEmpty()); // "a" is gone: its card closed
  // The earlier selection is already closed, so this tap opens "r". A tap on a card that is still
  // selected would close it instead.
  screen->boxes()->tapTreasury(u"r"_s);
  QTest::qWait(10);
  for (const char *name : {"transfer", "deposit", "withdraw", "create", "count", "edit"})
    EXPECT_NE(button(name), nullptr) << name;
  EXPECT_EQ(button("handover"), nullptr); // the reception drawer is handed over by nobody
  screen->boxes()->tapTreasury(u"d"_s);
  QTest::qWait(10);
  // The custom treasury offers the handover although its level is 1, lower than that of the
  // reception drawer, which does not.
  EXPECT_NE(button("handover"), nullptr);
}

// Two ledger requests overlap and the older one answers last. The page must keep the statement of
// the treasury selected now, whatever the order in which the replies come in.
TEST_F(TreasuriesScreen, ALateStatementOfAnotherTreasuryIsDropped) {
  test::Gate slow;
  bool lateSent = false;
  // The request for "r" is held at the gate while the one for "d" is answered at once. The
  // closings differ, 1 and 2, so the check below can tell whose reply was kept.
  backend.answerLater(
      u"hotel_treasury_ledger"_s, [&](QJsonObject params) -> QCoro::Task<QJsonValue> {
        const QString tid = params.value("p_tid"_L1).toString();
        if (tid == "r"_L1) {
          co_await qCoro(&slow, &test::Gate::opened);
          lateSent = true;
        }
        co_return QJsonObject{
            {"closing", tid == "r"_L1 ? 1 : 2},
            {"rows",
             QJsonArray{QJsonObject{{"desc", "قديم"}, {"credit", 1}},
                        QJsonObject{{"desc", tid == "r"_L1 ? "من r" : "من d"}, {"debit", 3}}}}};
      });
  open();
  screen->boxes()->tapTreasury(u"r"_s);
  // Nothing is shown while the answer for "r" is held back.
  EXPECT_FALSE(screen->boxes()->ledger().has_value());
  screen->boxes()->tapTreasury(u"d"_s);
  QTest::qWait(10);
  slow.open();
  // lateSent is set just before the reply is returned, so it tells that the reply is on its way,
  // not that the page has had it. The wait that follows gives the page time to receive it and drop
  // it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return lateSent; }, 30000));
  QTest::qWait(10);
  ASSERT_TRUE(screen->boxes()->ledger().has_value());
  // The closing of "d", 2, in thousandths. If the late reply had been taken, this would be 1000.
  EXPECT_EQ(screen->boxes()->ledger()->closing, 2000);
  // Newest first: the last row of the reply leads.
  const QList<QLabel *> amounts = screen->findChildren<QLabel *>(u"rowAmount"_s);
  // Two labels mean that the rows of one statement are shown and not those of both.
  ASSERT_EQ(amounts.size(), 2);
  // A debit is money coming in and gets a plus, a credit gets a minus. The reply lists credit 1
  // and then debit 3, so the reversed list starts with +3. The minus is the typographic sign, not
  // the ASCII hyphen.
  EXPECT_EQ(amounts.at(0)->text(), u"+"_s + Money(3000).screen());
  EXPECT_EQ(amounts.at(1)->text(), u"−"_s + Money(1000).screen());
  // Tapping the selected card closes it; tapping again waits for its statement.
  screen->boxes()->tapTreasury(u"d"_s);
  EXPECT_TRUE(screen->boxes()->selectedId().isEmpty());
  // There is no event loop turn between the tap and this check, so a card that was only marked for
  // deleteLater and still had its parent would be found here.
  EXPECT_EQ(screen->findChild<QWidget *>(u"ledgerCard"_s), nullptr);
}

// Follows the number of summary loads through an action: 1 after opening, still 1 after a tick
// while the action runs, 2 once it has ended, 3 after the next tick.
TEST_F(TreasuriesScreen, TheMinuteReloadWaitsForARunningAction) {
  test::Gate hold;
  backend.answerLater(u"hotel_treasury_respond"_s, [&](QJsonObject) -> QCoro::Task<QJsonValue> {
    co_await qCoro(&hold, &test::Gate::opened);
    co_return QJsonObject{};
  });
  const auto summaries = [this] { return backend.count(u"hotel_treasury_summary"_s); };
  open();
  EXPECT_EQ(summaries(), 1);
  // Not awaited on purpose: the call runs as far as the closed gate and returns here, which leaves
  // the page busy for the checks below.
  screen->pending()->respond(u"p1"_s, true);
  EXPECT_TRUE(screen->busy());
  EXPECT_NE(screen->findChild<QWidget *>(u"busySpinner"_s), nullptr);
  EXPECT_FALSE(button("transfer")->isEnabled());
  // Called directly in place of waiting for the timer. While busy it must not load, since a
  // summary read in the middle of an action could show balances from before it.
  screen->tick();
  QTest::qWait(10);
  EXPECT_EQ(summaries(), 1);
  hold.open();
  // The count is checked as soon as busy ends, without another wait, so the page has to stay busy
  // until it has asked for its reload.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->busy(); }, 30000));
  EXPECT_EQ(summaries(), 2); // the reload after the action
  EXPECT_EQ(snack(), u"تم تأكيد الاستلام"_s);
  screen->tick();
  QTest::qWait(10);
  EXPECT_EQ(summaries(), 3);
}

// The message must use the difference from the backend and not one worked out on the page.
// Counting 0 against a balance of 40 would give 40 short by the page's own figures, while the
// reply says 2.5.
TEST_F(TreasuriesScreen, ACountTellsTheBackendsDifferenceThenReloads) {
  // The difference comes as a string here, so this also covers reading an amount that is not a
  // JSON number.
  backend.reply(u"hotel_treasury_count"_s, QJsonObject{{"diff", "-2.5"}});
  open();
  screen->boxes()->tapTreasury(u"d"_s);
  QTest::qWait(10);
  screen->boxes()->count(false);
  auto *dlg = qobject_cast<CountDialog *>(screen->openDialog());
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(dlg->confirmButton()->isEnabled()); // nothing typed yet
  // Zero is a real count, an empty drawer, and must enable the button: click() does nothing on a
  // disabled one.
  dlg->findChild<QLineEdit *>(u"amount"_s)->setText(u"0"_s);
  // Taken after the dialog is open, so only loads caused by the confirmation are counted.
  const int before = backend.count(u"hotel_treasury_summary"_s);
  dlg->confirmButton()->click();
  QTest::qWait(10);
  // The typed 0 goes out as a string with three decimals, and a note left empty goes out as null
  // rather than as an empty string.
  EXPECT_EQ(backend.last(u"hotel_treasury_count"_s),
            (QJsonObject{{"p_tid", "d"}, {"p_counted", "0.000"}, {"p_note", QJsonValue::Null}}));
  // The message says in words that money is missing, so the amount stands without its sign: -2.5
  // reads as 2500 thousandths.
  EXPECT_EQ(snack(), u"سُجّل عجز "_s + Money(2500).screen() + u' ' + HotelProfile::currencySymbol());
  EXPECT_EQ(backend.count(u"hotel_treasury_summary"_s), before + 1);
}

TEST_F(TreasuriesScreen, AFailedActionTellsWhyAndKeepsTheData) {
  backend.refuse(u"hotel_treasury_respond"_s, u"لا يمكن رفض هذا التحويل"_s);
  open();
  const int before = backend.count(u"hotel_treasury_summary"_s);
  // Awaiting the whole action means that a reload, if there were one, would already be counted on
  // the next lines.
  test::await(screen->pending()->respond(u"p1"_s, false));
  EXPECT_EQ(snack(), u"لا يمكن رفض هذا التحويل"_s);
  EXPECT_EQ(backend.count(u"hotel_treasury_summary"_s), before);
  EXPECT_FALSE(screen->busy());
  ASSERT_TRUE(screen->summary().has_value());
}

// The three transfers cover the pairs of can_respond and mine that matter: both set, only mine,
// and neither.
TEST_F(TreasuriesScreen, PendingTransfersOfferWhatEachSideMayDo) {
  const auto pending = [](const char *id, bool respond, bool mine) {
    return QJsonObject{
        {"id", id},    {"from", "أ"}, {"to", "ب"}, {"amount", 5}, {"can_respond", respond},
        {"mine", mine}};
  };
  backend.reply(u"hotel_treasury_summary"_s,
                test::summaryReply(twoTreasuries(),
                                   {{"pending", QJsonArray{pending("both", true, true),
                                                           pending("sent", false, true),
                                                           pending("other", false, false)}}}));
  open();
  // The badge counts all three transfers, including the one on which this user can do nothing.
  EXPECT_EQ(screen->findChild<QLabel *>(u"choiceBadge"_s)->text(), u"3"_s);
  screen->setTab(u"pen"_s);
  struct Case {
    const char *id;
    QStringList buttons;
  };
  // Where a transfer could be both answered and cancelled, only accept and reject are offered. The
  // lists are compared in order, so accept has to come before reject.
  for (const Case &c : {Case{"both", {u"✓ استلمت المبلغ"_s, u"✕ رفض وإعادة المبلغ"_s}},
                        Case{"sent", {u"✕ إلغاء التحويل"_s}}, Case{"other", {}}}) {
    SCOPED_TRACE(c.id);
    QWidget *card = screen->findChild<QWidget *>(u"pending_"_s + QLatin1String(c.id));
    ASSERT_NE(card, nullptr);
    QStringList shown;
    for (const QPushButton *b : card->findChildren<QPushButton *>())
      shown << b->text();
    EXPECT_EQ(shown, c.buttons);
  }
  backend.reply(u"hotel_treasury_respond"_s, QJsonObject{});
  // Looked up inside the card, since other cards on the tab may hold a button of the same name.
  screen->findChild<QWidget *>(u"pending_both"_s)->findChild<QPushButton *>(u"accept"_s)->click();
  QTest::qWait(10);
  EXPECT_EQ(backend.last(u"hotel_treasury_respond"_s),
            (QJsonObject{{"p_transfer", "both"}, {"p_accept", true}}));
}

// Stored in UTC, a pending transfer's time reads on the hotel's clock (UTC+2) with the device in
// UTC: one sent at 01:40 at the hotel says so, on that day.
TEST_F(TreasuriesScreen, APendingTransfersTimeReadsOnTheHotelsClock) {
  // Set before the page exists and kept for the whole test, because the time is turned into text
  // when the page builds its cards.
  const test::TimeZone device("UTC");
  backend.reply(
      u"hotel_treasury_summary"_s,
      test::summaryReply(twoTreasuries(),
                         {{"pending", QJsonArray{QJsonObject{
                                          {"id", "t1"},
                                          {"from", "أ"},
                                          {"to", "ب"},
                                          {"amount", 5},
                                          {"method", "cash"},
                                          {"created_at", "2026-12-14T23:40:00.123456+00:00"}}}}}));
  open();
  screen->setTab(u"pen"_s);
  QWidget *card = screen->findChild<QWidget *>(u"pending_t1"_s);
  ASSERT_NE(card, nullptr);
  const auto *line = card->findChild<QLabel *>(u"pendingLine"_s);
  ASSERT_NE(line, nullptr);
  // Only the end of the line is compared, as the time comes last. Text made on the device's clock
  // would end in 2026-12-14 23:40, with both the day and the hour wrong.
  EXPECT_TRUE(line->text().endsWith(u"2026-12-15 01:40"_s)) << line->text().toStdString();
}

} // namespace

// A dialog whose action the backend refuses stays open with what was typed
// and the reason beside it; once the action goes through it closes and the
// page reloads.
TEST_F(TreasuriesScreen, ADialogStaysOpenWithWhatWasTypedWhenItsActionFails) {
  // An empty "done" means that the closing message is not checked.
  struct Case {
    const char *name;
    std::function<void()> openIt;
    QString procedure;
    QList<std::pair<QString, QString>> typed; // field, text
    QString done;
  };
  const QList<Case> cases = {
      {"deposit",
       [this] { screen->depositOrWithdraw(true); },
       u"hotel_treasury_deposit"_s,
       {{u"amount"_s, u"25"_s}, {u"note"_s, u"إيداع الصباح"_s}},
       u"تم الحفظ"_s},
      {"count",
       [this] {
         // A count works on the selected treasury, so one has to be tapped first. The selection
         // then stays for the case after it.
         screen->boxes()->tapTreasury(u"d"_s);
         screen->boxes()->count(false);
       },
       u"hotel_treasury_count"_s,
       {{u"amount"_s, u"30"_s}},
       QString()},
      {"new treasury",
       [this] { screen->boxes()->editTreasury(true); },
       u"hotel_treasury_create"_s,
       {{u"name"_s, u"خزينة المطعم"_s}, {u"opening"_s, u"10"_s}},
       u"تم إنشاء الخزينة"_s},
  };
  open();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    backend.refuse(c.procedure, u"الرصيد لا يسمح بهذه العملية"_s);
    c.openIt();
    // A QPointer turns null when the dialog is deleted, which is how the end of a successful
    // action is noticed further down.
    QPointer<FormDialog> dlg = qobject_cast<FormDialog *>(screen->openDialog());
    ASSERT_NE(dlg, nullptr);
    for (const auto &[field, text] : c.typed)
      dlg->findChild<QLineEdit *>(field)->setText(text);
    const int reloads = backend.count(u"hotel_treasury_summary"_s);
    dlg->confirmButton()->click();
    // Every case uses a procedure of its own, so its count starts at zero and 1 means that the
    // refused call was made. submitting() must also be over, as the reason is only shown after the
    // reply.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return backend.count(c.procedure) == 1 && !dlg->submitting(); }, 30000));
    // Gives a dialog that closes by mistake the time to do so before it is checked.
    QTest::qWait(10);
    ASSERT_TRUE(dlg && dlg->isVisible());
    EXPECT_EQ(dlg->problem(), u"الرصيد لا يسمح بهذه العملية"_s);
    for (const auto &[field, text] : c.typed)
      EXPECT_EQ(dlg->findChild<QLineEdit *>(field)->text(), text);
    EXPECT_TRUE(dlg->confirmButton()->isEnabled());
    // A refused action changed nothing on the backend, so the page does not load again.
    EXPECT_EQ(backend.count(u"hotel_treasury_summary"_s), reloads);

    // One reply serves all three procedures; the diff is there for the count.
    backend.reply(c.procedure, QJsonObject{{"diff", 0}});
    dlg->confirmButton()->click();
    // The second click sends the typed values again without any retyping. The dialog has to be
    // gone first, and only then is the page's own reload waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy(); }, 30000));
    EXPECT_EQ(backend.count(u"hotel_treasury_summary"_s), reloads + 1);
    if (!c.done.isEmpty()) {
      EXPECT_EQ(snack(), c.done);
    }
    backend.unscript(c.procedure);
  }
}
