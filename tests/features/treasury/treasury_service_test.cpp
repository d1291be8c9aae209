#include "features/treasury/hotel_treasury_service.h"
#include "features/treasury/treasury_fixture.h"

#include "features/hotel_common/hs_format.h"
#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

HTreSummary readSummary(const QJsonValue &reply) {
  test::ScriptedRpc backend;
  backend.reply(u"hotel_treasury_summary"_s, reply);
  return test::await(HotelTreasuryService::summary(u"h1"_s));
}

TEST(TreasuryService, SummaryRepliesAreReadStrictly) {
  struct Case {
    const char *name;
    QJsonValue reply;
    bool fails;
    std::function<void(const HTreSummary &)> check;
  };
  const QJsonObject bare{{"id", "t1"}};
  const auto with = [&](const char *key, const QJsonValue &v) {
    QJsonObject t = bare;
    t.insert(QLatin1String(key), v);
    return QJsonObject{{"treasuries", QJsonArray{t}}};
  };
  const QList<Case> cases = {
      {"empty map", QJsonObject{}, false,
       [](const HTreSummary &s) {
         EXPECT_TRUE(s.treasuries.isEmpty() && s.pending.isEmpty() && s.dests.isEmpty());
         EXPECT_EQ(s.total(), 0);
         EXPECT_EQ(s.transit, 0);
         EXPECT_FALSE(s.accounting || s.enabled || s.isManager || s.canBank);
       }},
      {"bare treasury", QJsonObject{{"treasuries", QJsonArray{bare}}}, false,
       [](const HTreSummary &s) {
         const HTre &t = s.treasuries.at(0);
         EXPECT_TRUE(t.active);
         EXPECT_FALSE(t.level.has_value());
         EXPECT_EQ(t.sort, 0);
         EXPECT_EQ(t.code, u""_s);
         EXPECT_FALSE(t.color || t.owner || t.bankName);
         EXPECT_FALSE(t.canWrite);
       }},
      {"suspended", with("active", false), false,
       [](const HTreSummary &s) { EXPECT_FALSE(s.treasuries.at(0).active); }},
      {"flag as text is off", with("can_write", "true"), false,
       [](const HTreSummary &s) { EXPECT_FALSE(s.treasuries.at(0).canWrite); }},
      {"number as name", with("name", 7), false,
       [](const HTreSummary &s) { EXPECT_EQ(s.treasuries.at(0).name, u"7"_s); }},
      {"money text rounds half away", with("balance", "12.3456"), false,
       [](const HTreSummary &s) { EXPECT_EQ(s.treasuries.at(0).balance, 12346); }},
      {"small negative money", with("balance", "-0.0005"), false,
       [](const HTreSummary &s) { EXPECT_EQ(s.treasuries.at(0).balance, -1); }},
      {"money number", with("balance", 5), false,
       [](const HTreSummary &s) { EXPECT_EQ(s.treasuries.at(0).balance, 5000); }},
      {"null money", with("balance", QJsonValue::Null), false,
       [](const HTreSummary &s) { EXPECT_EQ(s.treasuries.at(0).balance, 0); }},
      {"level truncated", with("level", 2.9), false,
       [](const HTreSummary &s) { EXPECT_EQ(s.treasuries.at(0).level, 2); }},
      {"money that is not a number", with("balance", "12a"), true, {}},
      {"money as a flag", with("balance", true), true, {}},
      {"colour as a number", with("color", 5), true, {}},
      {"level as text", with("level", "2"), true, {}},
      {"reply not a map", QJsonArray{}, true, {}},
      {"treasuries not a list", QJsonObject{{"treasuries", "x"}}, true, {}},
      {"treasury entry not a map", QJsonObject{{"treasuries", QJsonArray{1}}}, true, {}},
      {"transit not money", QJsonObject{{"transit", "lots"}}, true, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fails) {
      EXPECT_ANY_THROW(readSummary(c.reply));
      continue;
    }
    c.check(readSummary(c.reply));
  }
}

