/*
 * Checks the dialog that extends, shortens, moves or cancels a stay, from its buttons down to the
 * rows it stores. A test stores a stay, reads the dialog's inputs with load(), builds the dialog
 * from them, picks a mode by its chip and presses confirm; extending is the mode it opens in. The
 * inputs are read once, before the dialog exists, so payments, settings and neighbouring stays
 * have to be stored before load(). Storing may end after the click, so the tests wait for the
 * accepted result or for runError() and only then read the stay, its room, the refunds and the log
 * of changes.
 */
#include "features/stays/desk_fixture.h"

#include "features/front_desk/screens/stay_edit_dialog.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/service_values.h"
#include "features/stays/hs_controller.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace desk;

namespace {

// Helpers for finding the dialog's widgets by object name and for reading back what it stored.
// Dates are offsets in days turned into the stored text form, so the tests do not depend on the
// date they run on.
class StayEditDialogTest : public DeskTest {
protected:
  static QString day(int offset) { return sv::d(HsController::dateOf(offset)); }

  // Reads the stay's row back from the database, so it must be stored by now. The room label is
  // fixed and only feeds the title; it does not follow the stay's real room.
  StayEditInputs load(const QString &stayId, bool canOverrideFee = true) {
    const Row stay = doc("hotel_stays", stayId);
    return test::await(loadStayEditInputs(kHotel, "غرفة 101", stay, canOverrideFee));
  }
  // A missing widget is reported by name and null is still returned, since a function that returns
  // a value cannot use ASSERT. Callers that use the result at once rely on the widget being there.
  template <typename W> static W *find(QWidget *d, const QString &name) {
    W *w = d->findChild<W *>(name);
    EXPECT_TRUE(w) << name.toStdString();
    return w;
  }
  // Returns copies of the label texts at this moment; call it again after a click or a typed fee
  // to see the new preview.
  static QStringList previewTexts(QWidget *d) {
    QStringList out;
    for (QLabel *l : find<QWidget>(d, "preview")->findChildren<QLabel *>())
      out << l->text();
    return out;
  }
  // Saves a picture of the dialog when VEL_SHOT_DIR names a folder.
  static void shot(QWidget *d, const QString &name) {
    const QString dir = qEnvironmentVariable("VEL_SHOT_DIR");
    if (!dir.isEmpty()) d->grab().save(dir + "/" + name + ".png");
  }
  // Filtered by stay, because tests that loop over cases leave the log rows of earlier rounds in
  // the table.
  static Rows changesOf(const QString &stayId) {
    Rows out;
    for (const Row &r : LocalDb::all("hotel_stay_changes"))
      if (r.value("stay_id").toString() == stayId) out << r;
    return out;
  }
};

} // namespace

