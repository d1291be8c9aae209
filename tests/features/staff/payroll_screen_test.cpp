// The payroll screen headless: the month bar across years, when the sheet may
// be approved, approval from the first active treasury, and the adjustment
// dialog's amount rule.
#include "features/staff/screens/hotel_payroll_screen.h"

#include "core/ui/form_dialog.h"
#include "features/hotel_common/business_clock.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"hotel-1"_s;

// Only the id, name and net vary; the net is passed in rather than worked out, so a test can put a
// net of 0 on a line whose base is still 1500. The fixed fields add up to the default used in
// SetUp: 1500 + 200 - 65.38 = 1634.62.
QJsonObject line(const char *id, const char *name, double net) {
  return QJsonObject{{"id", id},
                     {"employee_name", name},
                     {"base", 1500},
                     {"allowances", 200},
                     {"absent_days", 1},
                     {"unpaid_days", 0},
                     {"daily_rate", 65.38},
                     {"deduction", 65.38},
                     {"adjust", 0},
                     {"net", net}};
}

// The total is given separately from the lines and nothing here adds them up, so a caller that
// changes a line's net has to pass the matching total as well.
QJsonObject sheet(const char *status, QJsonArray lines, double total) {
  return QJsonObject{{"run", QJsonObject{{"id", "run-1"},
                                         {"status", status},
                                         {"basis", "gross"},
                                         {"absence_factor", 1},
                                         {"work_days", 26},
                                         {"total_net", total}}},
                     {"lines", lines}};
}

class PayrollScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The clock is pinned before any screen is built, because the months the tests expect are
    // counted from January 2027.
    BusinessClock::setNowForTests(
        [] { return QDateTime(QDate(2027, 1, 15), QTime(10, 0), Qt::UTC); });
    rpc.reply(
        "hotel_payroll_staff",
        QJsonArray{QJsonObject{{"employee_id", "e1"}, {"name", "سالم"}, {"base_salary", 1500}}});
    rpc.reply("hotel_leave_list", QJsonArray{});
    rpc.reply("hotel_payroll_policy",
              QJsonObject{{"basis", "gross"}, {"factor", 1}, {"work_days", 26}});
    rpc.reply("hotel_payroll_prepare", QJsonValue());
    // The default sheet is a draft with one payable line, so a test that scripts no sheet of its
    // own still finds an adjust button for line l1.
    rpc.reply("hotel_payroll_get", sheet("draft", {line("l1", "سالم", 1634.62)}, 1634.62));
  }
  void TearDown() override {
    // The screen goes first, while the pinned clock and the scripted replies it was opened with
    // are still in place.
    screen.reset();
    BusinessClock::setNowForTests(nullptr);
  }

  void open() {
    // The new screen is built before the assignment deletes the one held until then, so a test may
    // call open() repeatedly, once for each reply it scripts.
    screen = std::make_unique<HotelPayrollScreen>(kPid, nullptr);
    screen->resize(900, 700);
    screen->show();
    settle();
  }
  void settle() {
    // A fatal assertion in a helper returns from the helper only; the test that called it is
    // marked as failed but runs on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading() && !screen->busy(); }, 30000));
  }
  // The one shown: a redraw leaves the old tree hidden until it is deleted.
  template <typename T> T *find(const QString &name) {
    // Visibility is judged relative to the screen, so a widget inside a hidden tree is passed
    // over. When every match is hidden the result is null, which the tests read as "not on the
    // page".
    for (T *w : screen->findChildren<T *>(name))
      if (w->isVisibleTo(screen.get())) return w;
    return nullptr;
  }
  QString monthShown() { return find<QLabel>(u"monthTitle"_s)->text(); }

  // Members are destroyed in reverse order, so declaring the replies before the screen lets them
  // outlive it.
  test::ScriptedRpc rpc;
  std::unique_ptr<HotelPayrollScreen> screen;
};

TEST_F(PayrollScreenTest, TheMonthBarWrapsAcrossYears) {
  open();
  EXPECT_EQ(monthShown(), u"يناير 2027"_s);
  // The pinned day is the 15th, yet the month is sent as its first day.
  EXPECT_EQ(rpc.last("hotel_payroll_prepare").value("p_month").toString(), u"2027-01-01"_s);

  find<QToolButton>(u"prevMonth"_s)->click();
  settle();
  EXPECT_EQ(monthShown(), u"ديسمبر 2026"_s);
  EXPECT_EQ(rpc.last("hotel_payroll_prepare").value("p_month").toString(), u"2026-12-01"_s);
  EXPECT_EQ(rpc.last("hotel_payroll_get").value("p_month").toString(), u"2026-12-01"_s);

  // From December this takes two steps, through January to February. The button is looked up again
  // after each settle because a redraw may have replaced the one clicked before.
  find<QToolButton>(u"nextMonth"_s)->click();
  settle();
  find<QToolButton>(u"nextMonth"_s)->click();
  settle();
  EXPECT_EQ(monthShown(), u"فبراير 2027"_s);
  EXPECT_EQ(screen->month(), QDate(2027, 2, 1));
}

