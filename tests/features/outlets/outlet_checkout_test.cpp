#include "features/outlets/outlet_rules.h"
#include "features/outlets/screens/outlet_day_view.h"
#include "features/outlets/screens/outlet_pos_view.h"
#include "features/outlets/screens/outlet_shift_dialogs.h"

#include "core/ui/hs_snack_bar.h"
#include "features/hotel_common/business_clock.h"
#include "features/stays/hs_controller.h"
#include "platform/backend/backend_error.h"
#include "platform/system/preferences.h"
#include "support/profile_numbers.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "support/text_recorder.h"
#include "support/time_zone.h"
#include "test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimeZone>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"h-checkout-test"_s;

QJsonObject item(const char *id, double price) {
  return {{"id", id}, {"category", "قهوة"}, {"name", QString::fromLatin1(id)}, {"price", price}, {"active", true}};
}

QJsonObject soldReply(const char *no, double total) {
  return {{"id", QString::fromLatin1(no)}, {"receipt_no", QString::fromLatin1(no)},
          {"outlet_id", "o1"}, {"outlet", "المقهى"}, {"kind", "items"}, {"pay", "cash"},
          {"status", "paid"}, {"total", total}, {"lines", QJsonArray{}}};
}

// Waits on the event loop until the condition holds.
QCoro::Task<void> until(std::function<bool()> ready) {
  while (!ready()) {
    QTimer t;
    t.setSingleShot(true);
    t.start(5);
    co_await qCoro(t).waitForTimeout();
  }
}

// The dialog with that title once it shows, or null.
QDialog *askingDialog(const QString &title) {
  QDialog *ask = nullptr;
  const bool shown = QTest::qWaitFor([&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->windowTitle() == title) ask = d;
    return ask != nullptr;
  }, 30000);
  return shown ? ask : nullptr;
}

QString toastText(QWidget *w) {
  HsSnackBar *bar = hs::currentSnackBar(w);
  return bar ? bar->text() : QString();
}

class CheckoutTest : public testing::Test {
protected:
  test::ScriptedRpc rpc;

  void SetUp() override {
    Preferences::setValue(u"outlet_autoprint"_s, false);
    rpc.reply(u"hotel_outlet_items"_s, QJsonArray{item("tea", 4), item("cake", 6)});
    rpc.reply(u"hotel_outlet_shift_current"_s,
              QJsonObject{{"id", "sh1"}, {"opened_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
    rpc.reply(u"hotel_my_open_custody"_s, QJsonArray{});
  }
  void TearDown() override {
    for (const char *o : {"o1", "o2"})
      Preferences::remove(u"outlet_drafts_v1_"_s + kPid + u"_"_s + QString::fromLatin1(o) + u"_owner"_s);
    Preferences::remove(u"outlet_autoprint"_s);
  }

  std::unique_ptr<OutletPosView> view(const char *id = "o1", const char *level = "sell") {
    const HOutlet o = HOutlet::from(QJsonObject{{"id", id}, {"kind", "items"}, {"level", level}});
    auto v = std::make_unique<OutletPosView>(o, kPid, QSet<QString>{}, [] {});
    v->resize(1000, 800);
    v->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !v->loading() && v->shiftLoaded(); }, 30000));
    return v;
  }
  static QString stored(const char *outlet = "o1") {
    return Preferences::value(u"outlet_drafts_v1_"_s + kPid + u"_"_s + QString::fromLatin1(outlet) +
                              u"_owner"_s)
        .toString();
  }
  // The sale is recorded as `no` once `release` is set.
  void holdSale(const bool &release, const char *no, double total) {
    rpc.answerLater(u"hotel_outlet_sale"_s, [&release, no, total](QJsonObject) -> QCoro::Task<QJsonValue> {
      const std::function<bool()> released = [&release] { return release; };
      co_await until(released);
      co_return soldReply(no, total);
    });
  }
  // Ends the saved-sale dialog that a sale without automatic printing opens.
  static void closeSavedDialog() {
    ASSERT_TRUE(QTest::qWaitFor([] {
      for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"savedDialog"_s && w->isVisible()) {
          static_cast<QDialog *>(w)->reject();
          return true;
        }
      return false;
    }, 30000));
  }
};

