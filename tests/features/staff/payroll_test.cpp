// Payroll and leave without the screen: how the records read the backend's
// replies, the month's two calls, and the screen's rules for typed values,
// bounds, leave days and months.
#include "features/staff/hotel_payroll_service.h"
#include "features/staff/payroll_rules.h"

#include "offline/reply.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"hotel-1"_s;

// Text that is not an array comes back as an object, and text that does not parse comes back as an
// empty one. A typo in a literal therefore shows up as missing fields, not as a parse error.
QJsonValue json(const char *text) {
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text));
  return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

TEST(PayrollService, TheMonthIsPreparedThenReadAsItsFirstDay) {
  test::ScriptedRpc rpc;
  rpc.reply("hotel_payroll_prepare", QJsonValue());
  rpc.reply("hotel_payroll_get", json(R"({"run":{"id":"r1","status":"draft","basis":"gross",
      "month":"2024-02-01"},"lines":[{"id":"l1","employee_name":"سالم","employee_id":"e1"}]})"));
  // The 17th is passed on purpose: both calls must send 2024-02-01.
  const auto run = test::await(HotelPayrollService::run(kPid, QDate(2024, 2, 17)));
  // The exact count and the positions below fix the order, prepare first and then get, with no
  // third call.
  ASSERT_EQ(rpc.calls.size(), 2);
  EXPECT_EQ(rpc.calls.at(0).first, u"hotel_payroll_prepare"_s);
  EXPECT_EQ(rpc.calls.at(1).first, u"hotel_payroll_get"_s);
  for (const auto &[name, params] : rpc.calls)
    EXPECT_EQ(params, (QJsonObject{{"p_pid", kPid}, {"p_month", "2024-02-01"}})) << name.toStdString();
  ASSERT_TRUE(run);
  // The reply has no work_days and its line has no day counts or note, so these checks fix the
  // defaults: 26 days, 0 absences and an unset note.
  EXPECT_EQ(run->workDays, 26);
  ASSERT_EQ(run->lines.size(), 1);
  EXPECT_EQ(run->lines.at(0).absentDays, 0);
  EXPECT_EQ(run->lines.at(0).unpaidDays, 0);
  EXPECT_FALSE(run->lines.at(0).adjustNote);

  // A null reply means there is no run for the month; it gives an empty result rather than an
  // exception.
  rpc.reply("hotel_payroll_get", QJsonValue());
  EXPECT_FALSE(test::await(HotelPayrollService::run(kPid, QDate(2024, 2, 1))));

  // A prepare that fails is not followed by a read.
  rpc.calls.clear();
  // The recorded calls were cleared first because the sheet has already been read twice in this
  // test; the count of 0 below must speak for this attempt alone.
  rpc.refuse("hotel_payroll_prepare", u"ليست لديك صلاحية"_s, u"42501"_s);
  EXPECT_THROW(test::await(HotelPayrollService::run(kPid, QDate(2024, 2, 1))), std::exception);
  EXPECT_EQ(rpc.count("hotel_payroll_get"), 0);
}

