/*
 * Drives the single and the group booking forms through save and compares what the form shows with
 * what the local database holds. Helpers write an agency account and fill a form that passes; a
 * test then spoils one thing or lets it through. Rows a test needs go in before the screen opens
 * and the companies are read, since the form gets that list when it is built. A refused or failed
 * save must leave the form open and no new rows behind.
 */
#include "res_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <optional>

using namespace desk;

namespace {

// A walk-in form that passes every check: the double room (capacity 2)
// with its one companion. The form starts on the cheapest type, the single.
void fillGood(QWidget *d) {
  auto *types = d->findChild<QComboBox *>("roomType");
  // A fatal assertion leaves only this helper; the calling test goes on with a form that is not
  // filled.
  ASSERT_TRUE(types);
  EXPECT_EQ(types->currentText(), "مفردة");
  // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user, so
  // the signal is emitted by hand.
  types->setCurrentIndex(types->findData(QStringLiteral("مزدوجة")));
  emit types->activated(types->currentIndex());
  QApplication::processEvents(); // the companion's fields shown, the old ones gone
  // processEvents() need not run deferred deletes; without this line findChild() could return a
  // companion field of the previous type.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ResTest::type(d, "name", "  محمد   علي الورفلي ");
  ResTest::type(d, "phone", "(091) 234-5678");
  ResTest::type(d, "docNumber", " A1234 ");
  ResTest::type(d, "compName_1", "سالم عمر الفيتوري");
}

// A walk-in form on the screen with every field passing (`fillGood`); it goes when closed.
NewReservationDialog *goodForm(HotelSystemScreen *screen, const QList<HotelCompany> &companies) {
  auto *d = new NewReservationDialog(screen, companies, {});
  // Closing also deletes the form, so a test must not touch it after close() and settle().
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->show();
  fillGood(d);
  return d;
}

// A deposit of the amount, charged to the oil company's account.
void depositOnCompany(NewReservationDialog *d, const QString &amount) {
  d->setTiming("deposit");
  d->setMethod("agency_credit");
  d->setAgency(QString("ag1"));
  ResTest::type(d, "deposit", amount);
}

// The oil company's account with its credit limit and, when `owed` is given, what an earlier
// stay already charged to it.
void oilCompany(double limit, std::optional<double> owed, const Row &terms = {}) {
  Row agency{{"id", "ag1"},           {"provider_id", kHotel},
             {"name", "شركة النفط"},  {"contract_type", "none"},
             {"credit_limit", limit}, {"is_active", true}};
  // insert() replaces a value already there, so the terms win over the defaults above, such as a
  // percent contract over none.
  for (auto it = terms.begin(); it != terms.end(); ++it)
    agency.insert(it.key(), it.value());
  LocalDb::put("hotel_agencies", keyOf("hotel_agencies", agency), agency);
  if (!owed) return;
  // The debt is not a field of the agency: it comes from payments by agency_credit that carry its
  // id.
  const Row debt{{"id", "p0"},         {"provider_id", kHotel},
                 {"stay_id", "old"},   {"method", "agency_credit"},
                 {"agency_id", "ag1"}, {"amount", *owed}};
  LocalDb::put("hotel_payments", keyOf("hotel_payments", debt), debt);
}

} // namespace

