/*
 * Checks how a gate around the front desk view turns the server's desk status into a shown view, a
 * read-only view or a card that replaces it. Each test installs a fake reply, lets the gate load,
 * then reads the gate's state together with what the widgets really show. Replies are consulted at
 * load time, so a new one has to be installed before the load it should affect. The last two tests
 * cover the cleaning of error text and the main screen's choice between a bare and a guarded
 * board.
 */
#include "main_screen_fixture.h"

#include "core/ui/hs_snack_bar.h"
#include "features/front_desk/screens/desk_gate.h"
#include "features/stays/desk_access_service.h"

#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QTest>

using namespace desk;

namespace {

using Shows = DeskGate::Shows;

// Never returns: the QJsonValue return type only lets a reply handler end in `return refusal();`.
// The code before the colon must not reach the card, which is expected to show the sentence alone.
QJsonValue refusal() {
  throw BackendError("DESK_DENIED: ليس لديك صلاحية العمل على المكتب", "42501");
}

// Holds one gate at a time. A second call to gate() replaces both g and view, so references and
// pointers from an earlier call must not be used after it.
class DeskGateTest : public MainScreenTest {
public:
  // A gate around a plain view, after its first load.
  DeskGate &gate() {
    view = new QLabel("view");
    g = std::make_unique<DeskGate>(kHotel, view);
    g->resize(800, 600);
    g->show();
    settle();
    return *g;
  }
  // Also goes back online, so it undoes an earlier fail(true). A gate that already exists keeps
  // its state until its next load.
  void answer(QJsonValue status) {
    online = true;
    rpc.answer("hotel_desk_status", [status](const QJsonObject &) { return status; });
  }
  // The refusing handler is installed in both modes, so an offline case differs from a refused one
  // only in the online flag.
  void fail(bool offline) {
    online = !offline;
    rpc.answer("hotel_desk_status", [](const QJsonObject &) -> QJsonValue { return refusal(); });
  }
  QStringList cardTexts() const { return g->card() ? texts(g->card()) : QStringList(); }
  // Visibility alone is not enough: a read-only view stays visible but lets mouse events pass it
  // by.
  bool viewTakesClicks() const {
    return view->isVisible() && !view->testAttribute(Qt::WA_TransparentForMouseEvents);
  }

  QLabel *view = nullptr;
  std::unique_ptr<DeskGate> g;
};

} // namespace