// Stored invoices come back clamped; removal, numbering and the write on close.
TEST_F(CheckoutTest, RestoreRemoveClampAndFlushOnClose) {
  Preferences::setValue(
      u"outlet_drafts_v1_"_s + kPid + u"_o1_owner"_s,
      u"{\"cur\":7,\"drafts\":[{\"n\":3,\"cart\":{\"tea\":2.7,\"gone\":1},\"mode\":\"svc\"},"
      "{\"n\":8,\"cart\":{\"cake\":1},\"mode\":\"card\",\"table\":\"T4\"}]}"_s);
  {
    auto v = view();
    ASSERT_TRUE(v->restored());
    ASSERT_EQ(v->drafts().all().size(), 2);
    EXPECT_EQ(v->drafts().current(), 1); // 7 clamped to the last
    EXPECT_EQ(v->drafts().next(), 9);    // no "next": the highest number plus one
    EXPECT_EQ(v->mode(), u"cash"_s);     // an unknown mode reads as cash
    EXPECT_EQ(v->field(u"tableField"_s)->text(), u"T4"_s);
    v->switchDraft(0);
    EXPECT_EQ(v->cart().qty(u"tea"_s), 2);  // 2.7 read as 2
    EXPECT_EQ(v->cart().qty(u"gone"_s), 0); // an item no longer sold is dropped
    // A new invoice, then removing it: the one before it becomes current.
    v->newDraft();
    EXPECT_EQ(v->drafts().cur().n, 9);
    v->incKey(u"cake"_s);
    // Closing inside the quiet period still writes everything.
    EXPECT_TRUE(v->autosaveTimer()->isActive());
  }
  const QJsonObject o = QJsonDocument::fromJson(stored().toUtf8()).object();
  EXPECT_EQ(o.value("cur"_L1).toInt(), 2);
  EXPECT_EQ(o.value("next"_L1).toInt(), 10);
  ASSERT_EQ(o.value("drafts"_L1).toArray().size(), 3);
  EXPECT_EQ(o.value("drafts"_L1).toArray().at(2).toObject().value("cart"_L1).toArray(),
            (QJsonArray{QJsonArray{"cake", 1}}));

  // Another outlet's invoices are its own.
  auto other = view("o2");
  EXPECT_EQ(other->drafts().all().size(), 1);
  EXPECT_TRUE(other->cart().isEmpty());
}

