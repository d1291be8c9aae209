// Pictures of the payroll page, its tabs and its dialogs for a person to look
// at; VEL_SHOTS names a folder.
#include "features/staff/screens/hotel_payroll_screen.h"

#include "core/ui/form_dialog.h"
#include "features/hotel_common/business_clock.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The deduction and net are worked out here so that the figures in a picture agree with each
// other. For the first line below, 119.23 × (2 + 1) = 357.69, and 2600 + 500 - 357.69 + 150 =
// 2892.31. A null note becomes a JSON null.
QJsonObject line(const char *id, const char *name, double base, double allowances, int absent,
                 int unpaid, double rate, double adjust, const char *note) {
  const double deduction = rate * (absent + unpaid);
  return QJsonObject{{"id", id},
                     {"employee_name", name},
                     {"base", base},
                     {"allowances", allowances},
                     {"absent_days", absent},
                     {"unpaid_days", unpaid},
                     {"daily_rate", rate},
                     {"deduction", deduction},
                     {"adjust", adjust},
                     {"adjust_note", note ? QJsonValue(note) : QJsonValue()},
                     {"net", base + allowances - deduction + adjust}};
}

TEST(PayrollShots, ThePageAndItsDialogs) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  // An unset variable and an empty one both read as empty. The skip returns from the test here,
  // before the folder is made or the clock is touched.
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  // mkpath also creates missing parent folders and succeeds when the folder already exists.
  QDir().mkpath(folder);
  // With a fixed day, the month shown does not depend on when the pictures are taken.
  BusinessClock::setNowForTests(
      [] { return QDateTime(QDate(2027, 1, 15), QTime(10, 0), Qt::UTC); });
  // Declared before the screen, so the scripted replies outlive it when the test ends.
  test::ScriptedRpc rpc;
  // The transport allowance is 100 only when there is a base salary. The first two files thus
  // total 400 + 100 = 500 and 250 + 100 = 350, the allowances on their payroll lines; the third
  // has no base, no transport and no dates.
  const auto file = [](const char *id, const char *name, double base, double housing,
                       const char *hire, const char *end) {
    return QJsonObject{{"employee_id", id},
                       {"name", name},
                       {"base_salary", base},
                       {"allowance_housing", housing},
                       {"allowance_transport", base > 0 ? 100 : 0},
                       {"hire_date", hire ? QJsonValue(hire) : QJsonValue()},
                       {"contract_end", end ? QJsonValue(end) : QJsonValue()}};
  };
  rpc.reply("hotel_payroll_staff",
            QJsonArray{file("e1", "سالم الورفلي", 2600, 400, "2025-03-01", "2027-02-28"),
                       file("e2", "منى الزوي", 1800, 250, "2025-09-15", nullptr),
                       file("e3", "خالد الترهوني", 0, 150, nullptr, nullptr)});
  const auto leave = [](const char *id, const char *name, const char *kind, const char *status,
                        const char *from, const char *to, const char *note) {
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"kind", kind},
                       {"status", status},
                       {"from", from},
                       {"to", to},
                       {"note", note ? QJsonValue(note) : QJsonValue()}};
  };
  // The three requests cover a pending, an approved and a rejected leave, with and without a note.
  // The approved unpaid day on 3 January matches the one unpaid day on that employee's line.
  rpc.reply("hotel_leave_list", QJsonArray{leave("v1", "منى الزوي", "annual", "pending",
                                                 "2027-01-20", "2027-01-24", nullptr),
                                           leave("v2", "سالم الورفلي", "unpaid", "approved",
                                                 "2027-01-03", "2027-01-03", "ظرف عائلي"),
                                           leave("v3", "منى الزوي", "sick", "rejected",
                                                 "2026-12-10", "2026-12-11", "بدون تقرير طبي")});
  rpc.reply("hotel_payroll_policy",
            QJsonObject{{"basis", "gross"}, {"factor", 1.5}, {"work_days", 26}});
  rpc.reply("hotel_payroll_prepare", QJsonValue());
  // One adjustment adds and the other takes away, so both signs appear in the picture.
  const QJsonArray lines{line("l1", "سالم الورفلي", 2600, 500, 2, 1, 119.23, 150, "مكافأة أداء"),
                         line("l2", "منى الزوي", 1800, 350, 0, 0, 82.69, -200, "سلفة")};
  // The total is summed from the lines, so changing a line above keeps the sheet consistent:
  // 2892.31 + 1950 = 4842.31.
  double total = 0;
  for (const QJsonValue &l : lines)
    total += l["net"].toDouble();
  rpc.reply("hotel_payroll_get", QJsonObject{{"run", QJsonObject{{"id", "run-1"},
                                                                 {"status", "draft"},
                                                                 {"basis", "gross"},
                                                                 {"absence_factor", 1.5},
                                                                 {"work_days", 26},
                                                                 {"total_net", total}}},
                                             {"lines", lines}});
  rpc.reply(
      "hotel_treasury_summary",
      QJsonObject{
          {"enabled", true},
          {"treasuries",
           QJsonArray{
               QJsonObject{{"id", "t1"}, {"name", "الخزينة الرئيسية"}, {"kind", "admin"}},
               QJsonObject{{"id", "t2"}, {"name", "خزينة الاستقبال"}, {"kind", "reception"}}}}});

  HotelPayrollScreen screen(u"hotel-1"_s, [] {});
  screen.resize(900, 1000);
  screen.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  // The short wait lets pending layout and paint events run before the widget is grabbed. A
  // picture that cannot be saved is a non-fatal failure, so the remaining ones are still
  // attempted.
  const auto shoot = [&](QWidget *w, const QString &name) {
    QTest::qWait(50);
    EXPECT_TRUE(w->grab().save(folder + u'/' + name + u".png"_s));
  };
  // Runs one dialog from start to end: press its button, wait for it to appear, take the picture,
  // dismiss it. An assertion that fails in here leaves the lambda only, and the test goes on with
  // the next picture.
  const auto dialog = [&](const char *button, const char *name, const QString &file) {
    screen.findChild<QPushButton *>(QLatin1String(button))->click();
    QPointer<FormDialog> dlg;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (dlg = screen.findChild<FormDialog *>(QLatin1String(name))); }, 30000));
    shoot(dlg, file);
    // The dialog is rejected, not confirmed, so approving and adjusting need no scripted replies
    // in this test.
    dlg->reject();
    // The QPointer turns null once the dialog is deleted. Waiting for that keeps an old dialog
    // from lingering under the next picture.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg; }, 30000));
  };
  shoot(&screen, u"payroll_run"_s);
  dialog("editPolicy", "policyDialog", u"payroll_policy"_s);
  dialog("adjust", "adjustDialog", u"payroll_adjust"_s);
  dialog("approve", "approveDialog", u"payroll_approve"_s);
  // The tab is switched before its page is photographed and its dialog opened; the three dialogs
  // before this belong to the payroll run.
  screen.setTab(u"leave"_s);
  shoot(&screen, u"payroll_leave"_s);
  dialog("newLeave", "leaveDialog", u"payroll_new_leave"_s);
  screen.setTab(u"file"_s);
  shoot(&screen, u"payroll_files"_s);
  dialog("editFile", "fileDialog", u"payroll_file"_s);
  BusinessClock::setNowForTests(nullptr);
}

} // namespace