TEST_F(StayEditDialogTest, ExtendTwoNights) {
  // Three nights for 300, so each added night costs 100.
  const QString id = stay("r101", day(1), day(4), "confirmed", 300);
  // The stay is paid in full, so what is left after extending is exactly the price of the added
  // nights.
  put("hotel_payments", {{"id", newId()},
                         {"provider_id", kHotel},
                         {"stay_id", id},
                         {"method", "cash"},
                         {"amount", 300.0},
                         {"created_at", "2024-01-01T00:00:00Z"}});
  StayEditDialog d(load(id));
  d.show();
  const QString cur = HotelProfile::currencySymbol();
  EXPECT_EQ(d.layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(find<QLabel>(&d, "dialogTitle")->text(), "تعديل الإقامة · غرفة 101");
  EXPECT_TRUE(find<QPushButton>(&d, "chip_cancel"));
  QPushButton *minus = find<QPushButton>(&d, "minus");
  QPushButton *confirm = find<QPushButton>(&d, "confirm");
  // The stepper starts at 1, its lowest value, so there is nothing to take away yet; one click on
  // plus makes it 2.
  EXPECT_FALSE(minus->isEnabled());
  EXPECT_EQ(confirm->text(), "تنفيذ التعديل");

  QTest::mouseClick(find<QPushButton>(&d, "plus"), Qt::LeftButton);
  EXPECT_EQ(find<QLabel>(&d, "count")->text(), "2");
  EXPECT_TRUE(minus->isEnabled());
  const QStringList texts = previewTexts(&d);
  // Nights go from 3 to 5, two nights at 100 add 200, and 500 in all less the 300 paid leaves 200.
  EXPECT_TRUE(texts.contains("3 ← 5"));
  EXPECT_TRUE(texts.contains("+ 200 " + cur));
  EXPECT_TRUE(texts.contains("المتبقي على النزيل"));
  EXPECT_TRUE(texts.contains("200 " + cur));
  shot(&d, "stay_edit_extend");

  QTest::mouseClick(confirm, Qt::LeftButton);
  // Busy until stored (the extension's writes are stored within the click).
  EXPECT_TRUE(d.result() == QDialog::Accepted || !confirm->isEnabled());
  // The 30 seconds are only an upper limit; the wait ends as soon as the dialog is accepted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 30000));
  EXPECT_TRUE(d.changed());
  const Row stored = doc("hotel_stays", id);
  // Day 4 plus two nights is day 6, and the total goes from 300 to 500. The log must hold one
  // single row for the whole extension, not one for each night.
  EXPECT_EQ(stored.value("check_out"), day(6));
  EXPECT_EQ(stored.value("total").toDouble(), 500);
  const Rows changes = changesOf(id);
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0].value("kind"), "extend");
  EXPECT_EQ(changes[0].value("detail"), "تمديد 2 ليلة حتى " + day(6));
  EXPECT_EQ(changes[0].value("delta").toDouble(), 200);
  EXPECT_EQ(changes[0].value("new_check_out"), day(6));
}

// What is left to pay counts what the folio counts: the extra charges and the discounts too.
TEST_F(StayEditDialogTest, TheRemainingCountsTheChargesAndDiscountsAsTheFolioDoes) {
  const QString id = stay("r101", day(1), day(4), "confirmed", 300);
  // Fills in the fields the three tables share, with a new id for each call: two charges under one
  // id would replace one another. The row is taken by value, so the caller's list stays as it was.
  const auto onStay = [&](const QString &table, Row row) {
    row.insert("id", newId());
    row.insert("provider_id", kHotel);
    row.insert("stay_id", id);
    row.insert("created_at", "2024-01-01T00:00:00Z");
    put(table, row);
  };
  onStay("hotel_payments", {{"method", "cash"}, {"amount", 100.0}});
  onStay("hotel_folio_charges", {{"category", "restaurant"}, {"amount", 18.0}});
  onStay("hotel_folio_charges", {{"category", "minibar"}, {"amount", 7.5}});
  onStay("hotel_adjustments", {{"kind", "discount"}, {"amount", 5.0}, {"reason", "ولاء"}});
  // A refund hands money back to the guest, so it counts against the payments and raises what is
  // left, while a discount lowers it.
  onStay("hotel_adjustments", {{"kind", "refund"}, {"amount", 20.0}, {"reason", "زيادة"}});
  StayEditDialog d(load(id));
  d.show();
  QTest::mouseClick(find<QPushButton>(&d, "plus"), Qt::LeftButton); // 2 nights: 500 in all
  const QStringList texts = previewTexts(&d);
  const QString cur = HotelProfile::currencySymbol();
  // 500 + 18 + 7.5 − 5 − 100 + 20
  EXPECT_TRUE(texts.contains("المتبقي على النزيل"));
  // Step by step: 525.50 with the charges, 520.50 after the discount, 420.50 after the payment and
  // 440.50 once the refund is added back. An amount with a fraction is shown with two decimals;
  // whole amounts elsewhere show none.
  EXPECT_TRUE(texts.contains("440.50 " + cur)) << texts.join(" | ").toStdString();
}