// A burst of taps writes once, a quiet period after the last one.
TEST_F(CheckoutTest, AutosaveWaitsForTheQuietPeriod) {
  auto v = view();
  QTimer *timer = v->autosaveTimer();
  EXPECT_EQ(timer->interval(), 500);
  EXPECT_FALSE(timer->isActive());
  EXPECT_TRUE(timer->isSingleShot());
  QSignalSpy saves(timer, &QTimer::timeout);
  for (int i = 0; i < 20; ++i) {
    v->incKey(u"tea"_s);
    EXPECT_TRUE(timer->isActive()); // each tap starts the wait again
  }
  EXPECT_TRUE(stored().isEmpty()); // nothing before the wait ends
  ASSERT_TRUE(saves.wait(60'000));
  EXPECT_EQ(saves.count(), 1);
  EXPECT_FALSE(timer->isActive());
  EXPECT_TRUE(stored().contains(u"[\"tea\",20]"_s));
  // Tapping the current invoice's tile changes and saves nothing.
  v->switchDraft(0);
  EXPECT_FALSE(timer->isActive());
}

// Deleting the only invoice inside the quiet period after a pay-mode change:
// the fresh invoice keeps the mode just chosen.
TEST_F(CheckoutTest, DeleteRightAfterAModeChangeKeepsThatMode) {
  auto v = view();
  v->incKey(u"tea"_s);
  v->setMode(u"svc"_s);
  v->autosaveTimer()->stop(); // nothing stored since the change
  auto deleting = v->askDelete();
  QDialog *ask = askingDialog(u"حذف الفاتورة 1"_s);
  ASSERT_NE(ask, nullptr);
  ask->accept();
  test::await(std::move(deleting));
  EXPECT_TRUE(v->cart().isEmpty());
  EXPECT_EQ(v->drafts().cur().n, 1);
  EXPECT_EQ(v->mode(), u"svc"_s);
}

// What each pay mode refuses, and what a sale of it carries.
TEST_F(CheckoutTest, ChecksAndParametersPerMode) {
  rpc.reply(u"hotel_outlet_inhouse"_s, QJsonArray{QJsonObject{{"stay_id", "st1"}, {"room", "101"}, {"guest", "علي"}}});
  rpc.reply(u"hotel_outlet_sale"_s, soldReply("CAF-0001", 8));
  struct Case {
    const char *what;
    QString mode;
    std::function<void(OutletPosView &)> fill;
    QString refusal; // empty: sent
    QJsonObject sent;
  };
  const QList<Case> cases{
      {"cash with change", u"cash"_s, [](OutletPosView &v) { v.field(u"recvField"_s)->setText(u"12.5"_s); }, {},
       {{"p_pay", "cash"}, {"p_received", 12.5}, {"p_outside", false}, {"p_svc", QJsonValue()}, {"p_guest", QJsonValue()}}},
      {"cash in Arabic digits", u"cash"_s, [](OutletPosView &v) { v.field(u"recvField"_s)->setText(u"٨٫٠"_s); }, {},
       {{"p_received", 8.0}}},
      {"cash blank", u"cash"_s, [](OutletPosView &v) { v.field(u"recvField"_s)->setText(u"  "_s); }, {},
       {{"p_received", QJsonValue()}}},
      {"cash too little", u"cash"_s, [](OutletPosView &v) { v.field(u"recvField"_s)->setText(u"7"_s); },
       u"المبلغ المستلم أقل من الإجمالي"_s, {}},
      {"cash unreadable", u"cash"_s, [](OutletPosView &v) { v.field(u"recvField"_s)->setText(u"12.3456"_s); },
       u"المبلغ المستلم غير صالح"_s, {}},
      {"svc without service", u"svc"_s, [](OutletPosView &) {}, u"اختر الخدمة المستخدمة في الدفع أولًا"_s, {}},
      {"svc", u"svc"_s, [](OutletPosView &v) { v.chooseSvc(u"sadad"_s); }, {},
       {{"p_pay", "svc"}, {"p_svc", "sadad"}, {"p_ref", ""}, {"p_received", QJsonValue()}}},
      {"room without stay", u"room"_s, [](OutletPosView &) {}, u"اختر النزيل المقيم"_s, {}},
      {"room", u"room"_s, [](OutletPosView &v) { v.chooseStay(u"st1"_s); }, {},
       {{"p_pay", "room"}, {"p_stay", "st1"}, {"p_received", QJsonValue()}}},
      {"outside", u"outside"_s, [](OutletPosView &) {}, {},
       {{"p_pay", "cash"}, {"p_outside", true}, {"p_guest", ""}, {"p_stay", QJsonValue()}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Preferences::remove(u"outlet_drafts_v1_"_s + kPid + u"_o1_owner"_s);
    auto v = view();
    v->incKey(u"tea"_s);
    v->incKey(u"tea"_s); // total 8
    v->setMode(c.mode);
    if (c.mode == u"room"_s) {
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return v->findChild<QComboBox *>(u"stayChoice"_s); }, 30000));
    }
    c.fill(*v);
    const int before = rpc.count(u"hotel_outlet_sale"_s);
    test::await(v->confirm());
    if (!c.refusal.isEmpty()) {
      EXPECT_EQ(rpc.count(u"hotel_outlet_sale"_s), before);
      EXPECT_EQ(toastText(v.get()), c.refusal);
      EXPECT_EQ(v->cart().qty(u"tea"_s), 2);
      continue;
    }
    ASSERT_EQ(rpc.count(u"hotel_outlet_sale"_s), before + 1);
    const QJsonObject p = rpc.last(u"hotel_outlet_sale"_s);
    EXPECT_EQ(p.value("p_items"_L1).toArray(), (QJsonArray{QJsonObject{{"id", "tea"}, {"qty", 2}}}));
    for (auto it = c.sent.begin(); it != c.sent.end(); ++it)
      EXPECT_EQ(p.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_TRUE(v->cart().isEmpty());
    closeSavedDialog();
  }
}

// The invoice sold is the one confirmed: while the sale is saved, invoices and the cart
// stay as they are, and the reply removes that invoice.
TEST_F(CheckoutTest, TheSoldInvoiceIsTheOneConfirmed) {
  auto v = view();
  v->incKey(u"tea"_s);
  v->newDraft(); // invoice 2, current
  v->incKey(u"cake"_s);
  bool release = false;
  holdSale(release, "CAF-0002", 6);
  auto sale = v->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return v->busy(); }, 30000));
  v->switchDraft(0);
  v->newDraft();
  v->incKey(u"tea"_s);
  EXPECT_EQ(v->drafts().all().size(), 2);
  EXPECT_EQ(v->drafts().cur().n, 2);
  EXPECT_EQ(v->cart().qty(u"cake"_s), 1);
  release = true;
  test::await(std::move(sale));
  ASSERT_EQ(v->drafts().all().size(), 1);
  EXPECT_EQ(v->drafts().cur().n, 1);
  EXPECT_EQ(v->cart().qty(u"tea"_s), 1);
  closeSavedDialog();
}