TEST_F(PayrollScreenTest, TheSheetMayBeApprovedOnlyWithLinesAndANetAboveZero) {
  struct Case {
    const char *name;
    QJsonObject reply;
    // In order: whether the approve button is shown at all, whether it can be pressed, whether the
    // approved tag is shown, and whether a line offers an adjust button.
    bool button, enabled, tag, adjustable;
  };
  // A net of 0 or an empty sheet keeps the approve button but disables it, and the empty sheet has
  // no line to adjust. The status is matched by exact case: "Approved" is treated as not yet
  // approved and stays open to approval and adjustment.
  const QList<Case> cases = {
      {"lines and a net", sheet("draft", {line("l1", "سالم", 1500)}, 1500), true, true, false,
       true},
      {"a net of 0", sheet("draft", {line("l1", "سالم", 0)}, 0), true, false, false, true},
      {"no lines", sheet("draft", {}, 0), true, false, false, false},
      {"approved", sheet("approved", {line("l1", "سالم", 1500)}, 1500), false, false, true, false},
      {"another case of approved", sheet("Approved", {line("l1", "سالم", 1500)}, 1500), true, true,
       false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The reply has to be in place before open(), since the screen reads the sheet while it loads.
    rpc.reply("hotel_payroll_get", c.reply);
    open();
    QPushButton *approve = find<QPushButton>(u"approve"_s);
    EXPECT_EQ(approve != nullptr, c.button);
    // An approved sheet has no approve button, so there is nothing to ask about being enabled.
    if (approve) {
      EXPECT_EQ(approve->isEnabled(), c.enabled);
    }
    EXPECT_EQ(find<QWidget>(u"approvedTag"_s) != nullptr, c.tag);
    EXPECT_EQ(find<QPushButton>(u"adjust"_s) != nullptr, c.adjustable);
    // The policy can be edited exactly when the approved tag is absent, so even a sheet that
    // cannot be approved yet still allows it.
    EXPECT_EQ(find<QPushButton>(u"editPolicy"_s)->isEnabled(), !c.tag);
  }
}

TEST_F(PayrollScreenTest, ApprovalPaysFromTheFirstActiveTreasury) {
  const auto treasury = [](const char *id, const char *name, bool active) {
    return QJsonObject{{"id", id}, {"name", name}, {"kind", "admin"}, {"active", active}};
  };
  // The inactive treasury is listed first on purpose: taking simply the first entry would pick
  // t-off. With it left out, two choices remain and t-adm leads them.
  rpc.reply("hotel_treasury_summary",
            QJsonObject{{"enabled", true},
                        {"treasuries", QJsonArray{treasury("t-off", "الموقوفة", false),
                                                  treasury("t-adm", "الرئيسية", true),
                                                  treasury("t-rec", "الاستقبال", true)}}});
  rpc.reply("hotel_payroll_get", sheet("draft", {line("l1", "سالم", 12500.75)}, 12500.75));
  rpc.reply("hotel_payroll_approve", QJsonValue());
  open();
  find<QPushButton>(u"approve"_s)->click();
  QPointer<FormDialog> dlg;
  // The condition both stores the dialog and tests it, so the wait ends as soon as a visible one
  // exists.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (dlg = find<FormDialog>(u"approveDialog"_s)); }, 30000));
  EXPECT_EQ(dlg->findChild<QComboBox *>(u"treasury"_s)->count(), 2);
  EXPECT_EQ(dlg->findChild<QComboBox *>(u"treasury"_s)->currentText(), u"الرئيسية"_s);
  bool toldTotal = false;
  // The words on both sides of the amount are part of the match, so 12500.75 must appear without a
  // grouping comma and with nothing after its decimals.
  for (QLabel *l : dlg->findChildren<QLabel *>())
    toldTotal = toldTotal || l->text().contains(u"بمبلغ 12500.75 ويُخصم"_s);
  EXPECT_TRUE(toldTotal);
  dlg->confirmButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rpc.count("hotel_payroll_approve") == 1; }, 30000));
  settle();
  // The whole parameter object is compared, so an extra or missing parameter fails too.
  EXPECT_EQ(rpc.last("hotel_payroll_approve"),
            (QJsonObject{{"p_run", "run-1"}, {"p_treasury", "t-adm"}}));
}

TEST_F(PayrollScreenTest, AnAdjustmentThatIsNotANumberIsRefusedInTheDialog) {
  rpc.reply("hotel_payroll_set_adjust", QJsonValue());
  open();
  find<QPushButton>(u"adjust"_s)->click();
  QPointer<FormDialog> dlg;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (dlg = find<FormDialog>(u"adjustDialog"_s)); }, 30000));
  auto *amount = dlg->findChild<QLineEdit *>(u"amount"_s);
  auto *reason = dlg->findChild<QLineEdit *>(u"reason"_s);
  struct Step {
    const char *amount, *reason, *problem;
  };
  // Each step breaks one rule. "15o" ends in a letter, so the amount is refused although a reason
  // is given; "150,5" is a valid amount, but a reason of blanks counts as empty.
  const Step refused[] = {{"15o", "مكافأة", "أدخل مبلغاً صحيحاً"},
                          {"150,5", "  ", "اكتب سبب التسوية"}};
  for (const Step &s : refused) {
    SCOPED_TRACE(s.amount);
    amount->setText(QString::fromUtf8(s.amount));
    reason->setText(QString::fromUtf8(s.reason));
    dlg->confirmButton()->click();
    EXPECT_EQ(dlg->problem(), QString::fromUtf8(s.problem));
    // A refusal keeps the dialog open, which lets the next step type into the same fields.
    EXPECT_TRUE(dlg->isVisible());
  }
  EXPECT_EQ(rpc.count("hotel_payroll_set_adjust"), 0);
  // Only the reason changes here. The amount still holds "150,5" from the last refused step and is
  // sent as the number 150.5, while the reason loses its outer spaces.
  reason->setText(u" مكافأة أداء "_s);
  dlg->confirmButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rpc.count("hotel_payroll_set_adjust") == 1; }, 30000));
  settle();
  EXPECT_EQ(rpc.last("hotel_payroll_set_adjust"),
            (QJsonObject{{"p_line", "l1"}, {"p_adjust", 150.5}, {"p_note", "مكافأة أداء"}}));
}

} // namespace