TEST_F(DeskGateTest, TheFirstRuleThatHoldsDecides) {
  struct Case {
    const char *name;
    QJsonObject status;
    Shows shows;
    QString line; // a text of the card
  };
  // The second name is a number on purpose; the card is expected to print it as text, giving "7"
  // after the first name.
  const QJsonArray two = {QJsonObject{{"name", "منى"}}, QJsonObject{{"name", 7}}};
  // Some rows leave keys out: the last has no desk_ok and must still end in OpenShift, so a
  // missing flag counts as not ok. The manager row has view_only false and is read-only through
  // its role alone.
  const Case cases[] = {
      {"desk ok", {{"desk_ok", true}, {"role", "manager"}}, Shows::View, ""},
      {"view only",
       {{"desk_ok", false}, {"view_only", true}, {"role", "reception"}},
       Shows::ReadOnly,
       ""},
      {"manager",
       {{"desk_ok", false}, {"view_only", false}, {"role", "manager"}},
       Shows::ReadOnly,
       ""},
      {"no role",
       {{"desk_ok", false}},
       Shows::NotForRole,
       "🔒 لوحة الغرف والحجوزات غير متاحة لدورك"},
      {"reception, nobody on shift",
       {{"desk_ok", false}, {"role", "reception"}},
       Shows::OpenShift,
       "لا توجد وردية استقبال مفتوحة الآن."},
      {"reception, two on shift",
       {{"role", "reception"}, {"active", two}},
       Shows::OpenShift,
       "في ورديته الآن: منى، 7"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    answer(k.status);
    DeskGate &gt = gate();
    EXPECT_EQ(rpc.calls.last().first, "hotel_desk_status");
    EXPECT_EQ(rpc.calls.last().second.value("p_pid"), kHotel);
    EXPECT_EQ(gt.shows(), k.shows);
    if (k.shows == Shows::View) {
      EXPECT_TRUE(viewTakesClicks());
    }
    if (k.shows == Shows::ReadOnly) {
      EXPECT_TRUE(view->isVisible());
      EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
      // The cast gives null if there is no effect or one of another kind, hence the ASSERT before
      // opacity() is called.
      auto *fade = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
      ASSERT_TRUE(fade);
      EXPECT_DOUBLE_EQ(fade->opacity(), 0.85);
      EXPECT_TRUE(texts(&gt).contains(DeskGate::kReadOnlyBanner));
    }
    if (!k.line.isEmpty()) {
      EXPECT_FALSE(view->isVisible());
      EXPECT_TRUE(cardTexts().contains(k.line)) << cardTexts().join(" | ").toStdString();
    }
    // Drops the gate before the next row installs its status, so no row starts from what an
    // earlier one loaded.
    g.reset();
  }
}

// Offline the last status holds (none yet: the desk stays usable); a refusal
// or a reply of the wrong shape closes the view with its reason.
TEST_F(DeskGateTest, FailuresKeepOrCloseButNeverOpenAReadOnlyDesk) {
  struct Case {
    const char *name;
    // Status loaded before the failure; nullopt makes the failure the gate's very first reply.
    std::optional<QJsonObject> before;
    std::function<void(DeskGateTest &)> failure;
    Shows shows;
    QString reason;
  };
  const QJsonObject readOnly{{"desk_ok", false}, {"view_only", true}};
  const QJsonObject open{{"desk_ok", true}};
  const auto offline = [](DeskGateTest &t) { t.fail(true); };
  const auto refused = [](DeskGateTest &t) { t.fail(false); };
  // Succeeds as a call but returns an array where the gate expects an object.
  const auto malformed = [](DeskGateTest &t) { t.answer(QJsonArray{1, 2}); };
  const QString refusedText = "ليس لديك صلاحية العمل على المكتب";
  const QString malformedText = "وصل من الخادم رد غير متوقع عن حالة مكتب الاستقبال.";
  const Case cases[] = {
      {"offline, nothing known", std::nullopt, offline, Shows::View, ""},
      {"offline after read-only", readOnly, offline, Shows::ReadOnly, ""},
      {"offline after open", open, offline, Shows::View, ""},
      {"refused, nothing known", std::nullopt, refused, Shows::Closed, refusedText},
      {"refused after open", open, refused, Shows::Closed, refusedText},
      {"refused after read-only", readOnly, refused, Shows::Closed, refusedText},
      {"malformed after read-only", readOnly, malformed, Shows::Closed, malformedText},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // gate() performs the first load, so whichever reply should come first must be in place before
    // it.
    if (k.before)
      answer(*k.before);
    else
      k.failure(*this);
    DeskGate &gt = gate();
    if (k.before) {
      k.failure(*this);
      // The gate has already loaded the earlier status, so the failure is only met through a
      // second load.
      test::await(gt.load());
    }
    EXPECT_EQ(gt.shows(), k.shows);
    if (k.shows == Shows::View) {
      EXPECT_TRUE(viewTakesClicks());
    }
    if (k.shows == Shows::ReadOnly) {
      EXPECT_FALSE(viewTakesClicks());
    }
    if (!k.reason.isEmpty()) {
      EXPECT_FALSE(view->isVisible());
      EXPECT_TRUE(cardTexts().contains(k.reason)) << cardTexts().join(" | ").toStdString();
    }
    // A later answer applies again.
    answer(open);
    // answer() has put the desk back online, so this one load must bring every row to View, even
    // from Closed.
    test::await(gt.load());
    EXPECT_EQ(gt.shows(), Shows::View);
    g.reset();
  }
}

TEST_F(DeskGateTest, OpeningTheShiftLetsTheReceptionistIn) {
  answer(QJsonObject{{"role", "reception"}});
  DeskGate &gt = gate();
  ASSERT_EQ(gt.shows(), Shows::OpenShift);
  // While the opening runs both buttons are disabled; a failure brings them back.
  bool sawDisabled = false;
  // The buttons are inspected inside the handler because that is the moment the call is under way;
  // afterwards they are enabled again.
  rpc.answer("hotel_reception_shift_open", [&](const QJsonObject &) -> QJsonValue {
    QPushButton *open = g->card()->findChild<QPushButton *>("openShift");
    QPushButton *refresh = g->card()->findChild<QPushButton *>("refresh");
    sawDisabled = open && refresh && !open->isEnabled() && !refresh->isEnabled();
    throw BackendError("SHIFT_OPEN: وردية أخرى مفتوحة", "P0001");
  });
  QTest::mouseClick(g->card()->findChild<QPushButton *>("openShift"), Qt::LeftButton);
  // A click gives nothing to await, unlike the direct openShift() calls below, so the event work
  // is left to settle.
  settle();
  EXPECT_TRUE(sawDisabled);
  EXPECT_EQ(gt.shows(), Shows::OpenShift);
  EXPECT_TRUE(g->card()->findChild<QPushButton *>("openShift")->isEnabled());
  HsSnackBar *bar = hs::currentSnackBar(&gt);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->text(), "وردية أخرى مفتوحة");
  EXPECT_EQ(bar->durationMs(), 6000);

  // The throwing handler is still installed, yet the offline sentence must appear instead of its
  // message.
  online = false;
  test::await(gt.openShift());
  EXPECT_EQ(hs::currentSnackBar(&gt)->text(), DeskAccessService::kOfflineSentence);

  online = true;
  // The reply holds only an id, so the handler also switches the desk status to ok. The test does
  // not call load() itself; View is reached only if openShift() picks up that new status.
  rpc.answer("hotel_reception_shift_open", [&](const QJsonObject &) -> QJsonValue {
    answer(QJsonObject{{"desk_ok", true}});
    return QJsonObject{{"id", "s1"}};
  });
  test::await(gt.openShift());
  EXPECT_EQ(gt.shows(), Shows::View);
}

