/*
 * Checks the small helpers that read numbers from replies, write dates and times as text, and turn
 * an exception into a sentence for the user.
 */
#include "features/hotel_common/hs_format.h"
#include "platform/backend/backend_error.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ReplyNumbers, ReadNumbersAndNumericTexts) {
  EXPECT_EQ(hs::n(QJsonValue()), 0.0);
  EXPECT_EQ(hs::n(u"2.5"_s), 2.5);
  EXPECT_EQ(hs::n(3), 3.0);
  EXPECT_EQ(hs::n(u"x"_s), 0.0);
}

TEST(DateTexts, PadAsTheirFormatsSay) {
  // A year below 1000 tells the two date forms apart: d pads it to 0999, dt leaves 999.
  const QDateTime early(QDate(999, 1, 5), QTime(21, 5));
  EXPECT_EQ(hs::d(early), u"0999-01-05"_s);
  EXPECT_EQ(hs::dt(early), u"999-01-05"_s);
  EXPECT_EQ(hs::hm(early), u"21:05"_s);
  EXPECT_EQ(hs::hm(QDateTime(QDate(2026, 3, 4), QTime(0, 0), Qt::UTC)), u"00:00"_s);
  EXPECT_EQ(hs::two(7), u"07"_s);
  // Two digits are a minimum; longer numbers are not cut.
  EXPECT_EQ(hs::two(123), u"123"_s);
  EXPECT_EQ(hs::two(0), u"00"_s);
}

TEST(DirectErr, GivesTheSentenceForEachKindOfError) {
  const auto of = [](auto error) { return directErr(std::make_exception_ptr(error)); };
  // An empty message gives the general sentence and a P0001 message passes through as written, but
  // the OFFLINE code replaces its message.
  EXPECT_EQ(of(BackendError(u""_s, u"23505"_s)), u"تعذّر تنفيذ العملية"_s);
  EXPECT_EQ(of(BackendError(u"الرصيد غير كافٍ"_s, u"P0001"_s)), u"الرصيد غير كافٍ"_s);
  EXPECT_EQ(of(BackendError(u"no network"_s, u"OFFLINE"_s)),
            u"هذه الشاشة تحتاج اتصالًا بالإنترنت."_s);
  EXPECT_EQ(of(std::runtime_error("boom")), u"تعذّر تنفيذ العملية، تحقق من الاتصال بالإنترنت"_s);
  EXPECT_EQ(of(BackendNetworkError(u"timeout"_s)),
            u"تعذّر تنفيذ العملية، تحقق من الاتصال بالإنترنت"_s);
}

} // namespace
