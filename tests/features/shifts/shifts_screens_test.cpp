// The shifts screen, the confirmation dialog and the reception bar against
// scripted procedures: the key figures stay over every row while the table
// filters, a row's action follows its status and the user's right, the
// confirmation fields start at the expected amounts and their nets follow the
// typing (a negative expected amount included), and the bar stays out of
// sight until its first read succeeds. With VEL_SHOTS set to a folder it also
// leaves pictures of the screen and its dialogs.
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/outlet_pay_ui.h"
#include "features/shifts/hotel_shifts_service.h"
#include "features/shifts/screens/hotel_shifts_screen.h"
#include "features/shifts/screens/reception_shift_bar.h"
#include "features/shifts/screens/shift_dialogs.h"
#include "features/shifts/shift_rules.h"
#include "support/gate.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "support/shown.h"
#include "support/time_zone.h"
#include "test_support.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

namespace {

// Gives the UTC text with a closing Z that the scripted replies carry, whatever zone the given
// time is in.
QString iso(const QDateTime &t) {
  return t.toUTC().toString(Qt::ISODate);
}

// Builds one shift as a reply carries it. An open shift has a null closing time and any other
// closes eight hours after it opened. The cash equals the total unless extra says otherwise.
QJsonObject shiftMap(const char *id, int no, const char *status, const QDateTime &opened,
                     double total, QJsonObject extra = {}) {
  QJsonObject o{{"id", id},
                {"no", no},
                {"status", status},
                {"outlet", "المطعم"},
                {"who", "سالم الورفلي"},
                {"opened_at", iso(opened)},
                {"closed_at", QString(status) == "open"_L1
                                  ? QJsonValue()
                                  : QJsonValue(iso(opened.addSecs(8 * 3600)))},
                {"total", total},
                {"cash", total},
                {"cash_count", 3},
                {"count", 3}};
  // These go in last, so a key in extra replaces the one set above.
  for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
    o.insert(it.key(), it.value());
  return o;
}

using test::shown;

// Reads the figure of a tile that is on screen. A tile that is not shown gives an empty string, so
// the caller's comparison fails with a message instead of the test crashing on an empty list.
QString valueOf(QWidget *screen, const char *tile) {
  const auto tiles = shown<QWidget>(screen, QLatin1String(tile));
  if (tiles.isEmpty()) return {};
  return tiles.first()->findChild<QLabel *>(u"value"_s)->text();
}

void shoot(QWidget *w, const char *name) {
  // Without the variable no picture is taken and the tests check the same things.
  const QByteArray dir = qgetenv("VEL_SHOTS");
  if (dir.isEmpty()) return;
  // Lets pending layout and redraw events run, so that the picture shows the state just checked.
  QApplication::processEvents();
  w->grab().save(QString::fromUtf8(dir) + u'/' + QLatin1String(name) + u".png"_s);
}

// SetUp prepares four shifts and the sale points, and open() puts whatever rows holds at that
// moment into the scripted reply. A test that needs other shifts therefore changes rows before it
// calls open().
class ShiftsScreens : public ::testing::Test {
protected:
  void SetUp() override {
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime today9(now.date(), QTime(9, 0));
    // Newest first: one open today, two pending yesterday an hour apart, and one confirmed the day
    // before that. Tests pick rows by this order, such as index 3 for the confirmed one.
    rows = QJsonArray{shiftMap("s-open", 14, "open", today9, 120),
                      shiftMap("s-pend1", 13, "pending", today9.addDays(-1), 310.5,
                               {{"expected", QJsonObject{{"cash", 300.5}, {"svc:sadad", 10}}}}),
                      shiftMap("s-pend2", 12, "pending", today9.addDays(-1).addSecs(-3600), 80),
                      shiftMap("s-conf", 11, "confirmed", today9.addDays(-2), 200,
                               {{"diff", -7.5}, {"confirmed_by", "نورا القماطي"}})};
    rpc.reply(u"hotel_outlet_list"_s,
              QJsonObject{{"outlets", QJsonArray{QJsonObject{{"id", "o1"}, {"name", "المطعم"}}}}});
  }
  std::unique_ptr<HotelShiftsScreen> open(bool canAct) {
    rpc.reply(u"hotel_shift_track"_s, QJsonObject{{"can_act", canAct}, {"shifts", rows}});
    auto s = std::make_unique<HotelShiftsScreen>(u"p1"_s);
    s->resize(1180, 820);
    s->show();
    // The function returns a value, so it cannot use ASSERT; a load that never ends is recorded as
    // a failure and the screen is returned as it is.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s->loading(); }, 30000));
    return s;
  }
  static QStringList actions(QWidget *s) {
    QStringList out;
    for (QPushButton *b : shown<QPushButton>(s, u"rowAction"_s))
      out << b->text();
    return out;
  }

