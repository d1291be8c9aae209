// Pictures of the treasuries page and its dialogs for a person to look at;
// VEL_SHOTS names a folder.
#include "features/treasury/hotel_treasuries_screen.h"
#include "features/treasury/treasury_dialogs.h"
#include "features/treasury/treasury_fixture.h"
#include "features/treasury/treasury_tab_banks.h"
#include "features/treasury/treasury_tab_boxes.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A summary with something of everything the page can draw: a bank account with its details, a
// negative balance, an inactive treasury, and pending transfers in both directions.
QJsonObject demoSummary() {
  // The defaults describe a writable system treasury of level 2; what a single entry needs beyond
  // that goes into extra.
  const auto t = [](const char *id, const char *name, const char *kind, const char *code,
                    const char *color, double balance, QJsonObject extra = {}) {
    QJsonObject o{{"id", id},          {"name", name},   {"kind", kind},
                  {"code", code},      {"color", color}, {"balance", balance},
                  {"can_write", true}, {"level", 2},     {"system", true}};
    // insert replaces a key that is already there, so extra can also change a default, as "system"
    // is set to false for two of the entries.
    for (auto it = extra.begin(); it != extra.end(); ++it)
      o.insert(it.key(), it.value());
    return o;
  };
  const QJsonArray list{
      t("rec", "خزينة الاستقبال", "reception", "1010", "#1E4FD8", 2350.5),
      t("adm", "الخزينة الرئيسية", "admin", "1011", "#C8962E", 18420, {{"owner", "الإدارة"}}),
      t("bnk", "حساب مصرف الجمهورية", "bank", "1020", "#16A34A", 38500,
        {{"bank_name", "مصرف الجمهورية"},
         {"branch", "فرع ميزران"},
         {"holder", "فندق فيلمورا"},
         {"account_no", "0012-447812-001"},
         {"iban", "LY83002048000020100120361"}}),
      t("cus", "درج مطعم الواحة", "custom", "1013", "#F97316", -125,
        {{"owner", "مشرف المطعم"}, {"system", false}}),
      t("old", "خزينة الصيانة", "custom", "1014", "#7C3AED", 0,
        {{"active", false}, {"system", false}})};
  // The 450 in transit is the amount of p1. The user can answer p1 and has sent p2, so the pending
  // tab shows the buttons of both sides in one picture.
  return test::summaryReply(
      list, {{"transit", 450},
             {"pending", QJsonArray{QJsonObject{{"id", "p1"},
                                                {"from", "درج مطعم الواحة"},
                                                {"to", "الخزينة الرئيسية"},
                                                {"amount", 450},
                                                {"method", "cash"},
                                                {"note", "تسليم وردية المساء"},
                                                {"created_at", "2026-12-14T07:40:00Z"},
                                                {"can_respond", true}},
                                    QJsonObject{{"id", "p2"},
                                                {"from", "الخزينة الرئيسية"},
                                                {"to", "حساب مصرف الجمهورية"},
                                                {"amount", 3000},
                                                {"fee", 5},
                                                {"method", "bank"},
                                                {"ref", "TR-88120"},
                                                {"mine", true}}}}});
}

