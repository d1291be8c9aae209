// Pictures of the desk's form dialogs, at their own size and 800 pixels wide,
// for a person to look at: written only when VEL_SHOTS names a folder.
#include "reservations/res_fixture.h"

#include "core/screens/account_dialogs.h"
#include "features/folio/folio_charge_dialog.h"
#include "features/front_desk/screens/accounts/new_expense_dialog.h"
#include "features/front_desk/screens/board/rooms_prices_card.h"
#include "features/front_desk/screens/change_pin_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

using namespace desk;
using namespace Qt::StringLiterals;

namespace {

// The dialog as it opens, then 800 pixels wide; a failed save first when asked.
void shoot(QDialog *d, const QString &name, const std::function<void()> &refuse = {}) {
  // FormShots has already skipped when the variable is empty, so the paths built here start with a
  // real folder name.
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  d->show();
  QTest::qWait(50);
  // The refused save comes after the dialog is shown and before the first grab, so both pictures
  // carry its result: "expense" gives expense.png and expense_800.png.
  if (refuse) refuse();
  QTest::qWait(50);
  d->grab().save(folder + u"/"_s + name + u".png"_s);
  // Only the width is forced; the height stays what the dialog had after the refused save.
  d->resize(800, d->height());
  QTest::qWait(50);
  d->grab().save(folder + u"/"_s + name + u"_800.png"_s);
}

} // namespace

TEST_F(ResTest, FormShots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  QDir().mkpath(folder);
  open(1200, 800);

  auto *expense = new NewExpenseDialog(*screen, screen.get());
  shoot(expense, u"expense"_s, [expense] {
    expense->amount()->setText(u"abc"_s);
    expense->save();
  });
  // The screen is the parent and would keep the dialog until its own end; deleting it here takes
  // it off the screen before the next one opens.
  delete expense;

  auto *charge = new FolioChargeDialog(kHotel, u"s1"_s, u"101"_s, {}, screen.get());
  shoot(charge, u"folio_charge"_s);
  delete charge;

  auto *pin = new ChangePinDialog(LocalUser{}, screen.get());
  // The two entries of the new PIN differ, 111111 against 222222, so the save has a mismatch to
  // refuse.
  shoot(pin, u"change_pin"_s, [pin] {
    pin->current()->setText(u"123456"_s);
    pin->fresh()->setText(u"111111"_s);
    pin->repeat()->setText(u"222222"_s);
    pin->save();
  });
  delete pin;

  PageContext ctx;
  ctx.desk = screen.get();
  auto *rooms = new AddRoomsDialog(BoardEnv::of(ctx), screen.get());
  // Submitted just as it opens, with no field filled in by the test.
  shoot(rooms, u"add_rooms"_s, [rooms] { rooms->submit(); });
  delete rooms;

  auto *reset = new PasswordResetDialog(u"owner.hotel"_s, screen.get());
  shoot(reset, u"password_reset"_s);
  delete reset;

  auto *name = new UsernameDialog(LocalUser{}, screen.get());
  shoot(name, u"username"_s);
  delete name;

  // Read once and handed to both the single and the group booking dialogs.
  const auto companies = test::await(HotelContractsService::companies(kHotel, true));
  auto *booking = new NewReservationDialog(screen.get(), companies, {});
  shoot(booking, u"new_reservation"_s, [booking] {
    // The double room, whose companion's name is left empty.
    auto *types = booking->findChild<QComboBox *>(u"roomType"_s);
    // A failed assertion here leaves only this lambda; shoot() still goes on to take its pictures.
    ASSERT_TRUE(types);
    types->setCurrentIndex(types->findData(u"مزدوجة"_s));
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test sends it
    // by hand.
    emit types->activated(types->currentIndex());
    QApplication::processEvents();
    // processEvents can leave widgets given to deleteLater pending; this flushes them, so the
    // typing below can't land in a field that is on its way out.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    type(booking, "name", "محمد علي الورفلي");
    type(booking, "phone", "0912345678");
    type(booking, "docNumber", "A12345");
    test::await(booking->save()); // the companion's name is missing
  });
  delete booking;

  auto *group = new GroupBookingDialog(screen.get(), companies, {});
  shoot(group, u"group_booking"_s);
  delete group;
}