// Each case spoils one thing in a fresh passing form. The cases share one database, so a stay
// stored by one would also fail the count in those after it.
TEST_F(ResTest, NewReservationSaveChecks) {
  oilCompany(500, 300);
  open();
  const auto companies = test::await(HotelContractsService::companies(kHotel, true));
  struct Case {
    const char *what;
    std::function<void(NewReservationDialog *)> change;
    QString field; // where the message shows
    QString message;
  };
  // Phones are judged by their digits alone: 0912 3456 has eight, one too few. A document number
  // is measured without its outer spaces, so A123 fails with four characters where the A1234 of
  // the good form passes.
  const Case cases[] = {
      {"two-word name", [](auto *d) { type(d, "name", "محمد علي"); }, "err_name",
       "الاسم الثلاثي إلزامي"},
      {"eight digits", [](auto *d) { type(d, "phone", "0912 3456"); }, "err_phone",
       "أدخل رقم هاتف صحيحاً (9 إلى 15 رقماً)"},
      {"sixteen digits", [](auto *d) { type(d, "phone", "0912345678901234"); }, "err_phone",
       "أدخل رقم هاتف صحيحاً (9 إلى 15 رقماً)"},
      {"plus inside", [](auto *d) { type(d, "phone", "0912+345678"); }, "err_phone",
       "أدخل رقم هاتف صحيحاً (9 إلى 15 رقماً)"},
      {"arabic-indic digits", [](auto *d) { type(d, "phone", "٠٩١٢٣٤٥٦٧٨"); }, "err_phone",
       "أدخل رقم هاتف صحيحاً (9 إلى 15 رقماً)"},
      {"id of four", [](auto *d) { type(d, "docNumber", " A123 "); }, "err_docNumber",
       "رقم الهوية إلزامي"},
      {"passport of four",
       [](auto *d) {
         // The type of d is deduced, so findChild needs the template keyword. Index 1 is the
         // passport, which changes the wording of the refusal.
         d->template findChild<QComboBox *>("docType")->setCurrentIndex(1);
         type(d, "docNumber", "P123");
       },
       "err_docNumber", "رقم الجواز إلزامي"},
      {"companion of two words", [](auto *d) { type(d, "compName_1", "سالم عمر"); },
       "err_compName_1", "الاسم الثلاثي للمرافق 1 إلزامي"},
      {"no method", [](auto *d) { d->setTiming("now"); }, "generalError", "اختر طريقة الدفع"},
      {"credit without agency",
       [](auto *d) {
         d->setTiming("now");
         d->setMethod("agency_credit");
       },
       "generalError", "اختر الوكالة"},
      {"deposit zero",
       [](auto *d) {
         d->setTiming("deposit");
         d->setMethod("cash");
         type(d, "deposit", "0");
       },
       "generalError", "أدخل مبلغ العربون بشكل صحيح"},
      {"deposit not a number",
       [](auto *d) {
         d->setTiming("deposit");
         d->setMethod("cash");
         type(d, "deposit", "abc");
       },
       "generalError", "أدخل مبلغ العربون بشكل صحيح"},
      {"deposit above the net",
       [](auto *d) {
         // One night in the double costs 150. The refusal is worded as for zero or for text, so
         // the message alone does not tell which rule was met.
         d->setTiming("deposit");
         d->setMethod("cash");
         type(d, "deposit", "150,5");
       },
       "generalError", "أدخل مبلغ العربون بشكل صحيح"},
      {"over the credit limit",
       [](auto *d) {
         // Five nights raise the net to 750, so 200.5 passes the deposit check and reaches the
         // credit check, where 300 + 200.5 = 500.5 is over 500.
         d->setNights(5);
         depositOnCompany(d, "200.5");
       },
       "generalError",
       "يتجاوز سقف دين شركة النفط (500 د.ل، المستحق 300). سدّد جزءًا أو اطلب رفع السقف."},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    auto *d = goodForm(screen.get(), companies);
    k.change(d);
    test::await(d->save());
    EXPECT_EQ(shownText(d, k.field), k.message);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(count("hotel_stays"), 0);
    // A field that passed carries no message.
    if (k.field != "err_name") {
      EXPECT_EQ(shownText(d, "err_name"), "");
    }
    d->close();
    settle();
  }
}

