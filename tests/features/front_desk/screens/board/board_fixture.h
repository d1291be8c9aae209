#pragma once

#include "../main_screen_fixture.h"

#include "core/ui/hs_snack_bar.h"
#include "features/front_desk/screens/board/room_board_view.h"
#include "features/front_desk/screens/board/room_overlay.h"
#include "features/front_desk/screens/board/room_panel.h"
#include "features/front_desk/screens/board/room_tiles.h"
#include "features/hotel_common/service_values.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

namespace desk {

// The main screen of the small hotel opened on the room board by its owner.
class BoardTest : public MainScreenTest {
public:
  void SetUp() override {
    MainScreenTest::SetUp();
    PageRegistry::global().provide("board", makeBoardPage);
    PageRegistry::global().provide("house", makeHousekeepingPage);
  }

  static QString day(int offset) { return sv::d(HsController::dateOf(offset)); }

  RoomBoardView *openBoard(int width = 1400, int height = 900) {
    signIn("", {}, true);
    open(width, height);
    screen->setSection("board");
    settle();
    return board();
  }
  RoomBoardView *board() const {
    return screen->content()->findChild<RoomBoardView *>()
               ?: qobject_cast<RoomBoardView *>(screen->content());
  }
  RoomOverlay *overlay() const { return board() ? board()->overlay() : nullptr; }
  RoomPanel *panel() const {
    RoomOverlay *o = overlay();
    return o ? o->findChild<RoomPanel *>() : nullptr;
  }
  // Taps the room's tile as a person would.
  void tapRoom(const QString &number) {
    for (const auto &[room, rect] : board()->tiles()->tiles())
      if (room.number == number) {
        QTest::mouseClick(board()->tiles(), Qt::LeftButton, {}, rect.center());
        settle();
        return;
      }
    ADD_FAILURE() << "no tile " << number.toStdString();
  }
  // The check-in dialog the room's panel opens for it; none when it did not open.
  QDialog *pickFor(const QString &number) {
    tapRoom(number);
    if (QPushButton *b = panel() ? button(panel(), "تسجيل دخول نزيل لهذه الغرفة") : nullptr)
      b->click();
    settle();
    return screen->findChild<QDialog *>("pickReservation");
  }
  // The colour painted near the corner of the room's tile.
  QColor tileColour(const QString &number) {
    RoomTiles *t = board()->tiles();
    const QImage img = t->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    for (const auto &[room, rect] : t->tiles())
      if (room.number == number)
        return img.pixelColor(QPoint(int((rect.left() + 6) * dpr), int((rect.top() + 8) * dpr)));
    return {};
  }
  QStringList tileNumbers() const {
    QStringList out;
    for (const auto &[room, rect] : board()->tiles()->tiles())
      out << room.number;
    return out;
  }
  void click(QWidget *root, const QString &name) {
    auto *b = root->findChild<QPushButton *>(name);
    ASSERT_NE(b, nullptr) << name.toStdString();
    b->click();
    settle();
  }
  QPushButton *button(QWidget *root, const QString &text) const {
    for (QPushButton *b : root->findChildren<QPushButton *>())
      if (b->text() == text) return b;
    return nullptr;
  }
  QString toastText() const {
    HsSnackBar *bar = hs::currentSnackBar(screen.get());
    return bar ? bar->text() : QString();
  }
  // Waits until the screen's message reads `text`: a desk action says it is
  // done once its write is stored. Events only: no deferred delete runs, so
  // a check-in started from a dialog ends even while the dialog is closing.
  bool toastBecomes(const QString &text) {
    QElapsedTimer clock;
    clock.start();
    while (toastText() != text && clock.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return toastText() == text;
  }
  // Waits for the controller's write and reload.
  void writesDone() {
    settle();
    QTest::qWait(150);
    settle();
  }
};

} // namespace desk