TEST(PayrollService, RepliesReadByTheirRules) {
  struct Case {
    const char *name;
    const char *run;  // the run map
    const char *line; // one line
    // When this is set, the expected values after it are placeholders and are not compared.
    bool fails;
    qint64 workDays, absent;
    // Amounts are compared in thousandths, so 1450.5 is written 1450500.
    qint64 baseMillis, netMillis;
    bool approved;
  };
  // Amounts are read leniently and counts strictly. The text "1500.5" is a valid amount, while
  // "12,5", null and empty text give 0; a count given as text throws. A fraction in a count is
  // dropped, so 26.7 work days become 26. Only the exact word "approved" makes a run approved.
  const Case cases[] = {
      {"numbers", R"({"id":"r","status":"approved","basis":"gross","work_days":26.7})",
       R"({"id":"l","employee_name":"a","base":1500,"net":1450.5,"absent_days":2.0})", false, 26, 2,
       1500000, 1450500, true},
      {"numeric text amounts", R"({"id":"r","status":"draft","basis":"base","work_days":26.0})",
       R"({"id":"l","employee_name":"a","base":"1500.5","net":"12,5"})", false, 26, 0, 1500500, 0,
       false},
      {"null and empty amounts read 0", R"({"id":"r","status":"Approved","basis":"gross"})",
       R"({"id":"l","employee_name":"a","base":null,"net":""})", false, 26, 0, 0, 0, false},
      {"a count that is text fails", R"({"id":"r","status":"draft","basis":"gross"})",
       R"({"id":"l","employee_name":"a","absent_days":"2"})", true, 0, 0, 0, 0, false},
      {"work days that are text fail", R"({"id":"r","status":"draft","work_days":"26"})",
       R"({"id":"l","employee_name":"a"})", true, 0, 0, 0, 0, false},
      {"a run that is not a map fails", R"([])", R"({"id":"l"})", true, 0, 0, 0, 0, false},
      {"a line that is not a map fails", R"({"id":"r","status":"draft"})", R"([])", true, 0, 0, 0,
       0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject reply{{"run", json(c.run)}, {"lines", QJsonArray{json(c.line)}}};
    if (json(c.run).isArray()) reply.insert("run", QJsonArray{});
    if (json(c.line).isArray()) reply.insert("lines", QJsonArray{QJsonArray{}});
    if (c.fails) {
      EXPECT_THROW(PayRun::from(reply), reply::FormatError);
      // A reply that throws leaves no record to compare.
      continue;
    }
    const PayRun run = PayRun::from(reply);
    EXPECT_EQ(run.workDays, c.workDays);
    EXPECT_EQ(run.approved(), c.approved);
    EXPECT_EQ(run.lines.at(0).absentDays, c.absent);
    EXPECT_EQ(run.lines.at(0).base.millis(), c.baseMillis);
    EXPECT_EQ(run.lines.at(0).net.millis(), c.netMillis);
  }

  // Salary files read their dates leniently; a leave's dates are required.
  const PayStaff file = PayStaff::from(json(R"({"employee_id":"e","name":"a",
      "base_salary":"900","hire_date":"not a date","contract_end":"2027-05-31"})"));
  EXPECT_EQ(file.baseSalary.millis(), 900000);
  EXPECT_FALSE(file.hireDate);
  EXPECT_EQ(file.contractEnd, QDate(2027, 5, 31));
  EXPECT_THROW(PayLeave::from(json(R"({"id":"v","name":"a","kind":"sick","status":"pending",
      "from":"2026-03-03","to":"soon"})")),
               reply::FormatError);
  // The factor may arrive as text, and missing work days again give 26.
  const PayPolicy policy = PayPolicy::from(json(R"({"basis":"base","factor":"1.5"})"));
  EXPECT_EQ(policy.workDays, 26);
  EXPECT_DOUBLE_EQ(policy.factor, 1.5);
  EXPECT_THROW(PayPolicy::from(QJsonArray{}), reply::FormatError);
}

TEST(PayrollService, ListsMustBeListsOfMaps) {
  test::ScriptedRpc rpc;
  rpc.reply("hotel_payroll_staff", QJsonObject{});
  EXPECT_THROW(test::await(HotelPayrollService::staff(kPid)), reply::FormatError);
  // The first entry is complete and valid, so the error can come only from "x": one entry that is
  // not a map fails the whole list.
  rpc.reply("hotel_leave_list", QJsonArray{QJsonObject{{"id", "v"},
                                                       {"name", "a"},
                                                       {"kind", "annual"},
                                                       {"status", "pending"},
                                                       {"from", "2026-03-03"},
                                                       {"to", "2026-03-07"}},
                                           "x"});
  EXPECT_THROW(test::await(HotelPayrollService::leaves(kPid)), reply::FormatError);
}

TEST(PayrollRules, TheAmountRuleReadsOrRefuses) {
  struct Case {
    const char *typed;
    // No value means the text is refused, which differs from 0, the reading of an empty field.
    std::optional<qint64> millis;
  };
  // A lone comma is a decimal mark, so "150,5" is 150.5; next to a dot it groups thousands, so
  // "12,500.75" is 12500.75. Several commas without a dot are refused. Arabic-Indic digits are
  // read, and a space may follow a single minus sign.
  const Case cases[] = {
      {"", 0},
      {" 150 ", 150000},
      {"150,5", 150500},
      {"150.5", 150500},
      {"-200", -200000},
      {"- 75,25", -75250},
      {"12,500.75", 12500750},
      {"١٥٠", 150000},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {"1,2,3", std::nullopt},
      {"-", std::nullopt},
      {"--5", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    const std::optional<Money> read = payroll::readAmount(QString::fromUtf8(c.typed));
    // Stops here if one side has a value and the other does not, so the comparison below can rely
    // on both being present.
    ASSERT_EQ(read.has_value(), c.millis.has_value());
    if (read) {
      EXPECT_EQ(read->millis(), *c.millis);
    }
  }
}

TEST(PayrollRules, PolicyValuesAreHeldWithinTheirBounds) {
  struct Case {
    const char *days, *factor;
    qint64 sentDays;
    double sentFactor;
  };
  // Days are held to 1 to 31 and the factor to 0 to 5: "40" becomes 31 and "-1" becomes 0. Text
  // that is no number falls back to 26 and 1 instead of being refused, and "26.5" days also give
  // 26. The factor takes a decimal comma.
  const Case cases[] = {{"40", "7", 31, 5},       {"0", "-1", 1, 0},    {"x", "y", 26, 1},
                        {" 22 ", "1,5", 22, 1.5}, {"26.5", "2", 26, 2}, {"31", "0", 31, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.days) + " / " + c.factor);
    EXPECT_EQ(payroll::workDays(QString::fromUtf8(c.days)), c.sentDays);
    EXPECT_DOUBLE_EQ(payroll::absenceFactor(QString::fromUtf8(c.factor)), c.sentFactor);
  }
}

TEST(PayrollRules, LeaveDaysMonthsAndAmounts) {
  // Both end days count, so a leave that starts and ends on one day lasts 1. Across the year end,
  // 30 and 31 December with 1 and 2 January make 4.
  EXPECT_EQ(payroll::leaveDays(QDate(2026, 3, 3), QDate(2026, 3, 3)), 1);
  EXPECT_EQ(payroll::leaveDays(QDate(2026, 3, 3), QDate(2026, 3, 7)), 5);
  EXPECT_EQ(payroll::leaveDays(QDate(2026, 12, 30), QDate(2027, 1, 2)), 4);

  // The result is the first of the month whatever day goes in: 15 January 2027 moved back by one
  // gives 1 December 2026.
  EXPECT_EQ(payroll::shiftMonth(QDate(2027, 1, 15), -1), QDate(2026, 12, 1));
  EXPECT_EQ(payroll::shiftMonth(QDate(2026, 12, 1), 1), QDate(2027, 1, 1));
  EXPECT_EQ(payroll::monthTitle(QDate(2026, 12, 1)), u"ديسمبر 2026"_s);

  // Whole amounts carry no decimals; others show two places, so 1500.5 is written 1500.50.
  EXPECT_EQ(payroll::amountText(Money::fromUnits(1500)), u"1500"_s);
  EXPECT_EQ(payroll::amountText(Money::fromUnits(-200)), u"-200"_s);
  EXPECT_EQ(payroll::amountText(Money::fromUnits(1500.5)), u"1500.50"_s);
  EXPECT_EQ(payroll::amountText(Money::fromUnits(12500.75)), u"12500.75"_s);
  // The basis "base" names the basic salary alone, and the unknown one below falls to basic plus
  // allowances. The factor is written like an amount, 2 or 1.50, while unpaid leave stays at × 1
  // in both.
  EXPECT_EQ(payroll::policyLine(u"base"_s, 30, 2),
            u"أجر اليوم = الأساسي ÷ 30 · الغياب بلا إذن × 2 · الإجازة بلا أجر × 1"_s);
  EXPECT_EQ(payroll::policyLine(u"other"_s, 26, 1.5),
            u"أجر اليوم = الأساسي + البدلات ÷ 26 · الغياب بلا إذن × 1.50 · الإجازة بلا أجر × 1"_s);
  // An unknown status is shown as it came, with a fixed colour, instead of failing.
  EXPECT_EQ(payroll::statusLabel(u"later"_s), u"later"_s);
  EXPECT_EQ(payroll::statusColor(u"later"_s), QColor(0xD97706));
}

} // namespace