// The seasonal note and the credit-limit refusal name the currency once, after
// the night's average and after the limit, in whole units grouped as the
// hotel groups its digits.
TEST_F(ResTest, SeasonalNoteAndCreditRefusalNameTheCurrencyOnce) {
  oilCompany(1500, 1200);
  // The rule covers every night from 2000 to 2099, so the result does not hang on the day of the
  // run. Its fixed 1250 replaces the double's usual 150.
  put("hotel_price_rules", {{"id", "r1"},
                            {"provider_id", kHotel},
                            {"name", "موسم"},
                            {"from_date", "2000-01-01"},
                            {"to_date", "2099-12-31"},
                            {"days", "all"},
                            {"kind", "fixed"},
                            {"value", 1250}});
  struct Case {
    const char *group, *decimals;
    QString note, refusal;
  };
  const Case cases[] = {
      {"none", "2", "تسعير موسمي/إشغال: متوسط الليلة 1250 د.ل بدل 150",
       "يتجاوز سقف دين شركة النفط (1500 د.ل، المستحق 1200). سدّد جزءًا أو اطلب رفع السقف."},
      {"comma", "3", "تسعير موسمي/إشغال: متوسط الليلة 1,250 د.ل بدل 150",
       "يتجاوز سقف دين شركة النفط (1,500 د.ل، المستحق 1,200). سدّد جزءًا أو اطلب رفع السقف."},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.group);
    Row settings = hotelRows("hotel_system_settings").value(0);
    settings.insert("num_group", k.group);
    settings.insert("num_dec", k.decimals);
    put("hotel_system_settings", settings);
    open();
    const auto companies = test::await(HotelContractsService::companies(kHotel, true));
    auto *d = goodForm(screen.get(), companies);
    EXPECT_EQ(shownText(d, "priceSeason"), k.note);
    // 400 is below the net of 1250, so the deposit check lets it through; the credit limit refuses
    // it, as 1200 + 400 = 1600 is over 1500.
    depositOnCompany(d, "400");
    test::await(d->save());
    EXPECT_EQ(shownText(d, "generalError"), k.refusal);
    EXPECT_EQ(count("hotel_stays"), 0);
    d->close();
    settle();
  }
}

// A debt that cannot be read is not a debt of 0: the charge to the account is
// refused with the reason, the form keeps what was typed and nothing is stored.
TEST_F(ResTest, NewReservationRefusesTheAccountWhenItsDebtCannotBeRead) {
  // With no earlier debt, the deposit of 50 is under both the net of 150 and the limit of 500, so
  // only the failed read can refuse it.
  oilCompany(500, std::nullopt);
  open();
  const auto companies = test::await(HotelContractsService::companies(kHotel, true));
  auto *d = goodForm(screen.get(), companies);
  depositOnCompany(d, "50");
  const int outboxBefore = int(LocalDb::outbox().size());
  LocalDb::close(); // the payments and settlements can no longer be read
  test::await(d->save());
  LocalDb::reopen();
  EXPECT_EQ(shownText(d, "generalError"),
            "تعذّرت قراءة المستحق على شركة النفط، فلا يمكن التحقق من سقف الدين. حاول مرة أخرى "
            "أو اختر طريقة دفع أخرى.");
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->findChild<QLineEdit *>("deposit")->text(), "50");
  EXPECT_EQ(d->findChild<QLineEdit *>("docNumber")->text(), " A1234 ");
  EXPECT_EQ(count("hotel_stays"), 0);
  EXPECT_EQ(count("hotel_payments"), 0);
  EXPECT_EQ(int(LocalDb::outbox().size()), outboxBefore);
  d->close();
  settle();
}

