/*
 * Checks which treasury actions a user is offered and how the treasury dialogs turn typed text
 * into requests. The rule tests feed hand-built summaries to free functions and compare flags,
 * colours, ranges and card lines. The dialog tests drive real widgets: they find fields by object
 * name, set text, choose methods or click confirm, then read back the warning, the button state
 * and the request. Amounts are typed in whole units and compared in integer thousandths, so limits
 * are tested to the last thousandth. Object names such as "amount" and "to" are therefore part of
 * what the dialogs must keep.
 */
#include "features/hotel_common/money.h"
#include "features/treasury/treasury_dialogs.h"
#include "features/treasury/treasury_rules.h"

#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds a treasury whose name and code follow from its id: "a" gets code "10a". The defaults
// describe one that allows everything: active, writable, level 2, kind "custom"; a test changes
// just what it is about. The function shares its name with the namespace tre, which works because
// a name before :: is looked up among namespaces and types, not functions.
HTre tre(const QString &id, qint64 balance, bool active = true, bool canWrite = true,
         std::optional<qint64> level = 2, const QString &kind = u"custom"_s) {
  HTre t;
  t.id = id;
  t.name = u"خزينة "_s + id;
  t.code = u"10"_s + id;
  t.kind = kind;
  t.balance = balance;
  t.active = active;
  t.canWrite = canWrite;
  t.level = level;
  return t;
}

// Wraps a list in a summary with accounting and the treasury feature switched on, so the outcome
// depends on the treasuries and the manager flag alone. No destinations are filled in; tests that
// need them set dests afterwards.
HTreSummary summaryOf(QList<HTre> list, bool manager = false) {
  HTreSummary s;
  s.accounting = s.enabled = true;
  s.isManager = manager;
  s.treasuries = std::move(list);
  return s;
}

// Sets a field found by its object name. QLineEdit::setText skips validators, so text a user could
// not type still reaches the dialog's own checks. A missing field is reported as a failure, but
// ASSERT leaves only this helper and the calling test goes on.
void type(QWidget *dialog, const char *field, const QString &text) {
  auto *e = dialog->findChild<QLineEdit *>(QLatin1String(field));
  ASSERT_NE(e, nullptr) << field;
  e->setText(text);
}