// Only a code at the start is cut: the same word at the end stays, and so does the mixed-case
// "Error".
TEST(DeskAccessService, CleanDropsALeadingCode) {
  EXPECT_EQ(DeskAccessService::clean("DESK_CLOSED: المكتب مغلق"), "المكتب مغلق");
  EXPECT_EQ(DeskAccessService::clean("المكتب مغلق: DESK"), "المكتب مغلق: DESK");
  EXPECT_EQ(DeskAccessService::clean("Error: x"), "Error: x");
}

// The owner works the board directly; everyone else through the gate.
TEST_F(MainScreenTest, BoardIsGuardedForEveryoneButTheOwner) {
  provide({"board"});
  rpc.answer("hotel_desk_status", [](const QJsonObject &) {
    return QJsonObject{{"desk_ok", true}};
  });
  signIn("", {}, true);
  open();
  screen->setSection("board");
  settle();
  EXPECT_TRUE(shown<QLabel>("view_board"));
  EXPECT_FALSE(shown<DeskGate>());
  // The owner's screen is destroyed before the next sign-in, so the receptionist's checks run on a
  // newly opened one.
  screen.reset();
  signIn("reception", {"rooms"});
  open();
  // No setSection() here: the receptionist, given only "rooms", must land on the board on opening.
  EXPECT_EQ(screen->section(), "board");
  auto *gate = shown<DeskGate>();
  ASSERT_TRUE(gate);
  EXPECT_EQ(gate->shows(), DeskGate::Shows::View);
  EXPECT_TRUE(gate->findChild<QLabel *>("view_board"));
}
