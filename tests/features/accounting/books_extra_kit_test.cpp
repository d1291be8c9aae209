/*
 * Checks the helpers under the backend-fed books panels, from raw reply to running panel. The
 * value tests feed JSON, exceptions and scripted replies straight to the readers and compare what
 * comes out. The form tests try the field rules first through the plain checker, then through the
 * real dialog, where a refused save must leave it open. The runner test drives a small panel whose
 * recorded steps show that an action, its reload and its message follow one another and that a
 * second action cannot cut in.
 */
#include "books_extra_fixture.h"
#include "test_support.h"

#include "features/accounting/books_extra.h"
#include "features/accounting/screens/books_extra_kit.h"
#include "features/hotel_common/hs_format.h"
#include "support/gate.h"
#include "support/qstring_print.h"

#include <QJsonArray>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

namespace {

TEST(BooksExtraValues, NumbersListsAndDatesFromReplies) {
  // Numeric text counts as a number, while null, words and a truth value all fall back to 0
  // instead of failing.
  struct Case {
    const char *name;
    QJsonValue value;
    double n;
  } cases[] = {{"text", u"12.5"_s, 12.5},      {"number", 12.5, 12.5},
               {"none", QJsonValue(), 0},      {"not a number", u"abc"_s, 0},
               {"negative text", u"-3"_s, -3}, {"truth value", true, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(BooksExtra::n(c.value), c.n);
  }

  // Null stands for an empty list, but one element that is not an object, such as the 3 in
  // `mixed`, fails the whole list instead of being skipped.
  EXPECT_TRUE(BooksExtra::list(QJsonValue()).isEmpty());
  const QJsonArray two{QJsonObject{{"a", 1}}, QJsonObject{{"a", 2}}};
  EXPECT_EQ(BooksExtra::list(two).size(), 2);
  const QJsonArray mixed{QJsonObject{{"a", 1}}, 3};
  EXPECT_THROW(BooksExtra::list(mixed), FormatError);
  EXPECT_THROW(BooksExtra::list(u"x"_s), FormatError);

  struct DateCase {
    QJsonValue value;
    QString shown;
  } dates[] = {{u"2025-03-07T10:00:00Z"_s, u"2025-03-07"_s},
               {u"2025-3-7"_s, u"—"_s},
               {QJsonValue(), u"—"_s}};
  for (const DateCase &c : dates) {
    SCOPED_TRACE(c.shown.toStdString());
    EXPECT_EQ(bx::d(c.value), c.shown);
  }

  // A blank, a word and an absent key all read as 0, so a caller cannot tell them apart from the
  // number alone.
  const BxForm form{{"a", "2.5"}, {"b", ""}, {"c", "x"}};
  EXPECT_DOUBLE_EQ(bx::num(form, "a"), 2.5);
  EXPECT_DOUBLE_EQ(bx::num(form, "b"), 0);
  EXPECT_DOUBLE_EQ(bx::num(form, "c"), 0);
  EXPECT_DOUBLE_EQ(bx::num(form, "missing"), 0);
}

TEST(BooksExtraValues, FailureSentences) {
  // The generic parameter keeps the concrete exception type, which a base-class parameter would
  // slice away before the pointer is made.
  auto of = [](auto error) { return bx::err(std::make_exception_ptr(error)); };
  // Backend text is cut at the comma here and at the closing brace in the next check, leaving just
  // the leading sentence. An empty message and errors of the other kinds give the fallback.
  EXPECT_EQ(of(BackendError(u"الصنف موجود, مكرر"_s, u"23505"_s)), u"الصنف موجود"_s);
  EXPECT_EQ(of(BackendError(u"مرفوض} ذيل"_s, u"P0001"_s)), u"مرفوض"_s);
  EXPECT_EQ(of(BackendError(OfflineClient::kOfflineMessage, OfflineClient::kOfflineCode)),
            OfflineClient::kOfflineMessage);
  EXPECT_EQ(of(BackendError(QString(), u"X"_s)), bx::kErrFallback);
  EXPECT_EQ(of(FormatError(u"not a list"_s)), bx::kErrFallback);
  EXPECT_EQ(of(BackendNetworkError(u"refused"_s)), bx::kErrFallback);
}

TEST(BooksExtraValues, ReplyOfTheWrongShapeFailsTheCall) {
  test::ScriptedRpc rpc;
  rpc.reply("hotel_books_settings", QJsonArray{1});
  rpc.reply("hotel_bank_import", u"3"_s);
  EXPECT_THROW(test::await(BooksExtra::settings("h1")), FormatError);
  EXPECT_THROW(test::await(BooksExtra::importLines("h1", "a", {})), FormatError);
  // A fractional count is truncated, so 4.7 gives 4 and not 5. The call names no number of days,
  // so the 3 checked below is supplied by the service.
  rpc.reply("hotel_bank_auto_match", 4.7);
  EXPECT_EQ(test::await(BooksExtra::autoMatch("h1", "a")), 4);
  EXPECT_EQ(rpc.calls.last().second.value("p_days").toInt(), 3);
}

TEST(BooksExtraForm, FieldRules) {
  // The empty key is a real option, so choosing it passes in the cases below even though the field
  // is not optional.
  const BxChoices pay{{"", "آجل"}, {"t1", "الصندوق"}};
  struct Case {
    const char *name;
    BxField field;
    std::optional<QString> entered;
    std::optional<QString> value; // none: refused with message
    QString message;
  } cases[] = {
      {"spaces only", {"n", "الاسم"}, u"   "_s, {}, u"أكمل حقل «الاسم»"_s},
      {"trimmed", {"n", "الاسم"}, u" لحم "_s, u"لحم"_s, {}},
      {"optional empty", {"n", "التصنيف", false, {}, {}, true}, u""_s, u""_s, {}},
      {"commas dropped", {"q", "الكمية", true}, u"1,250.5"_s, u"1250.5"_s, {}},
      {"arabic digits", {"q", "الكمية", true}, u"١٢"_s, {}, u"قيمة غير صحيحة في «الكمية»"_s},
      {"negative", {"q", "الكمية", true}, u"-4"_s, u"-4"_s, {}},
      {"not a number", {"q", "الكمية", true}, u"1.2.3"_s, {}, u"قيمة غير صحيحة في «الكمية»"_s},
      {"optional numeric empty", {"q", "الحد", true, {}, {}, true}, u""_s, u""_s, {}},
      {"choice without options",
       {"t", "من خزينة", false, {}, BxChoices{}},
       {},
       {},
       u"أكمل حقل «من خزينة»"_s},
      {"empty-valued option", {"p", "الدفع", false, {}, pay}, u""_s, u""_s, {}},
      {"option", {"p", "الدفع", false, {}, pay}, u"t1"_s, u"t1"_s, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Entries pair with fields by position, so each case is a form of one field with one entry.
    const BxCheck check = bxCheck({c.field}, {c.entered});
    if (c.value) {
      ASSERT_TRUE(check.result);
      EXPECT_EQ(check.result->value(c.field.key), *c.value);
    } else {
      EXPECT_FALSE(check.result);
      EXPECT_EQ(check.message, c.message);
    }
  }
  // The walk stops at the first failing field.
  const BxCheck two = bxCheck({{"a", "أ"}, {"b", "ب", true}}, {u""_s, u"x"_s});
  // Both entries are wrong, a blank and a word in a numeric field, yet the message names only the
  // first.
  EXPECT_EQ(two.message, u"أكمل حقل «أ»"_s);
}

TEST(BooksExtraForm, RefusedSaveKeepsTheDialogAndWhatWasTyped) {
  QWidget host;
  host.show();
  // The outer optional stays empty until the dialog has ended; the inner one says whether it ended
  // with a form.
  std::optional<std::optional<BxForm>> got;
  // The coroutine reaches its captures through this lambda object, so the lambda needs a name that
  // outlives the suspended dialog.
  auto flow = [&]() -> QCoro::Task<void> {
    const QList<BxField> fields{{"name", "الاسم"},
                                {"qty", "الكمية", true},
                                {"pay", "الدفع", false, {}, BxChoices{{"", "آجل"}, {"t", "خ"}}}};
    got = co_await bxForm(&host, u"صنف"_s, fields, u"ملاحظة"_s);
  };
  auto running = flow();
  QDialog *dlg = test::openDialog();
  ASSERT_TRUE(dlg);
  test::type(dlg, "name", "سكر");
  test::type(dlg, "qty", "abc");
  test::press(dlg, "confirm");
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->findChild<QLabel *>("problem")->text(), u"قيمة غير صحيحة في «الكمية»"_s);
  EXPECT_EQ(dlg->findChild<QLineEdit *>("field_name")->text(), u"سكر"_s);
  test::type(dlg, "qty", "2,000");
  test::press(dlg, "confirm");
  ASSERT_TRUE(test::settle([&] { return got.has_value(); }));
  ASSERT_TRUE(got->has_value());
  // The comma is gone from the quantity, and the untouched choice yields the empty key of its
  // first option.
  EXPECT_EQ(**got, (BxForm{{"name", "سكر"}, {"qty", "2000"}, {"pay", ""}}));
}

// A panel that records its loads.
class Probe : public BxPanel {
public:
  // Built from this constructor because a virtual call made in the base constructor would not
  // reach the override of build() below.
  Probe() { rebuild(); }
  QCoro::Task<void> load() override {
    steps << u"load"_s;
    if (failLoad) throw BackendError(u"فشل التحميل"_s, u"X"_s);
    co_return;
  }
  QWidget *build() override { return new QLabel(busy() ? u"busy"_s : u"idle"_s); }
  QStringList steps;
  bool failLoad = false;
};

TEST(BooksExtraRunner, OneActionAtATimeWithReloadAndMessage) {
  QWidget window;
  window.resize(600, 400);
  auto *panel = new Probe;
  panel->setParent(&window);
  window.show();
  test::Gate gate;
  // Suspends on the gate, which keeps the panel busy for as long as the test wants.
  const BxPanel::Action held = [&]() -> QCoro::Task<void> {
    panel->steps << u"first"_s;
    co_await qCoro(&gate, &test::Gate::opened);
  };
  const BxPanel::Action second = [&]() -> QCoro::Task<void> {
    panel->steps << u"second"_s;
    co_return;
  };
  auto first = panel->run(held, u"تم"_s);
  EXPECT_TRUE(panel->busy());
  // Awaited while the gate is still shut: a second action that queued behind the first would never
  // finish here. It must return without running, which the steps below confirm.
  test::await(panel->run(second, u"ثانية"_s));
  gate.open();
  test::await(std::move(first));
  EXPECT_FALSE(panel->busy());
  EXPECT_EQ(panel->steps, QStringList({"first", "load"}));
  EXPECT_EQ(test::snack(panel), u"تم"_s);

  // The action succeeds, the reload fails: only the failure is told.
  panel->failLoad = true;
  const BxPanel::Action fine = [&]() -> QCoro::Task<void> { co_return; };
  test::await(panel->run(fine, u"تم الحفظ"_s));
  EXPECT_EQ(test::snack(panel), u"فشل التحميل"_s);
  EXPECT_FALSE(panel->busy());
}

} // namespace