  // The screens and dialogs are locals of the test bodies, so they are destroyed before this
  // member and do not outlive the scripted replies.
  test::ScriptedRpc rpc;
  QJsonArray rows;
};

TEST_F(ShiftsScreens, TheFiguresStayOverEveryRowWhileTheTableFilters) {
  auto s = open(true);
  // The screen opens on the longest period, the one that starts in 2020, and with no outlet
  // chosen.
  EXPECT_EQ(rpc.last(u"hotel_shift_track"_s).value("p_from"), "2020-01-01");
  EXPECT_EQ(rpc.last(u"hotel_shift_track"_s).value("p_outlet"), QJsonValue());
  EXPECT_EQ(s->outlets().size(), 1);
  EXPECT_EQ(valueOf(s.get(), "kpiCount"), u"4"_s);
  // 120 + 310.5 + 80 + 200 is 710.5, or 710500 thousandths.
  EXPECT_EQ(valueOf(s.get(), "kpiSales"), oMoney(710500));
  EXPECT_EQ(valueOf(s.get(), "kpiPending"), u"2"_s);
  EXPECT_EQ(valueOf(s.get(), "kpiOpen"), u"1"_s);
  EXPECT_EQ(shown<QPushButton>(s.get(), u"status_pending"_s).first()->text(),
            u"بانتظار التأكيد (2)"_s);
  // One action a row in table order: the open shift can be closed, the two pending ones confirmed,
  // and the confirmed one only viewed.
  EXPECT_EQ(actions(s.get()), (QStringList{u"إغلاق"_s, u"تأكيد"_s, u"تأكيد"_s, u"عرض"_s}));
  // Four rows make three day bars, because the two pending shifts opened on the same day.
  EXPECT_EQ(shown<QWidget>(s.get(), u"dayBar"_s).size(), 3);
  shoot(s.get(), "shifts_screen");

  // Taken before the filter changes, to show below that a status sends no new request.
  const int loads = rpc.count(u"hotel_shift_track"_s);
  s->chooseStatus(u"confirmed"_s);
  EXPECT_EQ(rpc.count(u"hotel_shift_track"_s), loads); // a status only redraws
  EXPECT_EQ(shown<QWidget>(s.get(), u"shiftRow"_s).size(), 1);
  EXPECT_EQ(shown<QLabel>(s.get(), u"diff"_s).first()->text(), u"عجز "_s + oMoney(7500));
  // One row is left in the table, yet the tiles still count all four shifts and both pending ones.
  EXPECT_EQ(valueOf(s.get(), "kpiCount"), u"4"_s);
  EXPECT_EQ(valueOf(s.get(), "kpiPending"), u"2"_s);

  s->chooseStatus(u"all"_s);
  s->chooseOutlet(HotelShiftsService::kReceptionId);
  // Unlike a status, an outlet is a parameter of the request, so choosing one loads the shifts
  // again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !s->loading(); }, 30000));
  EXPECT_EQ(rpc.last(u"hotel_shift_track"_s).value("p_outlet"),
            "00000000-0000-0000-0000-000000000001");
  EXPECT_EQ(rpc.count(u"hotel_outlet_list"_s), 1); // the sale points are read once
}

// Stored in UTC, a shift's opening and closing read on the hotel's clock (UTC+2) with the
// device in UTC, and so does the day it is listed under: one opened at 09:20 at the hotel says
// 09:20, not 07:20, and one opened at 01:30 after the hotel's midnight belongs to that day.
TEST_F(ShiftsScreens, TimesAndDaysReadOnTheHotelsClock) {
  // With the device in UTC, a time shown without conversion would be two hours off and fail here.
  const test::TimeZone device("UTC");
  // These replace the fixture's rows before the screen opens. The second opens on the 15th in UTC
  // but at 01:30 on the 16th at the hotel.
  rows = QJsonArray{
      shiftMap("s-a", 2, "pending", QDateTime(QDate(2026, 12, 16), QTime(7, 20), Qt::UTC), 50),
      shiftMap("s-b", 1, "pending", QDateTime(QDate(2026, 12, 15), QTime(23, 30), Qt::UTC), 60)};
  auto s = open(true);
  QStringList texts;
  for (QLabel *l : shown<QLabel>(s.get(), QString()))
    texts << l->text();
  struct Case {
    const char *what;
    QString text;
  };
  // Each closing is eight hours after its opening: 07:20 UTC closes at 15:20 UTC, shown as 17:20,
  // and 23:30 closes at 07:30 UTC, shown as 09:30.
  for (const Case &c : {Case{"opened", u"09:20"_s}, Case{"closed", u"17:20"_s},
                        Case{"opened after midnight", u"01:30"_s}, Case{"closed", u"09:30"_s},
                        Case{"date", u"16/12/2026"_s}}) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(texts.contains(c.text)) << texts.join(u" | "_s).toStdString();
  }
  QStringList days;
  for (QLabel *l : shown<QLabel>(s.get(), u"dayTitle"_s))
    days << l->text();
  // One title for two rows: grouping by the UTC date would have made a second day, the 15th.
  EXPECT_EQ(days, QStringList{shiftrules::dayTitle(QDate(2026, 12, 16))});
  EXPECT_EQ(shiftrules::dateTime(QDateTime(QDate(2026, 12, 15), QTime(23, 30), Qt::UTC)),
            u"2026-12-16  01:30"_s);