// Walks the page and its dialogs in a fixed order and saves a PNG at every stop. Few things are
// asserted: that a dialog is there and that its picture could be written. The order matters,
// because the dialogs work on the treasury tapped last.
TEST(TreasuriesShots, ThePageAndItsDialogs) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  // Ordinary runs end here as skipped, not as passed, so a missing variable shows in the test
  // output.
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  // Creates the missing parent folders too; saving a picture does not create any.
  QDir().mkpath(folder);
  // Declared before the page so that it is still alive when the page is destroyed.
  test::ScriptedRpc backend;
  backend.reply(u"hotel_treasury_summary"_s, demoSummary());
  // The rows add up, so the picture shows believable running balances: 15000 - 280 + 900 + 2800 =
  // 18420, the balance of "adm" in the summary.
  backend.reply(u"hotel_treasury_ledger"_s,
                QJsonObject{{"opening", 15000},
                            {"closing", 18420},
                            {"rows", QJsonArray{QJsonObject{{"date", "2026-12-10"},
                                                            {"desc", "مشتريات ومستلزمات"},
                                                            {"credit", 280}},
                                                QJsonObject{{"date", "2026-12-12"},
                                                            {"desc", "توريد من خزينة الاستقبال"},
                                                            {"debit", 900},
                                                            {"is_transfer", true}},
                                                QJsonObject{{"date", "2026-12-13"},
                                                            {"desc", "إيداع من المالك"},
                                                            {"debit", 2800}}}}});
  HotelTreasuriesScreen screen(u"h1"_s, u"فندق فيلمورا"_s, true);
  screen.resize(1180, 860);
  screen.show();
  QTest::qWait(20);
  // The wait lets pending replies, layout and painting settle before the widget is drawn into a
  // picture. EXPECT is used so that one failed file does not stop the rest.
  const auto shoot = [&](QWidget *w, const QString &name) {
    QTest::qWait(20);
    EXPECT_TRUE(w->grab().save(folder + u"/treasury_"_s + name + u".png"_s));
  };
  // "adm" stays the last tapped treasury until "cus" is tapped near the end, so the dialogs in
  // between are opened with it selected.
  screen.boxes()->tapTreasury(u"adm"_s);
  shoot(&screen, u"page"_s);
  screen.setTab(u"pen"_s);
  shoot(&screen, u"pending"_s);
  screen.setTab(u"bnk"_s);
  shoot(&screen, u"banks"_s);
  // Back to the treasuries tab before the dialogs are opened from it.
  screen.setTab(u"tre"_s);

  // Photographs the dialog that the caller has just opened, so the opening call must come right
  // before this one. The assertion leaves only this lambda when no dialog is there; the pictures
  // after it are still tried.
  const auto dialog = [&](const QString &name, const std::function<void(QDialog *)> &fill) {
    QDialog *dlg = screen.openDialog();
    ASSERT_NE(dlg, nullptr) << name.toStdString();
    // Passing {} gives an empty std::function, which must not be called; such a dialog is taken as
    // it opens.
    if (fill) fill(dlg);
    QTest::qWait(10);
    // The whole content, as on a screen taller than the test's own.
    const QWidget *body = dlg->findChild<QWidget *>(u"dialogBody"_s);
    // Measured after the fields are filled, so that whatever the typing changed in the body counts
    // in the height.
    dlg->resize(460, body->sizeHint().height() + 170);
    shoot(dlg, name);
    // Closes without sending anything, then turns the event loop so that the next openDialog()
    // does not meet this one.
    dlg->reject();
    QTest::qWait(10);
  };
  // setText emits textChanged but not textEdited, so only what a dialog ties to the former shows
  // up in the pictures.
  const auto type = [](QDialog *d, const char *field, const QString &text) {
    d->findChild<QLineEdit *>(QLatin1String(field))->setText(text);
  };
  // With true the dialog is for a new treasury, with false for changing an existing one.
  screen.boxes()->editTreasury(true);
  dialog(u"create"_s, [&](QDialog *d) {
    type(d, "name", u"خزينة المسبح"_s);
    type(d, "opening", u"500"_s);
  });
  screen.boxes()->editTreasury(false);
  dialog(u"edit"_s, {});
  screen.transfer();
  dialog(u"transfer"_s, [&](QDialog *d) {
    // The cast is unchecked and holds only because transfer() opened this dialog. The method is
    // chosen before the fee and the reference are typed.
    static_cast<TransferDialog *>(d)->setMethod(u"bank"_s);
    type(d, "amount", u"3000"_s);
    type(d, "fee", u"5"_s);
    type(d, "ref", u"TR-88121"_s);
  });
  screen.transfer();
  // 20000 is more than the 18420 in "adm".
  dialog(u"transfer_warning"_s, [&](QDialog *d) { type(d, "amount", u"20000"_s); });
  screen.depositOrWithdraw(true);
  dialog(u"deposit"_s, [&](QDialog *d) { type(d, "amount", u"1200"_s); });
  screen.depositOrWithdraw(false);
  // Again more than the 18420 in the treasury, this time for a withdrawal.
  dialog(u"withdraw"_s, [&](QDialog *d) { type(d, "amount", u"25000"_s); });
  // Scripted only now, as the withdrawal pictured before it is never sent.
  backend.refuse(u"hotel_treasury_withdraw"_s, u"الخزينة مقفلة للجرد، حاول بعد قليل"_s);
  screen.depositOrWithdraw(false);
  dialog(u"withdraw_refused"_s, [&](QDialog *d) {
    type(d, "amount", u"300"_s);
    type(d, "note", u"صيانة المكيف"_s);
    // The one dialog here that is really submitted. The reason appears when the refusal has come
    // back, so the wait must end before the picture is taken.
    static_cast<FormDialog *>(d)->confirmButton()->click();
    QTest::qWaitFor([&] { return !static_cast<FormDialog *>(d)->problem().isEmpty(); }, 30000);
  });
  screen.boxes()->count(false);
  // 18400 counted against 18420 shows a shortage of 20.
  dialog(u"count"_s, [&](QDialog *d) { type(d, "amount", u"18400"_s); });
  // Moves the selection to the treasury with the negative balance, -125, for the handover picture.
  screen.boxes()->tapTreasury(u"cus"_s);
  QTest::qWait(10);
  screen.boxes()->count(true);
  dialog(u"handover"_s, [&](QDialog *d) { type(d, "amount", u"0"_s); });
  // No bank given means a new one; the call after it passes the account from the summary to be
  // edited.
  screen.banks()->editBank(std::nullopt);
  dialog(u"bank_new"_s, {});
  // Dereferenced without a check, so "bnk" has to stay in the demo summary.
  screen.banks()->editBank(*screen.summary()->find(u"bnk"_s));
  dialog(u"bank_edit"_s, {});
}

} // namespace
