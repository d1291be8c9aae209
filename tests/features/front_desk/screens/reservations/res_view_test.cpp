/*
 * Drives the reservations section through its own chips, tabs, search field and rows, and checks
 * the counts, colours, texts and page arguments that come out. Tests that need stays or bookings
 * store them first and then call openRes(), which builds the screen and enters the section. From
 * there the controller's lists feed the chips and the list and tape models, while the filter and
 * the open tab live in the screen's view state. A test that writes to that state directly, or to
 * the database after opening, must ask for a relist or a refresh itself.
 */
#include "res_fixture.h"

#include "features/front_desk/screens/reservations/res_list_model.h"
#include "features/front_desk/screens/reservations/res_tape_model.h"

#include "core/navigator.h"
#include "support/qstring_print.h"
#include "support/text_recorder.h"

#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>

using namespace desk;

namespace {

// Gives an empty string when there is no such chip, so a missing chip shows up as a failed
// comparison instead of a crash.
QString chipText(QWidget *v, const QString &key) {
  auto *b = v->findChild<QPushButton *>("resChip_" + key);
  return b ? b->text() : QString();
}

} // namespace

// Looks the view up again on each view() call, because a kept pointer would dangle once the screen
// is reset and opened anew. The ASSERT in openRes() ends only openRes() itself; the calling test
// goes on.
class ResViewTest : public ResTest {
public:
  ReservationsView *view() { return shown<ReservationsView>(); }
  void openRes(int width = 1400) {
    open(width);
    screen->setSection("res");
    settle();
    ASSERT_TRUE(view());
  }
};

TEST_F(ResViewTest, ChipsCountEverythingWhileTheSearchNarrowsTheList) {
  stay("r101", day(-1), day(2), "in_house");
  stay("r102", day(-3), day(0), "checked_out");
  stay({}, day(1), day(3), "confirmed");
  openRes();
  ReservationsView *v = view();
  // Of the three stays one is in house, one was checked out with today as its last day and one is
  // confirmed, so "today" counts 1, "old" 0 and "all" 3.
  EXPECT_EQ(chipText(v, "all"), "الكل (3)");
  EXPECT_EQ(chipText(v, "in"), "نزلاء حاليون (1)");
  EXPECT_EQ(chipText(v, "today"), "غادروا اليوم (1)");
  EXPECT_EQ(chipText(v, "old"), "غادروا سابقاً (0)");
  EXPECT_EQ(chipText(v, "cf"), "قادمون (1)");
  EXPECT_EQ(v->listModel()->rowCount(), 1); // "in" at first

  v->findChild<QPushButton *>("resChip_all")->click();
  EXPECT_EQ(screen->viewState().resFilter, "all");
  EXPECT_EQ(v->listModel()->rowCount(), 3);
  QLineEdit *search = v->searchField();
  search->setFocus();
  // Typed key by key into the focused field, as a clerk would; only the stay in room 102 matches,
  // so three rows become one while the chip still says 3.
  QTest::keyClicks(search, "102");
  EXPECT_EQ(v->listModel()->rowCount(), 1);
  EXPECT_EQ(chipText(v, "all"), "الكل (3)");
  // A change of the controller's lists re-counts without touching the field.
  stay("r201", day(0), day(1), "in_house");
  // stay() writes to the database only; the refresh is what brings the new row into the
  // controller's lists. The count goes from 3 to 4, but the list keeps its single row because room
  // 201 does not match "102".
  test::await(screen->controller().refresh());
  EXPECT_EQ(chipText(v, "all"), "الكل (4)");
  // The same widget must survive the refresh: a rebuilt field would lose the focus and the text of
  // someone still typing.
  EXPECT_EQ(search, v->searchField());
  EXPECT_EQ(search->text(), "102");
  EXPECT_EQ(v->listModel()->rowCount(), 1);
  search->setText("لا أحد");
  EXPECT_EQ(shownText(v, "resEmpty"), "لا توجد نتائج");
  search->clear();
  v->findChild<QPushButton *>("resChip_today")->click();
  EXPECT_EQ(shownText(v, "resNote"),
            "اضغط على أي نزيل لفتح كشف حسابه وطباعة فاتورته أو حفظها PDF.");
}