  // A move's time, and the day the confirmation is received on at 23:30 UTC: the 17th there.
  BusinessClock::setNowForTests(
      [] { return QDateTime(QDate(2026, 12, 16), QTime(23, 30), Qt::UTC); });
  const auto realClock = qScopeGuard([] { BusinessClock::setNowForTests(nullptr); });
  const HShiftRow listed = HShiftRow::from(rows.at(0));
  // The listed row has no moves; they are in the full shift alone, so a move's time can appear
  // only if the dialog asks for the view.
  QJsonObject full = rows.at(0).toObject();
  full.insert("moves", QJsonArray{QJsonObject{{"at", "2026-12-16T07:25:00Z"},
                                              {"amount", 50},
                                              {"receipt", "REST-0001"},
                                              {"method", "cash"}}});
  rpc.reply(u"hotel_shift_view"_s, full);
  rpc.reply(u"hotel_my_name"_s, u"نورا"_s);
  QStringList moveTexts, confirmTexts;
  // Reads the dialog's texts once it is up, then closes it.
  const auto read = [&](const QString &dialog, QStringList &into, const char *close) {
    auto *poll = new QTimer(s.get());
    // The callback runs after this lambda has returned, so the timer, the dialog's name and the
    // way to close are captured by value. The list is the caller's own and outlives the dialog.
    QObject::connect(poll, &QTimer::timeout, s.get(), [&, poll, dialog, close] {
      for (QDialog *d : s->findChildren<QDialog *>(dialog)) {
        // A dialog may exist before it is shown; the next tick looks again.
        if (!d->isVisible()) continue;
        // The timer is stopped before the dialog closes so that it cannot fire again meanwhile,
        // and it is deleted later because this code runs inside its own signal.
        poll->deleteLater();
        poll->stop();
        for (QLabel *l : d->findChildren<QLabel *>())
          into << l->text();
        // The confirmation is left by rejecting it, so nothing is sent; the moves dialog is closed
        // through its button.
        if (QString(close) == "reject"_L1)
          d->reject();
        else
          d->findChild<QPushButton *>(QLatin1String(close))->click();
        return;
      }
    });
    poll->start(10);
  };
  read(u"shiftMovesDialog"_s, moveTexts, "close");
  test::await(shiftdlg::moves(s.get(), listed));
  // The move was made at 07:25 UTC.
  EXPECT_TRUE(moveTexts.contains(u"09:25"_s)) << moveTexts.join(u" | "_s).toStdString();
  read(u"shiftConfirmDialog"_s, confirmTexts, "reject");
  test::await(shiftdlg::confirm(s.get(), u"p1"_s, listed));
  EXPECT_TRUE(confirmTexts.contains(u"2026-12-17"_s)) << confirmTexts.join(u" | "_s).toStdString();
}