TEST(TreasuryService, PendingTransfersAndDestinations) {
  const QJsonObject reply{
      {"pending", QJsonArray{QJsonObject{{"id", 9},
                                         {"from", "أ"},
                                         {"to", "ب"},
                                         {"amount", "100.5"},
                                         {"fee", "2"},
                                         {"method", "bank"},
                                         {"created_at", "2026-12-14T08:30:00.123456+00:00"},
                                         {"can_respond", true}},
                             QJsonObject{{"id", "p2"}, {"created_at", "yesterday"}}}},
      {"dests", QJsonArray{QJsonObject{{"id", "d1"}, {"name", "الإدارة"}, {"kind", 3}}}},
      {"treasuries", QJsonArray{QJsonObject{{"id", "a"}, {"balance", "10"}},
                                QJsonObject{{"id", "b"}, {"balance", "-2.5"}}}}};
  const HTreSummary s = readSummary(reply);
  ASSERT_EQ(s.pending.size(), 2);
  const HTrPending &p = s.pending.at(0);
  EXPECT_EQ(p.id, u"9"_s);
  EXPECT_EQ(p.amount, 100500);
  EXPECT_EQ(p.fee, 2000);
  EXPECT_EQ(p.method, u"bank"_s);
  ASSERT_TRUE(p.createdAt.has_value());
  EXPECT_EQ(p.createdAt->toUTC(), QDateTime(QDate(2026, 12, 14), QTime(8, 30, 0, 123), Qt::UTC));
  EXPECT_TRUE(p.canRespond);
  EXPECT_FALSE(p.mine);
  EXPECT_EQ(s.pending.at(1).method, u"cash"_s);
  EXPECT_FALSE(s.pending.at(1).createdAt.has_value());
  ASSERT_EQ(s.dests.size(), 1);
  EXPECT_EQ(s.dests.at(0).name, u"الإدارة"_s);
  EXPECT_EQ(s.total(), 7500);
}

TEST(TreasuryService, LedgerAndReportReplies) {
  test::ScriptedRpc backend;
  backend.reply(u"hotel_treasury_ledger"_s,
                QJsonObject{{"opening", "1"},
                            {"closing", 3},
                            {"rows", QJsonArray{QJsonObject{{"date", "2026-12-01"},
                                                            {"desc", "إيداع"},
                                                            {"debit", "2"},
                                                            {"is_transfer", true}}}}});
  const HTreLedger l =
      test::await(HotelTreasuryService::ledger(u"t1"_s, QDate(2026, 2, 1), QDate(2026, 2, 7)));
  EXPECT_EQ(backend.last(u"hotel_treasury_ledger"_s),
            (QJsonObject{{"p_tid", "t1"}, {"p_from", "2026-02-01"}, {"p_to", "2026-02-07"}}));
  EXPECT_EQ(l.opening, 1000);
  EXPECT_EQ(l.closing, 3000);
  ASSERT_EQ(l.rows.size(), 1);
  EXPECT_EQ(l.rows.at(0).debit, 2000);
  EXPECT_EQ(l.rows.at(0).credit, 0);
  EXPECT_TRUE(l.rows.at(0).isTransfer);

  backend.reply(u"hotel_treasury_report"_s,
                QJsonObject{{"treasuries", QJsonArray{QJsonObject{{"name", "أ"},
                                                                  {"opening", 1},
                                                                  {"in_ext", 2},
                                                                  {"out_ext", 3},
                                                                  {"tr_in", 4},
                                                                  {"tr_out", 5},
                                                                  {"closing", 6}}}},
                            {"transfers", QJsonArray{QJsonObject{{"status", "done"}}}}});
  const HTreReport r =
      test::await(HotelTreasuryService::report(u"h1"_s, QDate(2026, 1, 1), QDate(2026, 1, 31)));
  ASSERT_EQ(r.rows.size(), 1);
  EXPECT_EQ(r.rows.at(0).trOut, 5000);
  EXPECT_EQ(r.rows.at(0).closing, 6000);
  EXPECT_EQ(r.transfers.size(), 1);
  EXPECT_TRUE(r.counts.isEmpty());

  backend.reply(u"hotel_treasury_ledger"_s, QJsonObject{{"rows", QJsonArray{"row"}}});
  EXPECT_ANY_THROW(
      test::await(HotelTreasuryService::ledger(u"t1"_s, QDate(2026, 2, 1), QDate(2026, 2, 1))));
}