// A sale whose reply lands after a newer view took the invoices over (the page built again
// meanwhile) leaves that view's invoices too: it is not offered for sale a second time.
TEST_F(CheckoutTest, ASaleLandingAfterAHandOverLeavesTheNewView) {
  auto v = view();
  v->incKey(u"tea"_s);
  v->newDraft();
  v->incKey(u"cake"_s);
  bool release = false;
  holdSale(release, "CAF-0002", 6);
  auto sale = v->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return v->busy(); }, 30000));
  auto fresh = view();
  ASSERT_EQ(fresh->drafts().all().size(), 2);
  release = true;
  test::await(std::move(sale));
  ASSERT_EQ(fresh->drafts().all().size(), 1);
  EXPECT_EQ(fresh->cart().qty(u"tea"_s), 1);
  closeSavedDialog();
  v.reset();
  fresh.reset();
  EXPECT_EQ(view()->drafts().all().size(), 1);
}

// A sale whose reply was lost keeps its invoice marked; confirming it again asks first.
TEST_F(CheckoutTest, LostReplyWarnsBeforeSendingAgain) {
  auto v = view();
  v->incKey(u"tea"_s);
  rpc.answer(u"hotel_outlet_sale"_s, [](const QJsonObject &) -> QJsonValue {
    throw BackendNetworkError(u"The backend did not answer in time"_s, true);
  });
  test::await(v->confirm());
  EXPECT_TRUE(v->drafts().cur().unsure);
  EXPECT_EQ(v->cart().qty(u"tea"_s), 1);
  EXPECT_NE(v->findChild<QWidget *>(u"unsureNote"_s), nullptr);
  // Asked again: declining sends nothing.
  const int sent = rpc.count(u"hotel_outlet_sale"_s);
  auto again = v->confirm();
  QDialog *ask = askingDialog(u"لم يُعرف إن سُجّلت الفاتورة"_s);
  ASSERT_NE(ask, nullptr);
  ask->reject();
  test::await(std::move(again));
  EXPECT_EQ(rpc.count(u"hotel_outlet_sale"_s), sent);
  // An offline refusal was never sent: no mark.
  v->newDraft();
  v->incKey(u"cake"_s);
  rpc.refuse(u"hotel_outlet_sale"_s, u"هذه العملية تحتاج اتصالًا بالإنترنت."_s, u"OFFLINE"_s);
  test::await(v->confirm());
  EXPECT_FALSE(v->drafts().cur().unsure);
}

// The program's half of the kill scenario: takes an order of two teas, then
// sells it; "replied" stops when the reply has landed, "unanswered" while the
// call waits for its reply, each saying so on its output, until it is killed.
// Runs only when started by the test below.
TEST_F(CheckoutTest, ChildSellsUntilKilled) {
  const QByteArray stage = qgetenv("VEL_OUTLET_CHILD");
  if (stage.isEmpty()) GTEST_SKIP() << "started by CheckoutTest.AKilledSaleIsNeverOfferedUnmarked";
  const auto say = [](const QString &line) {
    std::fputs(("@@" + line + u"\n"_s).toUtf8().constData(), stdout);
    std::fflush(stdout);
  };
  say(u"prefs "_s + QSettings(QSettings::IniFormat, QSettings::UserScope, u"ZentavoVEL"_s, u"velmora"_s).fileName());
  const auto stop = [] {
    for (;;)
      ::pause();
  };
  if (stage == "unanswered") {
    rpc.answer(u"hotel_outlet_sale"_s, [&](const QJsonObject &) -> QJsonValue {
      say(u"waiting"_s);
      stop();
      return {};
    });
  } else {
    rpc.reply(u"hotel_outlet_sale"_s, soldReply("CAF-0001", 8));
  }
  auto v = view();
  v->incKey(u"tea"_s);
  v->incKey(u"tea"_s);
  v->flush(); // the order as the autosave keeps it
  test::await(v->confirm());
  say(u"replied"_s);
  stop();
}