// The periods count from the hotel's date (UTC+2), the one the rows are listed under, not the
// device's (UTC-10 here): at 22:30 UTC on the 4th it is the 5th at the hotel.
TEST_F(ShiftsScreens, ThePeriodsStartFromTheHotelsDate) {
  // In this notation a positive number lies west of UTC, so the device is ten hours behind and its
  // own clock reads 12:30 on the 4th while the hotel is at 00:30 on the 5th.
  const test::TimeZone device("XST10");
  BusinessClock::setNowForTests(
      [] { return QDateTime(QDate(2026, 3, 4), QTime(22, 30), Qt::UTC); });
  // Puts the real clock back even when the ASSERT in the loop leaves the test early; otherwise the
  // fixed time would reach the tests after it.
  const auto realClock = qScopeGuard([] { BusinessClock::setNowForTests(nullptr); });
  auto s = open(true);
  struct Case {
    int period;
    const char *from, *to;
  };
  // Counted from the 5th, yesterday is the 4th, and the seven days run from 27 February to 5
  // March, across the end of the month.
  for (const Case &c : {Case{0, "2026-03-05", "2026-03-05"}, Case{1, "2026-03-04", "2026-03-04"},
                        Case{2, "2026-02-27", "2026-03-05"}, Case{3, "2026-03-01", "2026-03-05"}}) {
    SCOPED_TRACE(c.period);
    s->choosePeriod(c.period);
    // Stops if the load does not finish, since the checks below read the request that belongs to
    // this period.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->loading(); }, 30000));
    const QJsonObject asked = rpc.last(u"hotel_shift_track"_s);
    EXPECT_EQ(asked.value("p_from"), c.from);
    EXPECT_EQ(asked.value("p_to"), c.to);
  }
}

TEST_F(ShiftsScreens, WithoutTheRightEveryRowOnlyViews) {
  // A fifth row with a status the screen does not know, the oldest, so it comes last in the table.
  // It is added before open() copies the rows into the reply.
  rows.append(shiftMap("s-odd", 10, "archived", QDateTime::currentDateTime().addDays(-3), 5));
  auto s = open(false);
  // Without the right, the open and pending rows offer the view as well, in place of closing and
  // confirming.
  EXPECT_EQ(actions(s.get()), QStringList(5, u"عرض"_s));
  QStringList tags;
  for (QLabel *t : shown<QLabel>(s.get(), u"tag"_s))
    tags << t->text();
  // The unknown status takes the same tag as a confirmed shift.
  EXPECT_EQ(tags.last(), u"مؤكَّدة"_s);
  // Refused only after a first load has succeeded, so there are rows to keep; choosing a period
  // then forces the load that fails.
  rpc.refuse(u"hotel_shift_track"_s, u""_s, u"OFFLINE"_s);
  s->choosePeriod(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !s->loading(); }, 30000));
  ASSERT_TRUE(s->error());
  // The refusal carries an empty message, so this text comes from the application, chosen for the
  // OFFLINE code.
  EXPECT_EQ(shown<QLabel>(s.get(), u"errorText"_s).first()->text(),
            u"نقاط الخدمة تحتاج اتصالًا بالإنترنت ليبقى الحساب صحيحًا بين الأجهزة."_s);
  EXPECT_EQ(shown<QWidget>(s.get(), u"shiftRow"_s).size(), 5); // the last rows stay
}