TEST_F(StayEditDialogTest, ExtensionIntoTheNextGuestIsBlocked) {
  // This guest leaves on day 4 and the next one arrives on day 5, so just one more night is free.
  // The click on plus asks for two.
  const QString id = stay("r101", day(1), day(4));
  stay("r101", day(5), day(7));
  StayEditDialog d(load(id));
  d.show();
  QTest::mouseClick(find<QPushButton>(&d, "plus"), Qt::LeftButton);
  QLabel *message = find<QLabel>(&d, "message");
  // The stepper itself does not stop at the free nights: the count may go past them, and the
  // dialog answers with the longest possible extension and a disabled confirm.
  EXPECT_TRUE(message->isVisible());
  EXPECT_TRUE(message->text().contains("أقصى تمديد 1 ليلة"));
  EXPECT_FALSE(find<QPushButton>(&d, "confirm")->isEnabled());
  shot(&d, "stay_edit_blocked");
}

TEST_F(StayEditDialogTest, CancelWithATypedFeeRefundsTheRest) {
  // Under this policy the dialog's own fee is not 50, so typing 50 counts as changing it and calls
  // for a reason.
  put("providers", {{"id", kHotel}, {"cancellation_policy", "no_refund"}});
  // Starts the room as reserved, so that its turning available after the cancellation is a real
  // change.
  room("r101", "101", "t-double", 1, "reserved");
  const QString id = stay("r101", day(3), day(6), "confirmed", 300);
  put("hotel_payments", {{"id", newId()},
                         {"provider_id", kHotel},
                         {"stay_id", id},
                         {"method", "cash"},
                         {"amount", 200.0},
                         {"created_at", "2024-01-01T00:00:00Z"}});
  StayEditDialog d(load(id));
  d.show();
  QTest::mouseClick(find<QPushButton>(&d, "chip_cancel"), Qt::LeftButton);
  QPushButton *confirm = find<QPushButton>(&d, "confirm");
  EXPECT_EQ(confirm->text(), "إلغاء الحجز");
  QTest::keyClicks(find<QLineEdit>(&d, "fee"), "50");
  EXPECT_FALSE(confirm->isEnabled()); // a changed fee needs a reason
  EXPECT_EQ(find<QLabel>(&d, "message")->text(), "اكتب سبب تعديل الرسم ليُسجَّل.");
  find<QLineEdit>(&d, "reason")->insert("طلب الزبون"); // typed Arabic
  EXPECT_TRUE(confirm->isEnabled());
  const QString cur = HotelProfile::currencySymbol();
  // The typed fee is marked as changed in the preview, and the refund is the 200 paid less the fee
  // of 50, which is 150.
  EXPECT_TRUE(previewTexts(&d).contains("50 " + cur + " (معدّل)"));
  EXPECT_TRUE(previewTexts(&d).contains("150 " + cur));
  shot(&d, "stay_edit_cancel");

  QTest::mouseClick(confirm, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 30000));
  const Row stored = doc("hotel_stays", id);
  EXPECT_EQ(stored.value("status"), "cancelled");
  // The cancelled stay is now worth its fee: 200 paid less 150 refunded equals the total of 50, so
  // the account closes at zero.
  EXPECT_EQ(stored.value("total").toDouble(), 50);
  EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "available");
  const Rows refunds = LocalDb::all("hotel_adjustments");
  ASSERT_EQ(refunds.size(), 1);
  EXPECT_EQ(refunds[0].value("kind"), "refund");
  EXPECT_EQ(refunds[0].value("amount").toDouble(), 150);
  // The refund's reason carries a fixed opening before the typed words, while the log of changes
  // further down keeps the typed words alone.
  EXPECT_EQ(refunds[0].value("reason"), "استرداد إلغاء الحجز — طلب الزبون");
  const Rows changes = changesOf(id);
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0].value("kind"), "cancel");
  EXPECT_EQ(changes[0].value("fee").toDouble(), 50);
  EXPECT_EQ(changes[0].value("refund").toDouble(), 150);
  EXPECT_EQ(changes[0].value("reason"), "طلب الزبون");
}

