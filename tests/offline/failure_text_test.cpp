/*
 * Checks how FailureText turns an exception_ptr into the sentence shown for it. The tests wrap
 * failures with failure(), list them in tables of named cases and run each table in one loop,
 * where SCOPED_TRACE tells which row went wrong. The first test compares a fully filled rule set
 * with a nearly empty one, the next two look at the time-out fallback and the shared sentences,
 * and the last covers the two static predicates on connection failures.
 */
#include "test_support.h"

#include "offline/failure_text.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Derives from no exception class, so only the `own` hook below can recognise it; a rule set
// without that hook ends at `unknown`.
struct AreaRefusal {
  QString sentence;
};

// The exception is stored as type E itself, so a BackendNetworkError can still be caught as one. E
// need not be an exception class: failure(42) stores an int.
template <typename E> std::exception_ptr failure(E e) {
  return std::make_exception_ptr(std::move(e));
}

// An area's table with every rule filled, and one with nothing filled but the
// last resort: each failure kind lands on its own sentence, or on its own words.
TEST(FailureTextTest, EachKindOfFailureFindsItsSentence) {
  FailureText filled;
  filled.offline = QStringLiteral("offline");
  filled.timedOut = QStringLiteral("late");
  filled.network = QStringLiteral("unreached");
  filled.other = QStringLiteral("other");
  filled.unknown = QStringLiteral("unknown");
  filled.blank = QStringLiteral("blank");
  // A code paired with a sentence replaces the refusal's words. A code paired with nullopt lets
  // the message through uncut: "check, failed" stays whole under 23514, while "first, second"
  // under the unlisted P0001 is cut to "first".
  filled.codes = {{QStringLiteral("42501"), QStringLiteral("no right")},
                  {QStringLiteral("23514"), std::nullopt}};
  // A mark is found inside a longer text: the case gives "hotel_stays_no_room_overlap", which
  // contains it, under a code that `codes` does not list.
  filled.marks = {{QStringLiteral("no_room_overlap"), QStringLiteral("taken")}};
  filled.cut = [](const QString &m) { return m.section(QLatin1Char(','), 0, 0); };
  // Rethrowing is how the hook gets at the type behind the pointer. The catch-all keeps foreign
  // exceptions from escaping, and nullopt then hands the failure on to the remaining rules.
  filled.own = [](std::exception_ptr e) -> std::optional<QString> {
    try {
      std::rethrow_exception(e);
    } catch (const AreaRefusal &r) {
      return r.sentence;
    } catch (...) {
    }
    return std::nullopt;
  };

  // Without rules a failure speaks with its own message, even an empty one. `unknown` is left for
  // what has no message to give: a null pointer, an int or an AreaRefusal.
  FailureText bare;
  bare.unknown = QStringLiteral("unknown");

  // Expected from both rule sets, also when the error says only "x": the code decides here, not
  // the message.
  const QString relink = OfflineClient::kNeedsLinkMessage;
  const struct {
    const char *name;
    std::exception_ptr error;
    QString filled;
    QString bare;
  } cases[] = {
      {"none", nullptr, "unknown", "unknown"},
      {"area's own", failure(AreaRefusal{"own words"}), "own words", "unknown"},
      {"offline",
       failure(BackendError(OfflineClient::kOfflineMessage, OfflineClient::kOfflineCode)),
       "offline", OfflineClient::kOfflineMessage},
      {"re-link", failure(BackendError(relink, OfflineClient::kNeedsLinkCode)), relink, relink},
      {"re-link worded otherwise", failure(BackendError("x", OfflineClient::kNeedsLinkCode)),
       relink, relink},
      {"code with a sentence", failure(BackendError("denied, row", "42501")), "no right",
       "denied, row"},
      {"code speaking whole", failure(BackendError("check, failed", "23514")), "check, failed",
       "check, failed"},
      {"code speaking whole, empty", failure(BackendError("", "23514")), "blank", ""},
      {"mark in the details",
       failure(BackendError("conflict", "23P01", "hotel_stays_no_room_overlap")), "taken",
       "conflict"},
      {"plain refusal", failure(BackendError("first, second", "P0001")), "first", "first, second"},
      {"refusal without words", failure(BackendError("", "P0001")), "blank", ""},
      {"time-out", failure(BackendNetworkError("slow", true)), "late", "slow"},
      {"unreached", failure(BackendNetworkError("down")), "unreached", "down"},
      {"other exception", failure(std::runtime_error("boom")), "other", "boom"},
      {"not an exception", failure(42), "unknown", "unknown"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(filled(c.error), c.filled);
    EXPECT_EQ(bare(c.error), c.bare);
  }
}

// The `true` marks the network error as a time-out. With `timedOut` unset, the `network` sentence
// is used before the error's own "slow".
TEST(FailureTextTest, ATimeOutWithoutItsOwnSentenceReadsAsUnreached) {
  FailureText f;
  f.network = QStringLiteral("unreached");
  EXPECT_EQ(f(failure(BackendNetworkError("slow", true))), "unreached");
}

TEST(FailureTextTest, CommonSentences) {
  const FailureText f = FailureText::common(QStringLiteral("needs the net"));
  // Says that the operation failed and the connection should be checked. It is expected for a null
  // pointer and a runtime_error too, while a refusal without words gets only the first half, since
  // there the backend did answer.
  const QString check = QStringLiteral("تعذّر تنفيذ العملية، تحقق من الاتصال بالإنترنت");
  const struct {
    const char *name;
    std::exception_ptr error;
    QString sentence;
  } cases[] = {
      {"offline", failure(BackendError("x", OfflineClient::kOfflineCode)), "needs the net"},
      {"refusal", failure(BackendError("الرصيد لا يكفي", "P0001")), "الرصيد لا يكفي"},
      {"refusal without words", failure(BackendError("", "P0001")), "تعذّر تنفيذ العملية"},
      {"unreached", failure(BackendNetworkError("down")), check},
      {"time-out", failure(BackendNetworkError("slow", true)), check},
      {"other", failure(std::runtime_error("boom")), check},
      {"none", nullptr, check},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f(c.error), c.sentence);
  }
}

// Being offline is the narrower case: the client's own offline code satisfies both predicates, a
// network error only the second. The re-link code satisfies neither, so it must not be handled as
// a lost connection.
TEST(FailureTextTest, ConnectionFailures) {
  const struct {
    const char *name;
    std::exception_ptr error;
    bool offline;
    bool connection;
  } cases[] = {
      {"offline", failure(BackendError("x", OfflineClient::kOfflineCode)), true, true},
      {"unreached", failure(BackendNetworkError("down")), false, true},
      {"time-out", failure(BackendNetworkError("slow", true)), false, true},
      {"refusal", failure(BackendError("x", "42501")), false, false},
      {"re-link", failure(BackendError("x", OfflineClient::kNeedsLinkCode)), false, false},
      {"other", failure(std::runtime_error("boom")), false, false},
      {"none", nullptr, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FailureText::isOffline(c.error), c.offline);
    EXPECT_EQ(FailureText::isConnectionFailure(c.error), c.connection);
  }
}

} // namespace