TEST_F(ShiftsScreens, TheConfirmationFollowsTheTypingAndSendsWhatWasRead) {
  // The expected amounts add up to 1500 + 12.345 - 5 = 1507.345. The confirmation compares against
  // this sum and not against the shift's total of 1512.345.
  const HShiftRow row = HShiftRow::from(
      shiftMap("s-pend1", 13, "pending", QDateTime::currentDateTime().addDays(-1), 1512.345,
               {{"expected", QJsonObject{{"cash", 1500}, {"svc:sadad", 12.345}, {"svc:x", -5}}}}));
  // The receiver's name is given empty, for which the dialog shows "أنت".
  ShiftConfirmDialog dlg(row, u""_s, QDate(2026, 3, 10));
  dlg.show();
  EXPECT_EQ(dlg.field(u"cash"_s)->text(), u"1500.0"_s);
  EXPECT_EQ(dlg.field(u"svc:sadad"_s)->text(), u"12.345"_s);
  EXPECT_EQ(dlg.field(u"svc:x"_s)->text(), u"-5.0"_s);
  // A field left at its starting text reads back to exactly the expected amount, the negative one
  // included, so no difference shows before anything is typed.
  for (const char *key : {"cash", "svc:sadad", "svc:x"})
    EXPECT_EQ(dlg.netOf(QLatin1String(key))->text(), u"—"_s);
  EXPECT_EQ(dlg.totalNet()->text(), u"لا فرق"_s);
  EXPECT_EQ(dlg.resultBox()->text(), u"المستلم يطابق المتوقع ("_s + oMoney(1507345) + u")"_s);
  EXPECT_EQ(dlg.findChild<QLabel *>(u"receiverName"_s)->text(), u"أنت"_s);
  shoot(&dlg, "shift_confirm");

  // An emptied field counts as zero received: 0 - 1500 is a shortage of 1500, in the row and in
  // the total alike, as the other two fields still match.
  dlg.field(u"cash"_s)->clear();
  EXPECT_EQ(dlg.netOf(u"cash"_s)->text(), u"-"_s + oMoney(1500000));
  EXPECT_EQ(dlg.totalNet()->text(), u"-"_s + oMoney(1500000));
  EXPECT_EQ(dlg.resultBox()->text(), u"عجز "_s + oMoney(1500000) + u" عن المتوقع"_s);
  // 5 was to be paid out and nothing was, which leaves 0 - (-5) = 5 over.
  dlg.field(u"svc:x"_s)->setText(u"0"_s);
  EXPECT_EQ(dlg.netOf(u"svc:x"_s)->text(), u"+"_s + oMoney(5000));

  // The reply is ready before the bad amount is tried, so the count of zero below shows that the
  // dialog itself held the request back.
  rpc.reply(u"hotel_shift_confirm"_s, QJsonObject{{"id", "s-pend1"}, {"status", "confirmed"}});
  dlg.field(u"svc:sadad"_s)->setText(u"12,3x"_s);
  test::await(dlg.submit());
  // The message names the field by its label, not by its key.
  EXPECT_EQ(dlg.error()->text(), u"مبلغ غير صالح في «سداد»"_s);
  EXPECT_EQ(rpc.count(u"hotel_shift_confirm"_s), 0);

  // The same dialog is corrected and submitted again: a rejected amount must not leave it stuck.
  // Cash is now 20 below the expected 1500, and a shortage does not prevent the confirmation.
  dlg.field(u"cash"_s)->setText(u"1480"_s);
  dlg.field(u"svc:sadad"_s)->setText(u"12.345"_s);
  dlg.field(u"svc:x"_s)->setText(u"-5.0"_s);
  dlg.noteField()->setPlainText(u"نقص عشرين"_s);
  test::await(dlg.submit());
  // The parameters read below exist only if a request was sent.
  ASSERT_EQ(rpc.count(u"hotel_shift_confirm"_s), 1);
  const QJsonObject sent = rpc.last(u"hotel_shift_confirm"_s);
  EXPECT_EQ(sent.value("p_note"), u"نقص عشرين"_s);
  const QJsonObject recv = sent.value("p_recv").toObject();
  EXPECT_DOUBLE_EQ(recv.value("cash").toDouble(), 1480);
  EXPECT_DOUBLE_EQ(recv.value("svc:sadad").toDouble(), 12.345);
  EXPECT_DOUBLE_EQ(recv.value("svc:x").toDouble(), -5);
  // A successful submit closes the dialog as accepted. The qualified name reads QDialog's own code
  // even if the dialog's class declares a result of its own.
  EXPECT_EQ(dlg.QDialog::result(), QDialog::Accepted);
}