// A program killed after a sale was sent never offers it again as an unsold
// invoice: recorded, it is gone; without a reply, it comes back marked.
TEST_F(CheckoutTest, AKilledSaleIsNeverOfferedUnmarked) {
  for (const char *stage : {"replied", "unanswered"}) {
    SCOPED_TRACE(stage);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"VEL_OUTLET_CHILD"_s, QString::fromLatin1(stage));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=CheckoutTest.ChildSellsUntilKilled"_s});
    ASSERT_TRUE(child.waitForStarted());
    QString prefs;
    bool reached = false;
    while (!reached && child.state() == QProcess::Running) {
      if (!child.canReadLine() && !child.waitForReadyRead(-1)) break;
      while (child.canReadLine()) {
        const QString line = QString::fromUtf8(child.readLine()).trimmed();
        if (line.startsWith(u"@@prefs "_s)) prefs = line.mid(8);
        if (line == u"@@replied"_s || line == u"@@waiting"_s) reached = true;
      }
    }
    ASSERT_TRUE(reached);
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(-1);

    // The program starts again with what the killed one stored.
    const QString key = u"outlet_drafts_v1_"_s + kPid + u"_o1_owner"_s;
    Preferences::setValue(key, QSettings(prefs, QSettings::IniFormat).value(key));
    auto v = view();
    const bool recorded = QByteArray(stage) == "replied";
    for (const OutletDraft &d : v->drafts().all())
      if (!d.cart.isEmpty()) {
        EXPECT_TRUE(d.unsure && !recorded) << "invoice " << d.n;
      }
    EXPECT_EQ(v->cart().qty(u"tea"_s), recorded ? 0 : 2);
    EXPECT_EQ(v->drafts().cur().unsure, !recorded);
    v.reset();
    Preferences::remove(key);
  }
}

// The shift's texts without the marks that keep a date left to right.
QString plainText(const QLabel *label) {
  QString t = label ? label->text() : QString();
  t.remove(QChar(0x2066));
  t.remove(QChar(0x2069));
  return t;
}