TEST(TreasuryService, WritesSendTheirParametersExactly) {
  test::ScriptedRpc backend;
  const QJsonValue null = QJsonValue::Null;
  struct Case {
    const char *name;
    std::function<QCoro::Task<void>()> run;
    QString procedure;
    QJsonObject params;
  };
  using S = HotelTreasuryService;
  const QList<Case> cases = {
      {"create",
       [] { return S::create(u"h1"_s, u"#16A34A"_s, u"المطعم"_s, 0, std::nullopt, true); },
       u"hotel_treasury_create"_s,
       {{"p_pid", "h1"},
        {"p_name", "المطعم"},
        {"p_color", "#16A34A"},
        {"p_owner", null},
        {"p_opening", "0.000"},
        {"p_reception_ok", true}}},
      {"update",
       [] { return S::update(u"t1"_s, false, u"#0EA5E9"_s, u"ص"_s, u"سامي"_s, false); },
       u"hotel_treasury_update"_s,
       {{"p_id", "t1"},
        {"p_name", "ص"},
        {"p_color", "#0EA5E9"},
        {"p_owner", "سامي"},
        {"p_active", false},
        {"p_reception_ok", false}}},
      {"new bank account",
       [] {
         return S::bankSave(u"h1"_s, {std::nullopt, true, u"مصرف"_s, std::nullopt, u"هيثم"_s,
                                      std::nullopt, std::nullopt, 1500});
       },
       u"hotel_treasury_bank_create"_s,
       {{"p_pid", "h1"},
        {"p_bank", "مصرف"},
        {"p_branch", null},
        {"p_holder", "هيثم"},
        {"p_account", null},
        {"p_iban", null},
        {"p_opening", "1.500"}}},
      {"edited bank account",
       [] {
         return S::bankSave(u"h1"_s, {u"77"_s, false, u"مصرف"_s, u"فرع"_s, std::nullopt, u"LY12"_s,
                                      u"b1"_s, 1500});
       },
       u"hotel_treasury_bank_update"_s,
       {{"p_id", "b1"},
        {"p_bank", "مصرف"},
        {"p_branch", "فرع"},
        {"p_holder", null},
        {"p_account", "77"},
        {"p_iban", "LY12"},
        {"p_active", false}}},
      {"cash transfer sends no fee",
       []() -> QCoro::Task<void> {
         co_await S::transfer(
             {u"a"_s, u"b"_s, 12345, std::nullopt, std::nullopt, 700, u"cash"_s, u"R1"_s});
       },
       u"hotel_treasury_transfer"_s,
       {{"p_from", "a"},
        {"p_to", "b"},
        {"p_amount", "12.345"},
        {"p_note", null},
        {"p_method", "cash"},
        {"p_ref", "R1"},
        {"p_fee", "0.000"},
        {"p_bank", null}}},
      {"bank transfer sends its fee",
       []() -> QCoro::Task<void> {
         co_await S::transfer(
             {u"a"_s, u"b"_s, 1000, u"توريد"_s, u"k"_s, 700, u"bank"_s, std::nullopt});
       },
       u"hotel_treasury_transfer"_s,
       {{"p_from", "a"},
        {"p_to", "b"},
        {"p_amount", "1.000"},
        {"p_note", "توريد"},
        {"p_method", "bank"},
        {"p_ref", null},
        {"p_fee", "0.700"},
        {"p_bank", "k"}}},
      {"respond",
       [] { return S::respond(u"p1"_s, false); },
       u"hotel_treasury_respond"_s,
       {{"p_transfer", "p1"}, {"p_accept", false}}},
      {"deposit",
       [] { return S::deposit(u"t"_s, 5, u"أخرى"_s, std::nullopt); },
       u"hotel_treasury_deposit"_s,
       {{"p_tid", "t"}, {"p_amount", "0.005"}, {"p_source", "أخرى"}, {"p_note", null}}},
      {"withdraw",
       [] { return S::withdraw(u"t"_s, 2000, u"رواتب"_s, u"ن"_s); },
       u"hotel_treasury_withdraw"_s,
       {{"p_tid", "t"}, {"p_amount", "2.000"}, {"p_category", "رواتب"}, {"p_note", "ن"}}},
      {"handover",
       []() -> QCoro::Task<void> { co_await S::handover(u"t"_s, 0, std::nullopt); },
       u"hotel_drawer_handover"_s,
       {{"p_tid", "t"}, {"p_counted", "0.000"}, {"p_note", null}}},
      {"enable", [] { return S::enable(u"h1"_s); }, u"hotel_treasury_enable"_s, {{"p_pid", "h1"}}},
      {"staff set",
       [] {
         return S::staffSet(u"h1"_s, u"e1"_s, {{u"t1"_s, 2}, {u"t2"_s, 0}});
       },
       u"hotel_treasury_staff_set"_s,
       {{"p_pid", "h1"},
        {"p_emp", "e1"},
        {"p_items", QJsonArray{QJsonObject{{"treasury_id", "t1"}, {"level", 2}},
                               QJsonObject{{"treasury_id", "t2"}, {"level", 0}}}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    backend.calls.clear();
    backend.reply(c.procedure, QJsonObject{});
    test::await(c.run());
    ASSERT_EQ(backend.calls.size(), 1);
    EXPECT_EQ(backend.calls.at(0).first, c.procedure);
    EXPECT_EQ(backend.calls.at(0).second, c.params);
  }
}

TEST(TreasuryService, RepliesOfTransfersCountsAndStaff) {
  test::ScriptedRpc backend;
  const HotelTreasuryService::TransferAsk ask{u"a"_s, u"b"_s, 1, {}, {}, 0, u"cash"_s, {}};
  backend.reply(u"hotel_treasury_transfer"_s, QJsonObject{{"status", "pending"}});
  EXPECT_EQ(test::await(HotelTreasuryService::transfer(ask)), u"pending"_s);
  backend.reply(u"hotel_treasury_count"_s, QJsonObject{{"diff", "-1.25"}});
  EXPECT_EQ(test::await(HotelTreasuryService::count(u"t"_s, 1000, u"ن"_s)), -1250);
  backend.reply(u"hotel_treasury_count"_s, QJsonObject{});
  EXPECT_EQ(test::await(HotelTreasuryService::count(u"t"_s, 1000, std::nullopt)), 0);

  backend.reply(
      u"hotel_treasury_staff_get"_s,
      QJsonObject{
          {"assigned",
           QJsonArray{QJsonObject{{"employee_id", 5}, {"treasury_id", "t1"}},
                      QJsonObject{{"employee_id", "5"}, {"treasury_id", "t2"}, {"level", 2}}}},
          {"assignable", QJsonArray{QJsonObject{{"id", "t1"}, {"name", "أ"}}}}});
  const HTreStaff staff = test::await(HotelTreasuryService::staffGet(u"h1"_s));
  ASSERT_EQ(staff.byEmp.value(u"5"_s).size(), 2);
  EXPECT_EQ(staff.byEmp.value(u"5"_s).at(0).level, 1);
  EXPECT_EQ(staff.byEmp.value(u"5"_s).at(1).level, 2);
  EXPECT_EQ(staff.assignable.size(), 1);
}

TEST(TreasuryService, ErrorSentences) {
  using S = HotelTreasuryService;
  const auto of = [](auto e) { return S::err(std::make_exception_ptr(e)); };
  EXPECT_EQ(of(BackendError(u"x"_s, u"OFFLINE"_s)),
            u"الخزائن تحتاج اتصالًا بالإنترنت لتبقى الأرصدة صحيحة بين الأجهزة."_s);
  EXPECT_EQ(of(BackendError(u""_s, u"P0001"_s)), u"تعذّر تنفيذ العملية"_s);
  EXPECT_EQ(of(BackendError(u"الرصيد لا يكفي"_s, u"P0001"_s)), u"الرصيد لا يكفي"_s);
  EXPECT_EQ(of(FormatError(u"balance"_s)), u"تعذّر تنفيذ العملية، تحقق من الاتصال بالإنترنت"_s);
  EXPECT_EQ(of(BackendNetworkError(u"late"_s, true)),
            u"تعذّر تنفيذ العملية، تحقق من الاتصال بالإنترنت"_s);
}

TEST(TreasuryService, NothingIsSentWhileTheSessionIsAnotherUsers) {
  test::ScriptedRpc backend;
  OfflineClient::setNeedsLink([] { return true; });
  try {
    test::await(HotelTreasuryService::deposit(u"t"_s, 1000, u"أخرى"_s, std::nullopt));
    ADD_FAILURE() << "the deposit went through";
  } catch (...) {
    EXPECT_EQ(HotelTreasuryService::err(std::current_exception()),
              OfflineClient::kNeedsLinkMessage);
  }
  EXPECT_TRUE(backend.calls.isEmpty());
}

} // namespace