TEST_F(ResTest, NewReservationStoresStayCompanionsAndPaymentTogether) {
  // The figures fit together: two nights at 150 make 300, 10% off leaves 270, and 230 + 270 = 500.
  oilCompany(500, 230, {{"contract_type", "percent"}, {"discount_percent", 10.0}});
  open();
  const auto companies = test::await(HotelContractsService::companies(kHotel, true));
  auto *d = new NewReservationDialog(screen.get(), companies, {});
  d->show();
  fillGood(d);
  d->setCompany(QString("ag1"));
  d->setNights(2);
  d->setTiming("deposit");
  d->setMethod("agency_credit"); // the chosen company becomes the agency
  // Equal to the net, and with the 230 owed already exactly at the limit: accepted
  // (typed in Arabic digits, as every amount field reads them).
  type(d, "deposit", "٢٧٠");
  EXPECT_EQ(shownText(d, "priceList"), "قبل الخصم 300 د.ل — عقد شركة النفط 10%");
  EXPECT_EQ(shownText(d, "priceNet"), "الصافي 270 د.ل");
  const int outboxBefore = int(LocalDb::outbox().size());
  // A successful save closes the form and may delete it, so it is watched through a QPointer and d
  // is not used after the save.
  QPointer<NewReservationDialog> alive = d;
  test::await(d->save());
  ASSERT_EQ(count("hotel_stays"), 1);
  const Row stay = LocalDb::all("hotel_stays").first();
  // The name is stored with single spaces and the document number trimmed, while the phone keeps
  // its brackets and dash as typed.
  EXPECT_EQ(stay.value("guest_name").toString(), "محمد علي الورفلي");
  EXPECT_EQ(stay.value("guest_phone").toString(), "(091) 234-5678");
  EXPECT_EQ(stay.value("doc_number").toString(), "A1234");
  EXPECT_EQ(stay.value("agency_id").toString(), "ag1");
  EXPECT_DOUBLE_EQ(stay.value("total").toDouble(), 270);
  EXPECT_EQ(stay.value("check_out").toString(), day(2));
  const Row guest = LocalDb::all("hotel_stay_guests").first();
  EXPECT_EQ(guest.value("stay_id"), stay.value("id"));
  EXPECT_EQ(guest.value("full_name").toString(), "سالم عمر الفيتوري");
  Row pay;
  // The table also holds the earlier debt, so the new payment is found by its stay. Without a
  // match the row stays empty and the checks below fail.
  for (const Row &p : LocalDb::all("hotel_payments"))
    if (p.value("stay_id") == stay.value("id")) pay = p;
  EXPECT_EQ(pay.value("stay_id"), stay.value("id"));
  EXPECT_EQ(pay.value("agency_id").toString(), "ag1");
  EXPECT_DOUBLE_EQ(pay.value("amount").toDouble(), 270);
  EXPECT_EQ(int(LocalDb::outbox().size()) - outboxBefore, 3);
  EXPECT_EQ(screen->viewState().resFilter, "all");
  EXPECT_TRUE(toasts().contains("تم حفظ الحجز"));
  settle();
  EXPECT_TRUE(!alive || !alive->isVisible());
}

// Save refused for a field out of sight in a long form: the form scrolls to
// it, with its message, and the field takes the focus.
TEST_F(ResTest, ARefusedSaveShowsTheFirstFieldInError) {
  open();
  auto *d = new NewReservationDialog(screen.get(), {}, {});
  d->show();
  fillGood(d);
  type(d, "name", "محمد علي");
  auto *scroll = d->findChild<QScrollArea *>();
  ASSERT_TRUE(scroll);
  scroll->setMinimumHeight(100); // a low window
  d->resize(560, 420);
  // Layout changes wait as posted events; they are delivered now, or the scroll bar could still
  // have its old range when it is read below.
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QScrollBar *bar = scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  auto *field = d->findChild<QLineEdit *>("name");
  // A widget counts as in sight only when its whole rectangle, in viewport coordinates, lies
  // inside the viewport; a field cut at the edge does not.
  const auto inSight = [scroll](QWidget *w) {
    const QRect shown(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
    return scroll->viewport()->rect().contains(shown);
  };
  ASSERT_FALSE(inSight(field));
  test::await(d->save());
  EXPECT_TRUE(inSight(field));
  EXPECT_TRUE(inSight(d->findChild<QLabel *>("err_name")));
  // focusWidget() gives the child that last took the focus even when the window is not active, so
  // the check does not depend on window activation.
  EXPECT_EQ(d->focusWidget(), field);
  delete d;
}

// The stay is written before its companion, so a failure at the companion would leave a stay
// behind if the writes were not undone together.
TEST_F(ResTest, FailedBookingStoresNothingAndKeepsTheDialogOpen) {
  open();
  failWrites("hotel_stay_guests"); // after the stay row
  auto *d = new NewReservationDialog(screen.get(), {}, {});
  d->show();
  fillGood(d);
  d->setTiming("now");
  d->setMethod("cash");
  const int outboxBefore = int(LocalDb::outbox().size());
  test::await(d->save());
  EXPECT_EQ(count("hotel_stays"), 0);
  EXPECT_EQ(count("hotel_stay_guests"), 0);
  EXPECT_EQ(count("hotel_payments"), 0);
  EXPECT_EQ(int(LocalDb::outbox().size()), outboxBefore);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->generalError(), HsController::kFailMsg);
  EXPECT_EQ(d->findChild<QLineEdit *>("name")->text(), "  محمد   علي الورفلي ");
  EXPECT_FALSE(toasts().contains("تم حفظ الحجز"));
  EXPECT_TRUE(d->findChild<QPushButton *>("save")->isEnabled());
  delete d;
}