QWidget *shownDialog(const QString &name) {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

// Who waits at the gate and what the bar says, by level and by the shift the backend has. The
// times are stored in UTC and read on the hotel's clock (UTC+2) with the device in UTC, and a
// shift opened after the hotel's midnight is today's.
TEST_F(CheckoutTest, GateAndBarByLevelAndShift) {
  const test::TimeZone device("UTC");
  const QDateTime now(QDate(2026, 3, 4), QTime(15, 0), Qt::UTC); // 17:00 at the hotel
  BusinessClock::setNowForTests([now] { return now; });
  const auto at = [](const QDateTime &t) { return t.toString(Qt::ISODate); };
  const QDateTime morning = now.addSecs(-5 * 3600), yesterday = now.addDays(-1);
  const QDateTime afterMidnight(QDate(2026, 3, 3), QTime(22, 30), Qt::UTC); // 00:30 on the 4th
  struct Case {
    const char *what;
    const char *level;
    QJsonValue shift;
    bool gated;
    QString text; // the gate's last-shift line, else the bar's
    bool amber;
  };
  const QList<Case> cases{
      {"cashier, last shift closed", "sell",
       QJsonObject{{"id", "s0"}, {"opened_at", at(yesterday)}, {"closed_at", at(morning)}}, true,
       u"آخر وردية لك أُغلقت 2026-03-04 12:00"_s, false},
      {"cashier, never opened", "sell", QJsonValue(), true, {}, false},
      {"manager, no shift", "manage", QJsonValue(), false, u"🔒 لا توجد وردية مفتوحة"_s, false},
      {"cashier, opened this morning", "sell",
       QJsonObject{{"id", "s1"}, {"opened_at", at(morning)}}, false,
       u"🔓 الوردية مفتوحة منذ 12:00"_s, false},
      {"cashier, opened after the hotel's midnight", "sell",
       QJsonObject{{"id", "s1"}, {"opened_at", at(afterMidnight)}}, false,
       u"🔓 الوردية مفتوحة منذ 00:30"_s, false},
      {"cashier, still open from yesterday", "sell",
       QJsonObject{{"id", "s1"}, {"opened_at", at(yesterday)}}, false,
       u"🔓 وردية من 2026-03-03 ما زالت مفتوحة — أغلقها"_s, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    rpc.reply(u"hotel_outlet_shift_current"_s, c.shift);
    auto v = view("o1", c.level);
    QCoreApplication::processEvents();
    EXPECT_EQ(v->gated(), c.gated);
    auto *gate = v->findChild<QWidget *>(u"shiftGate"_s);
    auto *bar = v->findChild<QWidget *>(u"shiftBar"_s);
    EXPECT_EQ(gate != nullptr, c.gated);
    EXPECT_EQ(bar != nullptr, !c.gated);
    if (c.gated) {
      auto *open = v->findChild<QPushButton *>(u"openShift"_s);
      ASSERT_NE(open, nullptr);
      EXPECT_TRUE(open->isEnabled());
      auto *last = v->findChild<QLabel *>(u"lastShift"_s);
      EXPECT_EQ(plainText(last), c.text);
      continue;
    }
    ASSERT_NE(bar, nullptr);
    QStringList texts;
    for (const QLabel *l : bar->findChildren<QLabel *>())
      texts << plainText(l);
    EXPECT_TRUE(texts.contains(c.text)) << texts.join(u" | "_s).toStdString();
    EXPECT_EQ(bar->property("amber").toBool(), c.amber);
  }
  BusinessClock::setNowForTests(nullptr);
}

// Opening from the gate: the button waits while the shift is opened, the selling view
// follows, and open cash custody is told with its count and sum; an empty list or a
// failed question tells nothing and never stands in the way.
TEST_F(CheckoutTest, OpeningAShiftAndTheCustodyNotice) {
  struct Case {
    const char *what;
    std::function<void(test::ScriptedRpc &)> custody;
    QString notice; // empty: none shown
    const char *group = nullptr, *decimals = nullptr; // the hotel's own number format
  };
  const QList<Case> cases{
      {"three records, one unreadable",
       [](test::ScriptedRpc &r) {
         r.reply(u"hotel_my_open_custody"_s,
                 QJsonArray{QJsonObject{{"held", 10.5}}, QJsonObject{{"held", "4.25"}},
                            QJsonObject{{"held", "غير معروف"}}});
       },
       u"فُتحت الوردية. لديك 3 عهدة مفتوحة بمجموع 14.750.\nسلّم النقد المتبقي والمستندات للمشرف لتسوية العهدة من صفحة «العهد»."_s},
      // Three decimals and no currency whatever the hotel's own format.
      {"grouped without decimals",
       [](test::ScriptedRpc &r) {
         r.reply(u"hotel_my_open_custody"_s,
                 QJsonArray{QJsonObject{{"held", 1010.5}}, QJsonObject{{"held", "4.25"}}});
       },
       u"فُتحت الوردية. لديك 2 عهدة مفتوحة بمجموع 1014.750.\nسلّم النقد المتبقي والمستندات للمشرف لتسوية العهدة من صفحة «العهد»."_s,
       "comma", "0"},
      {"none open", [](test::ScriptedRpc &r) { r.reply(u"hotel_my_open_custody"_s, QJsonArray{}); }, {}},
      {"the question fails",
       [](test::ScriptedRpc &r) { r.refuse(u"hotel_my_open_custody"_s, u"permission denied"_s, u"42501"_s); },
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<test::ProfileNumbers> numbers;
    if (c.group) numbers.emplace(QString::fromLatin1(c.group), QString::fromLatin1(c.decimals));
    rpc.reply(u"hotel_outlet_shift_current"_s, QJsonValue());
    c.custody(rpc);
    bool release = false;
    rpc.answerLater(u"hotel_outlet_shift_open"_s, [&](QJsonObject) -> QCoro::Task<QJsonValue> {
      const std::function<bool()> released = [&] { return release; };
      co_await until(released);
      co_return QJsonObject{{"id", "s2"}, {"opened_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    });
    auto v = view();
    ASSERT_TRUE(v->gated());
    const int asked = rpc.count(u"hotel_my_open_custody"_s);
    ASSERT_NE(v->findChild<QPushButton *>(u"openShift"_s), nullptr);
    auto opening = v->openShift();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      auto *b = v->findChild<QPushButton *>(u"openShift"_s);
      return b && !b->isEnabled();
    }, 30000));
    EXPECT_EQ(v->findChild<QPushButton *>(u"openShift"_s)->text(), u"جارٍ الفتح…"_s);
    release = true;
    if (c.notice.isEmpty()) {
      // Opening ends without a notice (one would hold it open).
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return opening.isReady() || shownDialog(u"custodyNotice"_s); }, 30000));
      ASSERT_EQ(shownDialog(u"custodyNotice"_s), nullptr);
      test::await(std::move(opening));
      EXPECT_EQ(rpc.count(u"hotel_my_open_custody"_s), asked + 1);
    } else {
      QWidget *notice = nullptr;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return (notice = shownDialog(u"custodyNotice"_s)) != nullptr; }, 30000));
      auto *box = qobject_cast<QMessageBox *>(notice);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), u"عهدة مالية مفتوحة"_s);
      EXPECT_EQ(box->text(), c.notice);
      ASSERT_EQ(box->buttons().size(), 1);
      EXPECT_EQ(box->buttons().first()->text(), u"حسنًا"_s);
      box->buttons().first()->click();
      test::await(std::move(opening));
    }
    EXPECT_FALSE(v->gated());
    EXPECT_TRUE(v->shiftOpen());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return v->findChild<QPushButton *>(u"shiftDetails"_s) != nullptr; }, 30000));
    EXPECT_TRUE(v->findChild<QPushButton *>(u"shiftDetails"_s)->isEnabled());
    rpc.unscript(u"hotel_my_open_custody"_s);
  }
}

