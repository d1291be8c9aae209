#pragma once

#include "offline/pulled_standin_fixture.h"

#include "features/hotel_common/business_clock.h"
#include "features/stays/hs_controller.h"
#include "features/stays/stay_edit_service.h"
#include "offline/desk_process.h"
#include "offline/fault_proxy.h"
#include "offline/local_db.h"

#include <QTest>

namespace test {

// Two desks of one hotel: this program (desk A) on the replica it pulled from the stand-in,
// syncing only when a test says so, and another client of the backend (desk B) signed in as
// the same owner.
class TwoDesksFixture : public PulledStandInFixture {
protected:
  // Once the stand-in holds the hotel: desk A pulls it, desk B signs in.
  void openDesks(const QString &pid) {
    pid_ = pid;
    pullAsOwner(pid);
    OfflineClient::setOnline([] { return true; });
    OfflineClient::setOnLocalWrite([] {});
    savedSync_ = HsController::syncNowHook;
    savedAccess_ = HsController::refreshAccessHook;
    HsController::syncNowHook = []() -> QCoro::Task<void> { co_return; };
    HsController::refreshAccessHook = []() -> QCoro::Task<void> { co_return; };
    hooksSaved_ = true;
    deskB = makeClient();
    run(deskB->signInWithEmail(kOwnerEmail, kOwnerPassword));
  }
  void TearDown() override {
    if (hooksSaved_) {
      HsController::syncNowHook = savedSync_;
      HsController::refreshAccessHook = savedAccess_;
    }
    deskB.reset();
    stopProxy_.reset();
    PulledStandInFixture::TearDown();
  }
  // Desk B's change of one row, sent as its synchroniser sends it: made from the state it read.
  void onDeskB(const QString &table, const QString &id, const QJsonObject &values,
               const QJsonObject &from = {}) {
    BackendQuery q = deskB->from(table);
    q.update(values).eq("id", id);
    for (auto it = from.begin(); it != from.end(); ++it)
      q.eq(it.key(), it.value());
    q.select("id");
    ASSERT_EQ(run(q.execute()).toArray().size(), 1) << table.toStdString();
  }
  // Desk A runs again as a second process on its data folder and syncs; once the backend has
  // applied an update of that table and answered it (the `skip`+1-th such update the process
  // sends), the answer is kept from the desk and the process killed: a stop between the
  // backend's answer and the desk's record of it. Then this process opens the folder again, as
  // the desk started again.
  void stopDeskAfterUpdateOf(const QString &table, int skip = 0) {
    runDeskUntilUpdateOf(table, skip, [](DeskProcess &desk, FaultProxy &) { desk.kill(); });
  }
  // The same run of desk A, whose window is closed as a person would close it while the
  // backend's answer is kept from it; then the answer goes on to the desk, and the process ends
  // by itself.
  void closeDeskWhileUpdateOf(const QString &table, int skip = 0) {
    runDeskUntilUpdateOf(table, skip, [](DeskProcess &desk, FaultProxy &proxy) {
      ASSERT_TRUE(desk.closeWindow());
      proxy.releaseHeld();
      ASSERT_TRUE(desk.waitForEnd());
    });
  }
  // Desk A edits the stay as its stay edit would: one night added or taken, or a move to that
  // room (its first free room when none is named).
  void editOnDeskA(const QString &stayId, const QString &mode, QString toRoom = {}) {
    const StayEditInputs in = test::await(StayEditService::load(
        pid_, QStringLiteral("غرفة"), local("hotel_stays", stayId), true, BusinessClock::today()));
    StayEditState state;
    state.mode = mode;
    if (mode == QLatin1String("room")) {
      ASSERT_FALSE(in.freeRooms.isEmpty());
      if (toRoom.isEmpty()) toRoom = in.freeRooms.first().value("id").toString();
      for (const Row &r : in.freeRooms)
        if (r.value("id").toString() == toRoom)
          state.selectedType = r.value("room_type_id").toString();
      state.selectedRoom = toRoom;
    }
    const StayEditPreview preview = computeStayEdit(in, state);
    ASSERT_FALSE(preview.message) << preview.message->toStdString();
    if (!toRoom.isEmpty()) {
      ASSERT_EQ(state.selectedRoom, toRoom);
    }
    const auto failed = test::await(StayEditService::apply(in, state, preview, false, nullptr));
    ASSERT_FALSE(failed) << failed->toStdString();
  }
  QJsonObject standInRow(const QString &table, const QString &id) const {
    for (const QJsonObject &r : standIn->rows(table))
      if (r.value("id").toString() == id) return r;
    return {};
  }
  static Row local(const QString &table, const QString &id) {
    for (const Row &r : LocalDb::all(table))
      if (r.value("id").toString() == id) return r;
    return {};
  }

  std::unique_ptr<BackendClient> deskB;

private:
  void runDeskUntilUpdateOf(const QString &table, int skip,
                            const std::function<void(DeskProcess &, FaultProxy &)> &end) {
    if (!stopProxy_) {
      stopProxy_ = std::make_unique<FaultProxy>(standIn->port());
      ASSERT_TRUE(stopProxy_->start());
    }
    stopProxy_->clearRules();
    FaultProxy::Rule hold;
    hold.method = "PATCH";
    hold.path = "/rest/v1/" + table;
    hold.fault = FaultProxy::Fault::HoldAnswer;
    hold.skip = skip;
    stopProxy_->addRule(hold);
    const int held = stopProxy_->answersHeld();
    DeskProcess desk({db.dir(), stopProxy_->url(), standIn->options().anonKey, kOwnerEmail,
                      kOwnerPassword, pid_});
    ASSERT_TRUE(desk.start());
    // A loaded machine can take long to start the sanitised program.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopProxy_->answersHeld() > held; }, 180000));
    end(desk, *stopProxy_);
    LocalDb::reopen();
  }

  QString pid_;
  std::unique_ptr<FaultProxy> stopProxy_;
  std::function<QCoro::Task<void>()> savedSync_, savedAccess_;
  bool hooksSaved_ = false;
};

} // namespace test