TEST_F(ResViewTest, TapeAndRequestTabs) {
  // A long type name makes the label of row 3 a wide one, which the column width check further
  // down measures.
  put("room_types", {{"id", "t-suite"},
                     {"provider_id", kHotel},
                     {"name", "جناح ملكي بإطلالة"},
                     {"price_per_night", 400.0},
                     {"is_active", true}});
  room("r201", "201", "t-suite", 2);
  stay("r101", day(0), day(2), "in_house");
  put("bookings", {{"id", "b1"},
                   {"provider_id", kHotel},
                   {"room_type_id", "t-double"},
                   {"check_in", day(1)},
                   {"check_out", day(3)},
                   {"status", "pending"},
                   {"amount", 300.0},
                   {"customer_name", "زبون المنصة"},
                   {"created_at", iso(QDateTime::currentDateTimeUtc())}});
  openRes();
  EXPECT_EQ(view()->findChild<QPushButton *>("resTab_req")->text(), "طلبات المنصة (1)");
  view()->findChild<QPushButton *>("resTab_tape")->click();
  settle();
  ResTapeModel *tape = view()->tapeModel();
  // The header, then the three rooms (a pending request is not on the tape).
  ASSERT_EQ(tape->rowCount(), 4);
  EXPECT_EQ(tape->index(1, 0).data().toString(), "101 مزدوجة");
  // Column 0 holds the room and column 2 is today, so one earlier day is shown before it. Room 101
  // is taken today and gets the stay's colour; room 102 is free and gets the colour of an empty
  // cell of today.
  EXPECT_EQ(tape->index(1, 2).data(Qt::BackgroundRole).value<QColor>(), resv::kOwnCell);
  EXPECT_EQ(tape->index(0, 2).data(Qt::BackgroundRole).value<QColor>(), resv::kTodayHead);
  EXPECT_EQ(tape->index(2, 2).data(Qt::BackgroundRole).value<QColor>(), resv::kTodayEmpty);
  EXPECT_FALSE(view()->searchField()->isVisible());
  // The stay is one bar with its guest's name, the room's label is whole and
  // the days share the card's width.
  auto *grid = view()->findChild<QTableView *>("resTapeView");
  ASSERT_TRUE(grid);
  EXPECT_EQ(tape->index(1, 2).data().toString(), "ضيف");
  // A stay from day 0 to day 2 covers the nights of day 0 and day 1, hence two columns: the
  // check-out day is not part of the bar.
  EXPECT_EQ(grid->columnSpan(1, 2), 2);
  // Measures the label in bold at 12 pixels, so the column has to be wider than the text at that
  // weight and not only in the grid's plain font.
  QFont bold = grid->font();
  bold.setPixelSize(12);
  bold.setBold(true);
  EXPECT_GT(grid->columnWidth(0),
            QFontMetrics(bold).horizontalAdvance(tape->index(3, 0).data().toString()));
  EXPECT_GT(grid->width(), grid->parentWidget()->width() - 60);
  int days = 0;
  for (int c = 1; c < tape->columnCount(); ++c)
    days += grid->columnWidth(c);
  // The room column and the day columns together may fall at most two pixels short of the
  // viewport, which leaves room for widths rounded down to whole pixels.
  EXPECT_GE(grid->columnWidth(0) + days, grid->viewport()->width() - 2);

  view()->findChild<QPushButton *>("resTab_req")->click();
  settle();
  QWidget *list = view()->findChild<QWidget *>("pendingList");
  ASSERT_TRUE(list);
  EXPECT_TRUE(texts(list).contains("زبون المنصة"));
  online = false; // the reject procedure fails offline; the toast is shown at once
  // The button's name ends in the booking's id, here "b1", so the click rejects that request and
  // no other.
  view()->findChild<QPushButton *>("reject_b_b1")->click();
  EXPECT_TRUE(toasts().contains("تم رفض الطلب وإبلاغ الزبون"));
  QTest::qWait(300); // the refused procedure's reload ends
}

// The requests tab counts and offers only the requests that wait for the hotel, as the side bar
// and the bookings hub count them: not one the hotel accepted that waits for the guest's payment
// (before, all four were counted and offered "قبول" and "رفض" again).
TEST_F(ResViewTest, TheRequestsTabOffersOnlyTheRequestsThatWaitForTheHotel) {
  hubBookings();
  openRes();
  EXPECT_EQ(view()->findChild<QPushButton *>("resTab_req")->text(), "طلبات المنصة (2)");
  view()->findChild<QPushButton *>("resTab_req")->click();
  settle();
  QWidget *list = view()->findChild<QWidget *>("pendingList");
  ASSERT_TRUE(list);
  // Collects the names of the accept and reject buttons and compares the whole list, so a button
  // for one more booking fails the test as surely as a missing one. Sorting makes the result
  // independent of the order in which the widgets were created.
  QStringList offered;
  for (QPushButton *b : list->findChildren<QPushButton *>())
    if (b->objectName().startsWith("accept_") || b->objectName().startsWith("reject_"))
      offered << b->objectName();
  offered.sort();
  EXPECT_EQ(offered, QStringList({"accept_b_B-new", "accept_b_B-paid", "reject_b_B-new",
                                  "reject_b_B-paid"}));
}