// Transfer needs a treasury that is active, writable and level 2, all at once; moving money needs
// one that is active and writable, with level 1 or no level enough. Creating goes with the manager
// flag.
TEST(TreasuryRules, WhichActionsShow) {
  struct Case {
    const char *name;
    HTreSummary summary;
    bool transfer, move, reviewOnly, create;
  };
  // Review-only means there are treasuries but none is writable. An empty list doesn't count, and
  // neither does a list whose single writable treasury is suspended: that user gets no action and
  // no review-only mark.
  const QList<Case> cases = {
      {"no treasuries", summaryOf({}), false, false, false, false},
      {"none writable", summaryOf({tre(u"a"_s, 0, true, false, 0)}), false, false, true, false},
      {"level 2 suspended only",
       summaryOf({tre(u"a"_s, 0, false, true, 2), tre(u"b"_s, 0, true, false, 1)}), false, false,
       false, false},
      {"level 1 and missing level",
       summaryOf({tre(u"a"_s, 0, true, true, 1), tre(u"b"_s, 0, true, true, std::nullopt)}), false,
       true, false, false},
      {"suspended writable", summaryOf({tre(u"a"_s, 0, false, true, 1)}), false, false, false,
       false},
      {"active level 2, manager", summaryOf({tre(u"a"_s, 0)}, true), true, true, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const tre::BarActions a = tre::barActions(c.summary);
    EXPECT_EQ(a.transfer, c.transfer);
    EXPECT_EQ(a.move, c.move);
    EXPECT_EQ(a.reviewOnly, c.reviewOnly);
    EXPECT_EQ(a.create, c.create);
  }
  struct Card {
    HTre t;
    bool count, handover;
  };
  // Counting depends on write access alone, so a suspended treasury of level 0 can still be
  // counted. Handover follows the same rule but is closed to the reception treasury.
  for (const Card &c : {Card{tre(u"r"_s, 0, true, true, 2, u"reception"_s), true, false},
                        Card{tre(u"c"_s, 0, true, true, 2, u"custom"_s), true, true},
                        Card{tre(u"s"_s, 0, false, true, 0, u"custom"_s), true, true},
                        Card{tre(u"n"_s, 0, true, false, 2, u"custom"_s), false, false}}) {
    SCOPED_TRACE(c.t.id.toStdString());
    EXPECT_EQ(tre::canCount(c.t), c.count);
    EXPECT_EQ(tre::canHandover(c.t), c.handover);
  }
}

TEST(TreasuryRules, ColoursPeriodsAndCardLines) {
  EXPECT_EQ(tre::colorOf(u"#16a34a"_s), QColor(0x16, 0xA3, 0x4A));
  // A missing colour, one without the hash, one with five digits and one with letters beyond F all
  // fall back to the same default blue, so a card has a usable colour whatever is stored.
  for (const auto &bad : {std::optional<QString>(), std::optional(u"16A34A"_s),
                          std::optional(u"#16A34"_s), std::optional(u"#GGGGGG"_s)})
    EXPECT_EQ(tre::colorOf(bad), QColor(0x1E, 0x4F, 0xD8));
  // From 10 March, "7" reaches back to the 4th, counting today, and "prev" has to find that
  // February 2026 ends on the 28th.
  const QDate d(2026, 3, 10);
  EXPECT_EQ(tre::range(u"7"_s, d), std::make_pair(QDate(2026, 3, 4), d));
  EXPECT_EQ(tre::range(u"month"_s, d), std::make_pair(QDate(2026, 3, 1), d));
  EXPECT_EQ(tre::range(u"prev"_s, d), std::make_pair(QDate(2026, 2, 1), QDate(2026, 2, 28)));
  EXPECT_EQ(tre::range(u"other"_s, d), std::make_pair(d, d));
  // A bank card shows the bank and account after the icon, and just the icon and its space when
  // both are missing. Reception uses a fixed word with its code, and an unknown kind shows its
  // owner and code.
  HTre bank = tre(u"b"_s, 0, true, true, 2, u"bank"_s);
  EXPECT_EQ(tre::cardLine(bank), u"🏦 "_s);
  bank.bankName = u"الجمهورية"_s;
  bank.accountNo = u"77"_s;
  EXPECT_EQ(tre::cardLine(bank), u"🏦 الجمهورية · 77"_s);
  EXPECT_EQ(tre::cardLine(tre(u"r"_s, 0, true, true, 2, u"reception"_s)), u"الاستقبال · 10r"_s);
  HTre other = tre(u"o"_s, 0, true, true, 2, u"odd"_s);
  other.owner = u"سالم"_s;
  EXPECT_EQ(tre::cardLine(other), u"سالم · 10o"_s);
}

TEST(TreasuryDialogs, TransferWarnsOnlyAboveTheBalance) {
  HTreSummary s = summaryOf({tre(u"a"_s, 10000), tre(u"b"_s, 0)});
  TransferDialog dlg(s, u"a"_s);
  // A fee belongs to the bank method and is dropped for cash, so without this the fee cases would
  // test nothing.
  dlg.setMethod(u"bank"_s);
  struct Case {
    QString amount, fee;
    bool warns;
  };
  for (const Case &c : {Case{u"9.3"_s, u"0.7"_s, false}, Case{u"9.3"_s, u"0.701"_s, true},
                        Case{u"10"_s, u""_s, false}, Case{u"10.001"_s, u""_s, true}}) {
    SCOPED_TRACE((c.amount + u" + "_s + c.fee).toStdString());
    type(&dlg, "amount", c.amount);
    type(&dlg, "fee", c.fee);
    EXPECT_EQ(!dlg.warning().isEmpty(), c.warns);
    EXPECT_EQ(dlg.confirmButton()->isEnabled(), !c.warns);
  }
  // The amount is still 10.001 with a blank fee from the last case, so the message speaks of the
  // amount alone; typing a fee switches it to the wording that includes fees.
  EXPECT_TRUE(dlg.warning().contains(u"المبلغ أكبر من رصيد خزينة a"_s))
      << dlg.warning().toStdString();
  type(&dlg, "fee", u"1"_s);
  EXPECT_TRUE(dlg.warning().startsWith(u"⚠ المبلغ مع الرسوم أكبر"_s))
      << dlg.warning().toStdString();
}

TEST(TreasuryDialogs, TransferSendsWhatItsMethodCarries) {
  // Neither writable nor of a level that can transfer, yet it still serves as the bank account of
  // a bank transfer.
  HTre bank = tre(u"k"_s, 0, true, false, 0, u"bank"_s);
  HTreSummary s = summaryOf({tre(u"a"_s, 50000), tre(u"b"_s, 0), bank});
  s.dests = {{u"b"_s, u"خزينة b"_s}, {u"x"_s, u"خزينة الإدارة"_s}};
  // The preselected id matches no treasury, so the dialog starts from the first usable one, "a".
  TransferDialog dlg(s, u"zzz"_s);
  // Arabic digits and the Arabic decimal sign must parse like 12.5, giving 12500.
  type(&dlg, "amount", u"١٢٫٥"_s);
  dlg.setMethod(u"bank"_s);
  type(&dlg, "fee", u"0.5"_s);
  type(&dlg, "ref", u" R-9 "_s);
  type(&dlg, "note", u"  "_s);
  // The request carries cleaned input: the reference loses its outer spaces, and a note of spaces
  // alone becomes no note instead of an empty one.
  HotelTreasuryService::TransferAsk ask = dlg.request();
  EXPECT_EQ(ask.from, u"a"_s);
  EXPECT_EQ(ask.to, u"b"_s);
  EXPECT_EQ(ask.amount, 12500);
  EXPECT_EQ(ask.fee, 500);
  EXPECT_EQ(ask.bank, u"k"_s);
  EXPECT_EQ(ask.ref, u"R-9"_s);
  EXPECT_FALSE(ask.note.has_value());
  // The entry has to balance: 12.500 to the destination plus 0.500 in fees makes the 13.000 taken
  // from the source. The numbers written in the sentence are swapped for Money's own output, so
  // the test doesn't depend on the display format.
  EXPECT_EQ(dlg.preview(),
            u"القيد: مدين 10b خزينة b بمبلغ 12.500، ومدين 5095 رسوم بنكية 0.500 / "
            u"دائن 10a خزينة a بمبلغ 13.000. إجمالي السيولة ينقص بمقدار الرسوم فقط."_s
                .replace(u"12.500"_s, Money(12500).screen())
                .replace(u"0.500"_s, Money(500).screen())
                .replace(u"13.000"_s, Money(13000).screen()));
  // Back to cash: no fee, bank or bank receipt goes out.
  dlg.setMethod(u"cash"_s);
  ask = dlg.request();
  EXPECT_EQ(ask.fee, 0);
  EXPECT_FALSE(ask.bank.has_value());
  EXPECT_FALSE(ask.ref.has_value());
  // A destination outside the user's own treasuries has no code.
  auto *to = dlg.findChild<QComboBox *>(u"to"_s);
  // Changing the index in code doesn't emit activated, which Qt sends only for a user's choice, so
  // the test emits it by hand.
  to->setCurrentIndex(1);
  emit to->activated(1);
  EXPECT_EQ(dlg.request().to, u"x"_s);
  // The ledger code is looked up among the user's own treasuries. "x" is known only as a
  // destination, so the preview gives its name without a code.
  EXPECT_TRUE(dlg.preview().startsWith(u"القيد: مدين خزينة الإدارة بمبلغ"_s))
      << dlg.preview().toStdString();
}

// With no dests given, the destinations come from the treasuries themselves, minus the chosen
// source. Choosing "a" as the source, which was the destination until then, must push the
// destination over to "b".
TEST(TreasuryDialogs, TransferDestinationNeverTheSource) {
  HTreSummary s = summaryOf({tre(u"a"_s, 50000), tre(u"b"_s, 50000)});
  TransferDialog dlg(s, u"b"_s);
  EXPECT_EQ(dlg.request().from, u"b"_s);
  EXPECT_EQ(dlg.request().to, u"a"_s);
  auto *from = dlg.findChild<QComboBox *>(u"from"_s);
  from->setCurrentIndex(0);
  emit from->activated(0);
  EXPECT_EQ(dlg.request().to, u"b"_s);

  // When the source is the sole destination, nothing is left to choose: the request has an empty
  // target, the summary line ends in a dash, and a valid amount isn't enough to enable confirm.
  s.dests = {{u"a"_s, u"خزينة a"_s}};
  TransferDialog lone(s, u"a"_s);
  type(&lone, "amount", u"1"_s);
  EXPECT_TRUE(lone.request().to.isEmpty());
  EXPECT_TRUE(lone.line().endsWith(u"—"_s)) << lone.line().toStdString();
  EXPECT_FALSE(lone.confirmButton()->isEnabled());
}

TEST(TreasuryDialogs, WithdrawalsWarnAboveTheBalanceDepositsNever) {
  // The second argument of MoveDialog picks the direction: false withdraws, true deposits. The
  // suspended "c" is left out of the list, hence the count of 2.
  HTreSummary s = summaryOf({tre(u"a"_s, 5000), tre(u"b"_s, 1000), tre(u"c"_s, 0, false)});
  MoveDialog out(s, false, u"c"_s); // not eligible: the first one is chosen
  EXPECT_EQ(out.request().tid, u"a"_s);
  EXPECT_EQ(out.findChild<QComboBox *>(u"treasury"_s)->count(), 2);
  struct Case {
    QString amount;
    bool enabled;
  };
  // The whole balance of 5.000 may be withdrawn, one thousandth more may not. Negative amounts, a
  // fourth decimal and plain words disable confirm too.
  for (const Case &c : {Case{u"5"_s, true}, Case{u"5.001"_s, false}, Case{u"-1"_s, false},
                        Case{u"1.2345"_s, false}, Case{u"abc"_s, false}}) {
    SCOPED_TRACE(c.amount.toStdString());
    type(&out, "amount", c.amount);
    EXPECT_EQ(out.confirmButton()->isEnabled(), c.enabled);
  }
  // An amount of 2 fits the 5.000 in "a" but not the 1.000 in "b", so the warning has to follow
  // the selected treasury and not only the typed text.
  type(&out, "amount", u"2"_s);
  EXPECT_TRUE(out.warning().isEmpty());
  out.findChild<QComboBox *>(u"treasury"_s)->setCurrentIndex(1);
  EXPECT_FALSE(out.warning().isEmpty());
  auto *reason = out.findChild<QComboBox *>(u"reason"_s);
  // The last entry is the catch-all reason, and it is sent as its own text.
  reason->setCurrentIndex(reason->count() - 1);
  EXPECT_EQ(out.request().reason, u"أخرى"_s);

  // Depositing 900 into a treasury that holds 1 is fine, as a deposit isn't limited by the
  // balance. The untouched reason box yields the opening balance.
  MoveDialog in(s, true, u"b"_s);
  type(&in, "amount", u"900"_s);
  EXPECT_TRUE(in.warning().isEmpty());
  EXPECT_TRUE(in.confirmButton()->isEnabled());
  EXPECT_EQ(in.request().reason, u"رصيد افتتاحي"_s);
}

// Blank and zero differ: blank means nothing was counted and blocks confirm, while "0" is a real
// count. The difference is counted minus balance, so 5.5 against 5 is a surplus of 0.5, "1,000"
// reads as one thousand and gives 995, and 0 against -2 is a surplus of 2. Input that doesn't
// parse disables confirm and hides the box.
TEST(TreasuryDialogs, ACountNeedsATypedAmount) {
  struct Case {
    qint64 balance;
    QString typed;
    bool enabled;
    QString shown; // the difference box, empty when hidden
  };
  const QString sym = u" "_s + HotelProfile::currencySymbol();
  const QList<Case> cases = {
      {5000, u""_s, false, u""_s},
      {5000, u"  "_s, false, u""_s},
      {5000, u"0"_s, true, u"عجز "_s + Money(5000).screen() + sym},
      {5000, u"5"_s, true, u"مطابق ✔"_s},
      {5000, u"٥٫٥"_s, true, u"زيادة "_s + Money(500).screen() + sym},
      {5000, u"1,000"_s, true, u"زيادة "_s + Money(995000).screen() + sym},
      {-2000, u"0"_s, true, u"زيادة "_s + Money(2000).screen() + sym},
      {5000, u"-1"_s, false, u""_s},
      {5000, u"1.0001"_s, false, u""_s},
  };
  // Counting and handover share the dialog, so both modes must obey the same table.
  for (const bool handover : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE((c.typed + (handover ? u" handover"_s : u" count"_s)).toStdString());
      HTre t = tre(u"d"_s, c.balance);
      CountDialog dlg(t, handover);
      type(&dlg, "amount", c.typed);
      EXPECT_EQ(dlg.confirmButton()->isEnabled(), c.enabled);
      EXPECT_EQ(dlg.difference(), c.shown);
    }
  }
  // The flag chooses between count and handover wording, and the sign of the difference chooses
  // shortage or surplus; the amount itself is printed without its sign.
  EXPECT_EQ(tre::countResult(false, 0), u"الجرد مطابق"_s);
  EXPECT_EQ(tre::countResult(true, -1500), u"تم التسليم — عجز "_s + Money(1500).screen() + sym);
  EXPECT_EQ(tre::countResult(false, 2000), u"سُجّلت زيادة "_s + Money(2000).screen() + sym);
}