// The refund is stored with the cancellation or not at all: when one of its
// writes fails nothing is refunded, and trying again refunds once.
TEST_F(StayEditDialogTest, CancelTriedAgainAfterAFailureRefundsOnce) {
  const QString id = stay("r101", day(3), day(6), "confirmed", 300);
  put("hotel_payments", {{"id", newId()},
                         {"provider_id", kHotel},
                         {"stay_id", id},
                         {"method", "cash"},
                         {"amount", 200.0}});
  StayEditDialog d(load(id));
  d.show();
  QTest::mouseClick(find<QPushButton>(&d, "chip_cancel"), Qt::LeftButton);
  // Makes SQLite refuse any insert of a stay row while other tables still take writes, so a refund
  // stored apart from the stay would be left behind and found below. It has to come after the stay
  // itself is stored.
  LocalDb::db().exec("CREATE TEMP TRIGGER refuse_stays BEFORE INSERT ON docs "
                     "WHEN NEW.tbl = 'hotel_stays' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // No reason is typed here: the fee is left as offered, and only a changed fee asks for one.
  QTest::mouseClick(find<QPushButton>(&d, "confirm"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.runError().size() > 0; }, 30000));
  EXPECT_TRUE(LocalDb::all("hotel_adjustments").isEmpty());
  EXPECT_EQ(doc("hotel_stays", id).value("status"), "confirmed");

  // With the trigger gone the same dialog is confirmed once more, without being opened again, so
  // whatever the failed try left in it is carried into the second one.
  LocalDb::db().exec("DROP TRIGGER refuse_stays");
  QTest::mouseClick(find<QPushButton>(&d, "confirm"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 30000));
  EXPECT_EQ(doc("hotel_stays", id).value("status"), "cancelled");
  // Exactly one refund: neither a leftover of the first try nor a second copy.
  EXPECT_EQ(LocalDb::all("hotel_adjustments").size(), 1);
}

// Without the stay's payments the refund is unknown: no cancellation then.
TEST_F(StayEditDialogTest, CancelNeedsThePaymentsRead) {
  const QString id = stay("r101", day(3), day(6), "confirmed", 300);
  StayEditInputs in = load(id);
  // Stands for a failed read of the payments. The flag is changed before the dialog is built,
  // because the dialog is given its inputs at construction.
  in.paidKnown = false;
  StayEditDialog d(in);
  d.show();
  QTest::mouseClick(find<QPushButton>(&d, "chip_cancel"), Qt::LeftButton);
  EXPECT_FALSE(find<QPushButton>(&d, "confirm")->isEnabled());
  EXPECT_EQ(find<QLabel>(&d, "message")->text(),
            "تعذّر قراءة مدفوعات هذه الإقامة، فلا يُعرف ما يُسترد. أغلق النافذة وأعد فتحها.");
}

TEST_F(StayEditDialogTest, MoveToAnotherRoomUpdatesBothRooms) {
  const struct {
    const char *status;
    int inOffset;
    const char *oldRoom; // the status the room left behind takes
    const char *newRoom;
  } cases[] = {{"confirmed", 1, "available", "reserved"}, {"in_house", -1, "cleaning", "occupied"}};
  // Both rounds move a stay from 101 to 201. A reservation leaves its room available, while a
  // guest in house leaves one that needs cleaning; the new room takes the status that 101 had.
  for (const auto &k : cases) {
    SCOPED_TRACE(k.status);
    // Sets both rooms anew each round, since the round before changed their statuses.
    room("r101", "101", "t-double", 1, k.newRoom);
    room("r201", "201", "t-single", 2);
    const QString id = stay("r101", day(k.inOffset), day(k.inOffset + 3), k.status, 300);
    StayEditDialog d(load(id));
    d.show();
    QTest::mouseClick(find<QPushButton>(&d, "chip_room"), Qt::LeftButton);
    QComboBox *type = find<QComboBox>(&d, "type");
    type->setCurrentIndex(type->findData("t-single"));
    // Qt emits activated() only when a user picks an entry, not on setCurrentIndex(), so the
    // signal is sent by hand for the dialog to react to the new type.
    emit type->activated(type->currentIndex());
    // No room is picked in the test: after the type is chosen the dialog already offers a room of
    // that type, here 201.
    QTest::mouseClick(find<QPushButton>(&d, "confirm"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 30000))
        << k.status;
    const Row stored = doc("hotel_stays", id);
    EXPECT_EQ(stored.value("room_id"), "r201") << k.status;
    EXPECT_EQ(stored.value("room_type_id"), "t-single") << k.status;
    EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), k.oldRoom) << k.status;
    EXPECT_EQ(doc("hotel_rooms", "r201").value("status"), k.newRoom) << k.status;
    const Rows changes = changesOf(id);
    ASSERT_EQ(changes.size(), 1) << k.status;
    EXPECT_EQ(changes[0].value("kind"), "room");
    EXPECT_EQ(changes[0].value("old_room_id"), "r101");
    EXPECT_EQ(changes[0].value("new_room_id"), "r201");
    EXPECT_EQ(changes[0].value("detail"), "من غرفة 101 إلى غرفة 201");
    // The next case starts from a stay that holds no room.
    put("hotel_stays", [&] {
      // A copy under the same id, so put() replaces the stay; once cancelled it no longer keeps
      // 201 from being free in the next round.
      Row r = stored;
      r.insert("status", "cancelled");
      return r;
    }());
  }
}