// Minutes of early leave, across midnight, on the hotel's clock (UTC+2) with the device in UTC.
TEST(OutletShift, EarlyLeaveTable) {
  const test::TimeZone device("UTC");
  const auto at = [](int d, int h, int m) {
    return QDateTime(QDate(2026, 3, d), QTime(h, m), Qt::OffsetFromUTC, 2 * 3600);
  };
  struct Case {
    const char *what;
    const char *start, *end;
    QDateTime opened, now;
    qint64 early;
  };
  const QList<Case> cases{
      {"night shift opened 23:10", "23:00", "07:00", at(4, 23, 10), at(5, 6, 0), 60},
      {"night shift opened 01:00", "23:00", "07:00", at(5, 1, 0), at(5, 6, 30), 30},
      {"day closed 15:15", "08:00", "16:00", at(4, 8, 0), at(4, 15, 15), 45},
      {"day closed after the end", "08:00", "16:00", at(4, 8, 0), at(4, 16, 1), 0},
      {"no colon", "0800", "1600", at(4, 8, 0), at(4, 9, 0), 0},
      {"opened an earlier day", "08:00", "16:00", at(3, 8, 0), at(4, 9, 0), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HOShift s;
    s.schedStart = QString::fromLatin1(c.start);
    s.schedEnd = QString::fromLatin1(c.end);
    s.openedAt = c.opened;
    EXPECT_EQ(outlet::earlyNow(s, c.now), c.early);
  }
  HOShift none;
  none.openedAt = at(4, 8, 0);
  EXPECT_EQ(outlet::earlyNow(none, at(4, 9, 0)), 0);
}

// The void needs a reason: blank is refused with its message, spaces around it are cut.
TEST(OutletDay, VoidReasonIsRequired) {
  HOSale s;
  s.receiptNo = u"CAF-0003"_s;
  OutletVoidDialog d(s);
  d.show();
  auto *field = d.findChild<QLineEdit *>(u"voidReason"_s);
  ASSERT_NE(field, nullptr);
  field->setText(u"   "_s);
  d.submit();
  EXPECT_FALSE(d.reason().has_value());
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(toastText(&d), u"اكتب السبب"_s);
  field->setText(u"  خطأ في الطلب "_s);
  d.submit();
  EXPECT_EQ(d.reason(), u"خطأ في الطلب"_s);
}

// The day's count and total leave voided receipts out; a reply for a day no longer shown
// is dropped, and days step by the calendar.
TEST(OutletDay, TakingsAndStaleReplies) {
  test::ScriptedRpc rpc;
  QJsonObject paid = soldReply("CAF-0001", 10);
  QJsonObject voided = soldReply("CAF-0002", 5);
  voided.insert("status", "void");
  bool release = false;
  int answered = 0;
  rpc.answerLater(u"hotel_outlet_sales_list"_s, [&](QJsonObject p) -> QCoro::Task<QJsonValue> {
    if (p.value("p_date"_L1).toString() == HsController::today().toString(Qt::ISODate)) {
      const std::function<bool()> released = [&] { return release; };
      co_await until(released);
    }
    ++answered;
    co_return QJsonArray{paid, voided};
  });
  const HOutlet o = HOutlet::from(QJsonObject{{"id", "o1"}, {"kind", "items"}, {"level", "sell"}});
  OutletDayView v(o, [] {});
  v.resize(900, 600);
  v.show();
  const QDate today = v.day();
  v.go(today.addDays(-1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !v.loading(); }, 30000));
  release = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 2; }, 30000));
  QTest::qWait(20);
  EXPECT_EQ(v.day(), today.addDays(-1));
  EXPECT_EQ(v.takings(), (std::pair<qint64, qint64>{1, 10000}));
  for (int row : {0, 1}) {
    EXPECT_TRUE(v.actionRect(row, OutletDayDelegate::Action::Void).isEmpty()); // sellers never void
    EXPECT_FALSE(v.actionRect(row, OutletDayDelegate::Action::Reprint).isEmpty());
  }
}