// Each case starts from a fresh dialog, so a factory is stored instead of a widget. Every one
// fails a single check after confirm is pressed, and the dialog has to explain it without closing
// or losing input.
TEST(TreasuryDialogs, FailedChecksKeepTheDialogOpenWithWhatWasTyped) {
  struct Case {
    const char *name;
    std::function<TreasuryDialog *()> make;
    QList<std::pair<const char *, QString>> typed;
    QString problem;
  };
  HTre bank = tre(u"k"_s, 0, true, true, 2, u"bank"_s);
  const QList<Case> cases = {
      {"blank name",
       [] { return new TreasuryEditDialog(std::nullopt); },
       {{"name", u"   "_s}, {"owner", u"سامي"_s}},
       u"اسم الخزينة مطلوب"_s},
      {"bad opening",
       [] { return new TreasuryEditDialog(std::nullopt); },
       {{"name", u"المطعم"_s}, {"opening", u"1.2345"_s}},
       u"الرصيد الافتتاحي غير صالح"_s},
      {"signed opening",
       [] { return new TreasuryEditDialog(std::nullopt); },
       {{"name", u"المطعم"_s}, {"opening", u"-5"_s}},
       u"الرصيد الافتتاحي غير صالح"_s},
      {"bank without a bank name",
       [bank] { return new BankDialog(bank); },
       {{"holder", u"هيثم"_s}},
       u"اسم المصرف مطلوب"_s},
      {"bank bad opening",
       [] { return new BankDialog(std::nullopt); },
       {{"bankName", u"الجمهورية"_s}, {"opening", u"x"_s}},
       u"الرصيد الافتتاحي غير صالح"_s},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TreasuryDialog> dlg(c.make());
    // The dialog must be shown first, otherwise the visibility check after the click would fail
    // whatever confirm did.
    dlg->show();
    for (const auto &[field, text] : c.typed)
      type(dlg.get(), field, text);
    dlg->confirmButton()->click();
    EXPECT_TRUE(dlg->isVisible());
    // A result of 0 also fits a dialog that was cancelled, so it proves something only together
    // with the dialog still being visible.
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_EQ(dlg->problem(), c.problem);
    // The fields keep the raw text, spaces included: trimming belongs to the checks and the
    // request, not to what the user sees.
    for (const auto &[field, text] : c.typed)
      EXPECT_EQ(dlg->findChild<QLineEdit *>(QLatin1String(field))->text(), text);
  }
}