// A reservation of 101 leaves it, moved to 201 or cancelled, while another stay holds 101: a
// guest in house who leaves today, or a later reservation. 101 keeps the status that stay gives
// it, and nothing about it is sent.
TEST_F(StayEditDialogTest, ARoomAnotherStayHoldsKeepsItsStatusWhenAStayLeavesIt) {
  // One way of leaving the room and one other stay beside it; otherIn is the day that other stay
  // begins, and it lasts two nights.
  struct Case {
    const char *mode, *roomStatus, *other;
    int otherIn;
  };
  const Case cases[] = {{"room", "occupied", "in_house", -2},
                        {"room", "reserved", "confirmed", 3},
                        {"cancel", "occupied", "in_house", -2},
                        {"cancel", "reserved", "confirmed", 3}};
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.mode) + " beside " + k.other);
    room("r101", "101", "t-double", 1, k.roomStatus);
    room("r201", "201", "t-single", 2);
    // With -2 the other guest leaves today, the day this reservation begins; with 3 the other stay
    // begins a day after this one ends on day 2. Neither overlaps it, yet both still hold the
    // room.
    const QString other = stay("r101", day(k.otherIn), day(k.otherIn + 2), k.other);
    const QString id = stay("r101", day(0), day(2));
    StayEditDialog d(load(id));
    d.show();
    QTest::mouseClick(find<QPushButton>(&d, "chip_" + QString(k.mode)), Qt::LeftButton);
    // Wrapped in QLatin1String so that the text is compared; two plain char pointers would compare
    // addresses.
    if (k.mode == QLatin1String("room")) {
      QComboBox *type = find<QComboBox>(&d, "type");
      type->setCurrentIndex(type->findData("t-single"));
      emit type->activated(type->currentIndex());
    }
    // Taken right before the click, so that roomWrites() looks only at what this edit queued and
    // not at the writes that set the case up.
    const int before = LocalDb::outbox().size();
    QTest::mouseClick(find<QPushButton>(&d, "confirm"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 30000));
    const Row stored = doc("hotel_stays", id);
    const bool moved = k.mode == QLatin1String("room");
    // A move is proved by the new room and a cancellation by the status, so each mode checks the
    // field it changes.
    EXPECT_EQ(stored.value(moved ? "room_id" : "status"), moved ? "r201" : "cancelled");
    EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), k.roomStatus);
    EXPECT_EQ(roomWrites(before, "r101"), QStringList{});
    // Removes both stays, or the ones of this round would still hold rooms in the next.
    for (const QString &s : {id, other})
      LocalDb::remove("hotel_stays", s);
  }
}

