#pragma once

#include "offline/pulled_standin_fixture.h"

#include "features/stays/hs_controller.h"
#include "offline/local_db.h"

namespace test {

// Two desks of one hotel: this program (desk A) on the replica it pulled from the stand-in,
// syncing only when a test says so, and another client of the backend (desk B) signed in as
// the same owner.
class TwoDesksFixture : public PulledStandInFixture {
protected:
  // Once the stand-in holds the hotel: desk A pulls it, desk B signs in.
  void openDesks(const QString &pid) {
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
  std::function<QCoro::Task<void>()> savedSync_, savedAccess_;
  bool hooksSaved_ = false;
};

} // namespace test