// Stored in UTC, a receipt's time on the day's list and a shift's opening and closing read on
// the hotel's clock (UTC+2) with the device in UTC.
TEST(OutletDay, TimesReadOnTheHotelsClock) {
  const test::TimeZone device("UTC");
  test::ScriptedRpc rpc;
  QJsonObject sale = soldReply("CAF-0001", 10);
  sale.insert("created_at", "2026-03-03T23:30:00.123456+00:00");
  rpc.reply(u"hotel_outlet_sales_list"_s, QJsonArray{sale});
  const HOutlet o = HOutlet::from(QJsonObject{{"id", "o1"}, {"kind", "items"}, {"level", "sell"}});
  OutletDayView v(o, [] {});
  v.resize(900, 600);
  v.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !v.loading(); }, 30000));
  QCoreApplication::processEvents();
  test::TextRecorder recorder;
  QPainter painter(&recorder);
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, 600, 100);
  option.font = v.list()->font();
  v.list()->itemDelegate()->paint(&painter, option, v.list()->model()->index(0, 0));
  painter.end();
  struct Case {
    const char *what;
    QString shown, text;
  };
  for (const Case &c : {Case{"receipt", u"01:30"_s, recorder.texts.join(u" | "_s)},
                        Case{"shift opened", u"2026-03-04  08:05"_s,
                             outlet::shDt(QDateTime(QDate(2026, 3, 4), QTime(6, 5), Qt::UTC))},
                        Case{"shift closed after midnight", u"2026-03-05  00:40"_s,
                             outlet::shDt(QDateTime(QDate(2026, 3, 4), QTime(22, 40), Qt::UTC))}}) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.text.contains(c.shown)) << c.text.toStdString();
  }
}

// The buttons drawn on a receipt's card act on that receipt: a manager's void asks for
// the reason of that one, a voided receipt has no void button, and a reprint of a receipt
// listed without its lines fetches that sale first (a failure is told, cut to one line).
TEST(OutletDay, CardButtonsActOnTheirReceipt) {
  test::ScriptedRpc rpc;
  QJsonObject voided = soldReply("CAF-0002", 5);
  voided.insert("status", "void");
  rpc.reply(u"hotel_outlet_sales_list"_s, QJsonArray{soldReply("CAF-0001", 10), voided, soldReply("CAF-0003", 7)});
  rpc.refuse(u"hotel_outlet_sale_get"_s, u"السطر الأول\nالسطر الثاني"_s);
  const HOutlet o = HOutlet::from(QJsonObject{{"id", "o1"}, {"kind", "items"}, {"level", "manage"}});
  OutletDayView v(o, [] {});
  v.resize(900, 600);
  v.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !v.loading(); }, 30000));
  QCoreApplication::processEvents();
  using Action = OutletDayDelegate::Action;
  EXPECT_TRUE(v.actionRect(1, Action::Void).isEmpty());
  const QRect voidRect = v.actionRect(2, Action::Void);
  ASSERT_FALSE(voidRect.isEmpty());
  EXPECT_FALSE(voidRect.intersects(v.actionRect(2, Action::Reprint)));
  QWidget *viewport = v.list()->viewport();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, voidRect.center());
  QDialog *ask = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<OutletVoidDialog *>(w); d && d->isVisible()) ask = d;
    return ask != nullptr;
  }, 30000));
  EXPECT_EQ(ask->windowTitle(), u"إلغاء الإيصال CAF-0003"_s);
  ask->reject();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, v.actionRect(1, Action::Reprint).center());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return toastText(&v).startsWith(u"تعذّرت الطباعة: "_s); }, 30000));
  ASSERT_EQ(rpc.count(u"hotel_outlet_sale_get"_s), 1);
  EXPECT_EQ(rpc.last(u"hotel_outlet_sale_get"_s).value("p_sale"_L1).toString(), u"CAF-0002"_s);
  EXPECT_FALSE(toastText(&v).contains(u'\n'));
  EXPECT_TRUE(toastText(&v).contains(u"السطر الثاني"_s));
  EXPECT_EQ(rpc.count(u"hotel_outlet_void"_s), 0);
}

} // namespace