TEST_F(StayEditDialogTest, ShortenInHouseChargesTheEarlyCheckOutNights) {
  // One night is charged as the fee for leaving early.
  put("hotel_system_settings", {{"provider_id", kHotel}, {"early_checkout_nights", 1}});
  // Four nights for 400, 100 each. Shortening by the stepper's starting value of one moves
  // check-out from day 3 to day 2.
  const QString id = stay("r101", day(-1), day(3), "in_house", 400);
  StayEditDialog d(load(id));
  d.show();
  QTest::mouseClick(find<QPushButton>(&d, "chip_shorten"), Qt::LeftButton);
  QTest::mouseClick(find<QPushButton>(&d, "confirm"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 30000));
  const Row stored = doc("hotel_stays", id);
  EXPECT_EQ(stored.value("check_out"), day(2));
  // The total ends where it began because the dropped night and the fee cost the same; the
  // separate fee in the log is what tells the two apart.
  EXPECT_EQ(stored.value("total").toDouble(), 400); // 300 for the nights kept, 100 the fee
  const Rows changes = changesOf(id);
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0].value("kind"), "shorten");
  EXPECT_EQ(changes[0].value("fee").toDouble(), 100);
  EXPECT_EQ(changes[0].value("new_check_out"), day(2));
}

TEST_F(StayEditDialogTest, AFailedWriteShowsWhyAndKeepsTheDialog) {
  const QString id = stay("r101", day(1), day(3));
  // Shares the night of day 2 with the stay above, so a move to 201 has to be refused.
  const QString other = stay("r201", day(2), day(5));
  StayEditInputs in = load(id);
  // The room looked free when the dialog opened; another stay took it since.
  in.freeRooms = {Row{{"id", "r201"}, {"room_number", "201"}, {"room_type_id", "t-single"}}};
  StayEditDialog d(in);
  d.show();
  QTest::mouseClick(find<QPushButton>(&d, "chip_room"), Qt::LeftButton);
  QComboBox *type = find<QComboBox>(&d, "type");
  type->setCurrentIndex(type->findData("t-single"));
  emit type->activated(type->currentIndex());
  EXPECT_EQ(find<QComboBox>(&d, "room")->currentText(), "غرفة 201");
  QTest::mouseClick(find<QPushButton>(&d, "confirm"), Qt::LeftButton);
  // The dialog took the room from its inputs and let the move be confirmed; the clash is found
  // only when storing, which looks at the stays as they are then.
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.runError().size() > 0; }, 30000));
  EXPECT_EQ(d.runError(), "الغرفة محجوزة لنزيل آخر في هذه الفترة.");
  EXPECT_EQ(d.problem(), "الغرفة محجوزة لنزيل آخر في هذه الفترة.");
  shot(&d, "stay_edit_room");
  EXPECT_EQ(d.result(), 0);
  // Confirm works again after the failure, so the clerk can choose another room and retry in the
  // same dialog. The stay still has its old room and nothing was logged.
  EXPECT_TRUE(find<QPushButton>(&d, "confirm")->isEnabled());
  EXPECT_EQ(doc("hotel_stays", id).value("room_id"), "r101");
  EXPECT_TRUE(changesOf(id).isEmpty());
  Q_UNUSED(other);
}

TEST_F(StayEditDialogTest, ShowReturnsWhetherAnEditWasStored) {
  // A stay already checked out cannot be edited: the call ends with false by itself, with no
  // dialog for the test to close.
  const QString done = stay("r101", day(-3), day(-1), "checked_out");
  EXPECT_FALSE(
      test::await(showStayEditDialog(nullptr, true, kHotel, "غرفة 101", doc("hotel_stays", done))));

  const QString id = stay("r102", day(1), day(2));
  // The task runs up to the open dialog and waits there. It is kept in a variable so the test can
  // press a button first and await the answer afterwards.
  auto task = showStayEditDialog(nullptr, false, kHotel, "غرفة 102", doc("hotel_stays", id));
  StayEditDialog *d = nullptr;
  // Without an owner the dialog is a top-level window, so it is searched for among those of the
  // application.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if ((d = qobject_cast<StayEditDialog *>(w)) && d->isVisible()) return true;
    return false;
  }, 30000));
  EXPECT_FALSE(d->findChild<QWidget *>("platformNote"));
  QTest::mouseClick(d->findChild<QPushButton *>("cancel"), Qt::LeftButton);
  EXPECT_FALSE(test::await(std::move(task)));

  // The dialog goes with its owner: the wait ends too.
  auto *owner = new QWidget;
  auto gone = showStayEditDialog(owner, false, kHotel, "غرفة 102", doc("hotel_stays", id));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return owner->findChild<StayEditDialog *>() != nullptr; }, 30000));
  // Deleting the owner deletes the dialog, which then never reports a result; the waiting task
  // must still end with false, or the await below would not return.
  delete owner;
  EXPECT_FALSE(test::await(std::move(gone)));
}

