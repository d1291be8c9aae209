#pragma once

#include "../main_screen_fixture.h"

#include "core/ui/hs_snack_bar.h"
#include "features/front_desk/screens/reservations/group_booking_dialog.h"
#include "features/front_desk/screens/reservations/new_reservation_dialog.h"
#include "features/front_desk/screens/reservations/reservations_view.h"
#include "features/hotel_common/service_values.h"

#include <QLineEdit>

namespace desk {

// The main screen of the small hotel with the reservations section built,
// signed in as the owner.
class ResTest : public MainScreenTest {
public:
  void SetUp() override {
    MainScreenTest::SetUp();
    registerFrontDeskViews();
    signIn("", {}, true);
  }
  static QString day(int offset) { return sv::d(HsController::dateOf(offset)); }

  // The texts of the floating messages shown on the screen.
  QStringList toasts() const {
    QStringList out;
    for (HsSnackBar *b : screen->findChildren<HsSnackBar *>())
      out << b->text();
    return out;
  }

  static void type(QWidget *in, const QString &name, const QString &text) {
    auto *edit = in->findChild<QLineEdit *>(name);
    ASSERT_TRUE(edit) << name.toStdString();
    edit->setText(text);
  }
  static QString shownText(QWidget *in, const QString &name) {
    auto *l = in->findChild<QLabel *>(name);
    return l && l->isVisibleTo(in) ? l->text() : QString();
  }

  static int count(const QString &table) { return int(LocalDb::all(table).size()); }
};

} // namespace desk