// Each room gets a stay named by the leader, the group and a running number. The net is three
// nights of two doubles at 150 and a single at 90: 3 x (300 + 90) = 1170.
TEST_F(ResTest, GroupNamesOneStayPerRoomInTypeOrder) {
  room("r103", "103", "t-double", 1);
  // Amounts follow the hotel's own grouping.
  Row settings = hotelRows("hotel_system_settings").value(0);
  settings.insert("num_group", "comma");
  put("hotel_system_settings", settings);
  open();
  auto *d = new GroupBookingDialog(screen.get(), {}, {});
  d->show();
  type(d, "groupName", " وفد الطاقة ");
  type(d, "leader", "  خالد ");
  type(d, "leaderPhone", "091-234-5678");
  type(d, "leaderDoc", "12345");
  d->setNights(3);
  // The doubles are set before the single, yet the single gets number 1 below: numbering follows
  // the order of the types, not of the calls.
  d->setCount("مزدوجة", 2);
  d->setCount("مفردة", 1);
  EXPECT_EQ(shownText(d, "sumNet"), "الصافي 1,170 د.ل");
  test::await(d->save());
  ASSERT_EQ(count("hotel_booking_groups"), 1);
  const Row group = LocalDb::all("hotel_booking_groups").first();
  EXPECT_EQ(group.value("rooms_count").toInt(), 3);
  EXPECT_EQ(group.value("name").toString(), "وفد الطاقة");
  QMap<QString, QString> typeOf;
  for (const Row &s : LocalDb::all("hotel_stays")) {
    EXPECT_EQ(s.value("group_id"), group.value("id"));
    EXPECT_EQ(s.value("doc_type").toString(), "id_card");
    typeOf.insert(s.value("guest_name").toString(), s.value("room_type_id").toString());
  }
  // The types in the order read, the cheapest first: the single, then the doubles.
  EXPECT_EQ(typeOf, (QMap<QString, QString>{{"خالد — وفد الطاقة (1)", "t-single"},
                                            {"خالد — وفد الطاقة (2)", "t-double"},
                                            {"خالد — وفد الطاقة (3)", "t-double"}}));
  EXPECT_TRUE(toasts().contains("تم حجز 3 غرفة للمجموعة"));
}

// The refusals come in order: the group's details, then no room chosen, then more rooms than the
// hotel has. Each step mends one thing and meets the next check.
TEST_F(ResTest, GroupRefusalsAndAFailedWrite) {
  open();
  auto *d = new GroupBookingDialog(screen.get(), {}, {});
  d->show();
  const QString incomplete = "أكمل اسم المجموعة والمسؤول وهاتفه (9 إلى 15 رقمًا) وهويته";
  type(d, "groupName", "وفد");
  type(d, "leader", "خالد");
  type(d, "leaderPhone", "0912345678");
  type(d, "leaderDoc", "1234");
  test::await(d->save());
  EXPECT_EQ(d->error(), incomplete);
  type(d, "leaderDoc", "12345");
  test::await(d->save());
  EXPECT_EQ(d->error(), "اختر غرفة واحدة على الأقل");
  d->setCount("مفردة", 2); // the hotel has one single room
  // The warning shows as soon as the count changes, before a save is tried.
  EXPECT_EQ(shownText(d, "overLine"),
            "عدد الغرف المطلوب من (مفردة) أكبر من عدد غرف هذا النوع في الفندق.");
  test::await(d->save());
  EXPECT_EQ(d->error(), "عدد الغرف يتجاوز المتاح");
  EXPECT_EQ(shownText(d, "err_groupName"), "عدد الغرف يتجاوز المتاح");

  d->setCount("مفردة", 1);
  d->setCount("مزدوجة", 2);
  failWrites("hotel_stays", 1); // the group and the first stay go in, then a failure
  const int outboxBefore = int(LocalDb::outbox().size());
  test::await(d->save());
  // The group and one of its three stays had been written by then; both must be gone, and their
  // outbox entries with them.
  EXPECT_EQ(count("hotel_booking_groups"), 0);
  EXPECT_EQ(count("hotel_stays"), 0);
  EXPECT_EQ(int(LocalDb::outbox().size()), outboxBefore);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->error(), HsController::kFailMsg);
  EXPECT_EQ(d->count("مزدوجة"), 2);
  delete d;
}