// Settings without a control on screen must come back in the request as they were, or saving an
// unrelated change would silently reset them.
TEST(TreasuryDialogs, EditKeepsWhatItDoesNotShow) {
  HTre reception = tre(u"r"_s, 0, true, true, 2, u"reception"_s);
  reception.receptionOk = true;
  reception.owner = u"الاستقبال"_s;
  TreasuryEditDialog dlg(reception);
  // Reception offers neither of these boxes, yet active and receptionOk must both still be true in
  // the request below.
  EXPECT_EQ(dlg.findChild<QCheckBox *>(u"assignable"_s), nullptr);
  EXPECT_EQ(dlg.findChild<QCheckBox *>(u"active"_s), nullptr);
  // No colour was set on this treasury, so the dialog starts from a default and sends that same
  // value on confirm.
  EXPECT_EQ(dlg.color(), u"#0EA5E9"_s);
  type(&dlg, "owner", u"  "_s);
  dlg.confirmButton()->click();
  const TreasuryEditDialog::Result r = dlg.request();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(r.active && r.receptionOk);
  EXPECT_FALSE(r.owner.has_value());
  EXPECT_EQ(r.color, u"#0EA5E9"_s);

  HTre custom = tre(u"c"_s, 0);
  custom.color = u"#123456"_s;
  TreasuryEditDialog edit(custom);
  // An ordinary treasury does show the box, and both the cleared box and the newly picked colour
  // must replace the stored values.
  ASSERT_NE(edit.findChild<QCheckBox *>(u"active"_s), nullptr);
  edit.findChild<QCheckBox *>(u"active"_s)->setChecked(false);
  edit.pickColor(u"#7C3AED"_s);
  edit.confirmButton()->click();
  EXPECT_FALSE(edit.request().active);
  EXPECT_EQ(edit.request().color, u"#7C3AED"_s);

  // A system bank treasury that is already inactive: with no box to show it, the dialog must send
  // false again and not fall back to active.
  HTre main = tre(u"m"_s, 0, false, true, 2, u"bank"_s);
  main.system = true;
  main.bankName = u"الجمهورية"_s;
  BankDialog bank(main);
  EXPECT_EQ(bank.findChild<QCheckBox *>(u"active"_s), nullptr);
  bank.confirmButton()->click();
  EXPECT_EQ(bank.request().id, u"m"_s);
  EXPECT_FALSE(bank.request().active);
  // A new bank account has no id yet, which sets it apart from an edit in the request. Its name is
  // trimmed, and an opening balance left blank counts as 0, not as an invalid number.
  BankDialog fresh(std::nullopt);
  type(&fresh, "bankName", u" الجمهورية "_s);
  fresh.confirmButton()->click();
  EXPECT_EQ(fresh.request().bankName, u"الجمهورية"_s);
  EXPECT_EQ(fresh.request().opening, 0);
  EXPECT_FALSE(fresh.request().id.has_value());
}

} // namespace