// The shorten stepper stops where the stay keeps one night (an in-house stay:
// every night up to tonight too); the preview never goes past the stay.
TEST_F(StayEditDialogTest, ShortenStopsAtTheStaysOwnNights) {
  // limit is the count where the stepper must stop, nights the preview expected there (empty when
  // it is not checked), and storable whether confirm may be pressed.
  struct Case {
    const char *what;
    int in, out;
    const char *status;
    int limit;
    QString nights;
    bool storable;
  };
  // Nine nights can lose eight. The guest in house has four, of which last night and tonight must
  // stay, so two can go. A one-night stay still shows the stepper's lowest value of 1, but confirm
  // is off.
  const Case cases[] = {{"nine nights ahead", 1, 10, "confirmed", 8, "9 ← 1", true},
                        {"in house, three nights left", -1, 3, "in_house", 2, "4 ← 2", true},
                        {"one night: nothing can go", 1, 2, "confirmed", 1, "", false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const QString id = stay("r101", day(k.in), day(k.out), k.status, 900);
    StayEditDialog d(load(id));
    d.show();
    QTest::mouseClick(find<QPushButton>(&d, "chip_shorten"), Qt::LeftButton);
    QPushButton *plus = find<QPushButton>(&d, "plus");
    // Twelve clicks are more than any limit in the table, so the count has to stop by itself;
    // clicks on a button already disabled do nothing.
    for (int i = 0; i < 12; ++i)
      QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(find<QLabel>(&d, "count")->text(), QString::number(k.limit));
    EXPECT_FALSE(plus->isEnabled());
    if (!k.nights.isEmpty()) {
      EXPECT_TRUE(previewTexts(&d).contains(k.nights));
    }
    EXPECT_EQ(find<QPushButton>(&d, "confirm")->isEnabled(), k.storable);
    // The next round puts a stay in the same room on days that overlap this one.
    LocalDb::remove("hotel_stays", id);
  }
}

// Esc leaves an untouched edit at once; a typed cancellation reason is not
// dropped without a question.
TEST_F(StayEditDialogTest, EscAsksBeforeDroppingATypedReason) {
  const QString id = stay("r101", day(3), day(6), "confirmed", 300);
  // The question is a dialog inside the edit dialog; hidden ones are skipped, so null means that
  // nothing is being asked right now.
  const auto openQuestion = [](QWidget *d) -> QDialog * {
    for (QDialog *q : d->findChildren<QDialog *>())
      if (q->isVisible()) return q;
    return nullptr;
  };
  {
    StayEditDialog untouched(load(id));
    untouched.show();
    // With nothing typed there is nothing to lose, so the dialog is rejected within the key press
    // and needs no wait.
    QTest::keyClick(&untouched, Qt::Key_Escape);
    EXPECT_EQ(untouched.result(), QDialog::Rejected);
    EXPECT_FALSE(untouched.isVisible());
  }
  StayEditDialog d(load(id));
  d.show();
  QTest::mouseClick(find<QPushButton>(&d, "chip_cancel"), Qt::LeftButton);
  QLineEdit *reason = find<QLineEdit>(&d, "reason");
  reason->setText("طلب النزيل");
  // Sent to the field that has the text: a line edit does not use Esc itself, so the key travels
  // up to the dialog.
  QTest::keyClick(reason, Qt::Key_Escape);
  QDialog *question = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (question = openQuestion(&d)) != nullptr; }, 30000));
  EXPECT_TRUE(d.isVisible());
  question->reject(); // keep editing
  ASSERT_TRUE(QTest::qWaitFor([&] { return !openQuestion(&d); }, 30000));
  // Gives a close that is still queued the chance to run, so that the check below would notice the
  // dialog going away late.
  QCoreApplication::processEvents();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(reason->text(), "طلب النزيل");
}