TEST_F(ShiftsScreens, TheViewAndTheMovesShowTheFullShift) {
  auto s = open(true);
  // This reply serves both dialogs below. It adds the expected and received amounts and the moves,
  // which the listed row lacks.
  rpc.reply(u"hotel_shift_view"_s,
            shiftMap("s-conf", 11, "confirmed", QDateTime::currentDateTime().addDays(-2), 200,
                     {{"diff", -7.5},
                      {"confirmed_by", "نورا القماطي"},
                      {"expected", QJsonObject{{"cash", 200}}},
                      {"recv", QJsonObject{{"cash", 192.5}}},
                      {"moves", QJsonArray{QJsonObject{{"at", "2026-03-08T09:10:00Z"},
                                                       {"amount", 50},
                                                       {"receipt", "REST-0001"},
                                                       {"method", "cash"}},
                                           QJsonObject{{"amount", 20},
                                                       {"receipt", "REST-0002"},
                                                       {"status", "void"},
                                                       {"outside", true},
                                                       {"method", "svc"}}}}}));
  // Index 3 is the confirmed shift, the last one SetUp adds.
  const HShiftRow listed = HShiftRow::from(rows.at(3));
  // Queued before the await, because the dialog holds the test there until its close button is
  // clicked; the checks run while it is open.
  QTimer::singleShot(50, s.get(), [&] {
    for (QDialog *d : s->findChildren<QDialog *>(u"shiftViewDialog"_s)) {
      QStringList lines;
      for (QWidget *kv : d->findChildren<QWidget *>(u"kv"_s))
        lines << kv->findChild<QLabel *>(u"value"_s)->text();
      EXPECT_TRUE(lines.contains(u"عجز "_s + oMoney(7500)));
      // 200 expected and 192.5 received, which agrees with the difference of -7.5 above. Neither
      // amount is in the listed row, so the line proves the full shift was read.
      EXPECT_TRUE(
          lines.contains(u"المتوقع "_s + oMoney(200000) + u" · المستلم "_s + oMoney(192500)));
      shoot(d, "shift_view");
      d->findChild<QPushButton *>(u"close"_s)->click();
    }
  });
  test::await(shiftdlg::show(s.get(), listed));
  QTimer::singleShot(50, s.get(), [&] {
    for (QDialog *d : s->findChildren<QDialog *>(u"shiftMovesDialog"_s)) {
      const auto texts = d->findChildren<QLabel *>(u"moveText"_s);
      EXPECT_EQ(texts.size(), 2);
      // A plain condition and not an ASSERT: returning early from here would skip the click on
      // close, and the await below would not end.
      if (texts.size() == 2) {
        EXPECT_EQ(texts[0]->text(), u"REST-0001 · نقدًا"_s);
        // The outside flag decides the wording although the method is a service, and a void move
        // is marked as cancelled and struck through instead of being left out.
        EXPECT_EQ(texts[1]->text(), u"REST-0002 · ضيف خارجي (ملغى)"_s);
        EXPECT_TRUE(texts[1]->font().strikeOut());
      }
      shoot(d, "shift_moves");
      d->findChild<QPushButton *>(u"close"_s)->click();
    }
  });
  test::await(shiftdlg::moves(s.get(), listed));
  // One request for each dialog: the moves dialog reads the shift again and does not reuse what
  // the view got.
  EXPECT_EQ(rpc.count(u"hotel_shift_view"_s), 2);
}

TEST_F(ShiftsScreens, TheBarShowsOnlyAfterItsFirstReadAndAsksBeforeClosing) {
  // A failed first read keeps it out of sight for good.
  rpc.refuse(u"hotel_reception_shift_current"_s, u""_s, u"OFFLINE"_s);
  {
    QWidget home;
    auto *bar = new ReceptionShiftBar(u"p1"_s, &home);
    home.show();
    // loaded() turns true when the first read has ended, even if it failed; failed() tells the two
    // apart.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->loaded(); }, 30000));
    EXPECT_TRUE(bar->failed());
    EXPECT_FALSE(bar->isVisible());
  }

  // Holds the answer back until it is opened, so the bar can be looked at while its first read is
  // still running.
  test::Gate answer;
  rpc.answerLater(u"hotel_reception_shift_current"_s, [&](QJsonObject) -> QCoro::Task<QJsonValue> {
    co_await qCoro(&answer, &test::Gate::opened);
    // No shift is open, which is a successful read: the bar appears and offers to open one.
    co_return QJsonValue();
  });
  QWidget home;
  auto *bar = new ReceptionShiftBar(u"p1"_s, &home);
  (new QVBoxLayout(&home))->addWidget(bar);
  home.resize(900, 90);
  home.show();
  QApplication::processEvents();
  EXPECT_FALSE(bar->isVisible()); // still reading
  answer.open();
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->loaded(); }, 30000));
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(shown<QLabel>(bar, u"title"_s).first()->text(), u"وردية الاستقبال مغلقة"_s);
  shoot(&home, "bar_closed");

  // Opened at 06:05 UTC: 08:05 on the hotel's clock.
  rpc.reply(u"hotel_reception_shift_open"_s,
            shiftMap("r1", 12, "open", QDateTime(QDate::currentDate(), QTime(6, 5), Qt::UTC), 0));
  shown<QPushButton>(bar, u"openShift"_s).first()->click();
  // Both are awaited, since the checks below need the new shift shown and the click's work
  // finished.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->current().has_value() && !bar->busy(); }, 30000));
  EXPECT_EQ(shown<QLabel>(bar, u"title"_s).first()->text(), u"وردية الاستقبال #12 مفتوحة"_s);
  EXPECT_EQ(shown<QLabel>(bar, u"sub"_s).first()->text(),
            u"منذ 08:05 · دفعات النزلاء تُسجَّل على ورديتك"_s);
  shoot(&home, "bar_open");

  // "تراجع" sends nothing.
  rpc.reply(u"hotel_reception_shift_close"_s, shiftMap("r1", 12, "pending", QDateTime(), 0));
  // Clicks the button with this text in whatever dialog the bar has open. It must be called before
  // close() is awaited, as that waits for the answer to its question.
  auto press = [bar](const QString &text) {
    QTimer::singleShot(30, bar, [bar, text] {
      for (QDialog *d : bar->findChildren<QDialog *>())
        for (QPushButton *b : d->findChildren<QPushButton *>())
          if (b->text() == text) b->click();
    });
  };
  press(u"تراجع"_s);
  test::await(bar->close());
  EXPECT_EQ(rpc.count(u"hotel_reception_shift_close"_s), 0);
  // The shift is still open on the bar, as nothing was sent.
  EXPECT_TRUE(bar->current());
  press(u"إغلاق الوردية"_s);
  test::await(bar->close());
  EXPECT_EQ(rpc.count(u"hotel_reception_shift_close"_s), 1);
  // The reply holds the shift, now pending, but one that is no longer open is not the current one,
  // so the bar returns to its closed state.
  EXPECT_FALSE(bar->current());
  EXPECT_EQ(shown<QLabel>(bar, u"title"_s).first()->text(), u"وردية الاستقبال مغلقة"_s);
}