// A marketplace request's row says what the bookings hub calls its place: one the hotel accepted
// waits for the guest's payment, even with its payment time run out, and a paid one for the
// hotel's confirmation (before, every request read "بانتظار ردك").
TEST_F(ResViewTest, ARequestsStatusInTheListIsTheHubsPlaceForIt) {
  hubBookings();
  openRes();
  view()->findChild<QPushButton *>("resChip_all")->click();
  settle();
  const ResListModel *model = view()->listModel();
  QHash<QString, QStringList> drawn; // booking id: the texts painted on its row
  for (int row = 0; row < model->rowCount(); ++row) {
    // The delegate paints onto a device that records strings, so the test reads what a row shows
    // and not merely what the model holds.
    test::TextRecorder device;
    QPainter painter(&device);
    // The painter and the option are made here, not by the list view, so the right-to-left
    // direction and the row's rectangle have to be set by hand.
    painter.setLayoutDirection(Qt::RightToLeft);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 600, ResRowDelegate::kRowHeight);
    view()->listView()->itemDelegate()->paint(&painter, option, model->index(row));
    painter.end();
    // Stays without a booking id all land under the empty key and replace one another there; the
    // cases below look up booking ids only.
    drawn.insert(model->at(row).bookingId.value_or(QString()), device.texts);
  }
  // "B-topay" and "B-late" expect the same text: running out of payment time does not change whose
  // turn it is.
  const std::pair<QString, QString> cases[] = {{"B-new", "بانتظار ردك"},
                                               {"B-paid", "مدفوعة بانتظار التأكيد"},
                                               {"B-topay", "بانتظار دفع الزبون"},
                                               {"B-late", "بانتظار دفع الزبون"}};
  for (const auto &[id, status] : cases) {
    SCOPED_TRACE(id.toStdString());
    ASSERT_TRUE(drawn.contains(id));
    EXPECT_TRUE(drawn[id].contains(status)) << drawn[id].join(" | ").toStdString();
    // For the other places the old text must also be gone, so a row that paints both texts fails.
    if (status != "بانتظار ردك") {
      EXPECT_FALSE(drawn[id].contains("بانتظار ردك"));
    }
  }
}

TEST_F(ResViewTest, NarrowLayoutStacksTheSearchUnderTheTabs) {
  for (const int width : {600, 1400}) {
    SCOPED_TRACE(width);
    openRes(width);
    ReservationsView *v = view();
    QWidget *tabs = v->findChild<QWidget *>("resTabs");
    // Both positions are mapped into the view's coordinates, since y() alone is relative to each
    // widget's own parent.
    const int tabsTop = tabs->mapTo(v, QPoint(0, 0)).y();
    const int fieldTop = v->searchField()->mapTo(v, QPoint(0, 0)).y();
    // Stacked means the field starts at or below the bottom edge of the tabs; side by side means
    // it starts above that edge. The expected layout follows kWideFrom, so the test holds for any
    // limit above 600 and up to 1400.
    if (width < ReservationsView::kWideFrom)
      EXPECT_GE(fieldTop, tabsTop + tabs->height());
    else
      EXPECT_LT(fieldTop, tabsTop + tabs->height());
    // Drops this screen before the next round opens one at the other width.
    screen.reset();
  }
}

TEST_F(ResViewTest, RowsOpenTheFolioWithTheStayAndTheRights) {
  const QString inHouse = stay("r101", day(-1), day(2), "in_house", 300);
  const QString noRoom = stay({}, day(0), day(0), "confirmed", 0);
  // The rights include "ci" and "pay" but not "disc", and the folio's arguments must report
  // exactly that.
  signIn("reception", {"res", "ci", "pay"}, false);
  rpc.answer("hotel_desk_status", [](const QJsonObject &) {
    return QJsonObject{{"desk_ok", true}};
  });
  Navigator nav;
  QList<QVariantMap> opened;
  // Stands in for the folio page: it keeps the arguments each click passes and returns an empty
  // widget, so no real folio is built.
  PageRegistry::global().provide("folio", [&opened](const PageContext &ctx, QWidget *) {
    opened << ctx.args;
    return new QWidget;
  });
  openRes();
  screen->viewState().resFilter = "all";
  ReservationsView *v = view();
  // The filter was written into the state without a chip click, so the list is rebuilt by hand;
  // otherwise the confirmed stay would be missing from the rows clicked below.
  v->relist();
  for (int row = 0; row < v->listModel()->rowCount(); ++row)
    emit v->listView()->clicked(v->listModel()->index(row));
  // Withdrawn before the ASSERT, which may return early: the registered lambda refers to the local
  // list "opened" and must not outlive it.
  PageRegistry::global().withdraw("folio");
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0].value("stayId").toString(), inHouse);
  EXPECT_EQ(opened[0].value("roomNo").toString(), "101");
  // 300 for the three nights from day -1 to day 2 gives 100 a night.
  EXPECT_DOUBLE_EQ(opened[0].value("nightlyRate").toDouble(), 100);
  EXPECT_TRUE(opened[0].value("ci").toBool());
  EXPECT_FALSE(opened[0].value("disc").toBool());
  EXPECT_TRUE(opened[0].value("pay").toBool());
  // Same-day stay without a room.
  EXPECT_EQ(opened[1].value("stayId").toString(), noRoom);
  EXPECT_EQ(opened[1].value("roomNo").toString(), "—");
  // Check-in and check-out fall on the same day, so there are no nights to divide by; the rate
  // must come out as a plain 0.
  EXPECT_DOUBLE_EQ(opened[1].value("nightlyRate").toDouble(), 0);
}