// A read again keeps the strip and its button as they are until its answer,
// then changes them in place; a failed read leaves the last state, and an
// older read that answers last is dropped.
TEST_F(ShiftsScreens, TheBarKeepsItsLastStateUntilTheNewAnswer) {
  const QDateTime opened(QDate::currentDate(), QTime(8, 5));
  rpc.reply(u"hotel_reception_shift_current"_s, shiftMap("r1", 12, "open", opened, 0));
  QWidget home;
  auto *bar = new ReceptionShiftBar(u"p1"_s, &home);
  (new QVBoxLayout(&home))->addWidget(bar);
  home.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->loaded(); }, 30000));
  // The pointer is kept to compare later: finding the same button shows that the strip was changed
  // in place and not rebuilt.
  QPushButton *close = shown<QPushButton>(bar, u"closeShift"_s).first();

  // The same refusal that hides the bar on its first read changes nothing once a read has
  // succeeded.
  rpc.refuse(u"hotel_reception_shift_current"_s, u""_s, u"OFFLINE"_s);
  test::await(bar->reload());
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(shown<QPushButton>(bar, u"closeShift"_s), QList<QPushButton *>{close});

  test::Gate older;
  int reads = 0;
  // The first read waits at the gate while the second is answered at once, so the answers arrive
  // in the opposite order to the requests.
  rpc.answerLater(u"hotel_reception_shift_current"_s,
                  [&](QJsonObject) -> QCoro::Task<QJsonValue> {
                    if (++reads == 1) {
                      co_await qCoro(&older, &test::Gate::opened);
                      co_return QJsonValue(); // what the shift was before
                    }
                    co_return QJsonValue(shiftMap("r2", 13, "open", opened, 0));
                  });
  // Started but not awaited: it is left waiting at the gate, and the title below must still be
  // that of shift 12.
  QCoro::Task<void> first = bar->reload();
  EXPECT_EQ(shown<QLabel>(bar, u"title"_s).first()->text(), u"وردية الاستقبال #12 مفتوحة"_s);
  test::await(bar->reload());
  // Released only after the newer read has put shift 13 on the bar. If the late null were applied,
  // the strip would say the shift is closed.
  older.open();
  // Waiting for the old read to end makes sure its answer has arrived before the title is checked;
  // without it the test could pass too early. The task is moved because it cannot be copied.
  test::await(std::move(first));
  EXPECT_EQ(shown<QLabel>(bar, u"title"_s).first()->text(), u"وردية الاستقبال #13 مفتوحة"_s);
  // Still the first button, after a failed read, two overlapping ones and a change of shift.
  EXPECT_EQ(shown<QPushButton>(bar, u"closeShift"_s), QList<QPushButton *>{close});
}

} // namespace
