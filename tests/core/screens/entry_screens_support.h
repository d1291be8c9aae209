/*
 * Sets up the ground on which the sign-in and home screens are tested: a database, backend,
 * synchroniser and toast hook under the test's control, with a navigator in a window that is not
 * shown. A test scripts replies or sync state, pushes a screen, calls settle so that queued work
 * runs, and then reads the screen and what ScriptedSync recorded. staffUser writes to the device's
 * users and so needs the fixture's database; ownerUser only builds a value.
 */
#pragma once

#include "core/navigator.h"
#include "core/screens/entry_hooks.h"
#include "core/screens/sync_link.h"
#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "support/builders.h"
#include "support/fake_backend.h"
#include "test_support.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace entrytest {

// A synchroniser whose state the test writes; records what the screens ask.
class ScriptedSync : public SyncLink {
public:
  // Writing this directly tells nobody; set also emits changed, for screens that must react.
  SyncState s;
  // The outcome of initialPull: false plays a download that failed.
  bool pullApplied = true;
  int syncNows = 0;
  int localWrites = 0;
  QStringList started;
  int stops = 0;

  SyncState state() const override { return s; }
  void set(const SyncState &state) {
    s = state;
    emit changed();
  }
  // Every call is recorded, so comparing started with one id also proves that it ran only once.
  void start(const QString &hotelId) override {
    started << hotelId;
    s.pid = hotelId;
    emit changed();
  }
  void stop() override {
    ++stops;
    s.pid.reset();
    emit changed();
  }
  QCoro::Task<void> syncNow() override {
    ++syncNows;
    co_return;
  }
  void onLocalWrite() override { ++localWrites; }
  // Takes the hotel id even when the pull is to fail, and neither emits changed nor adds to
  // started, so a pull cannot be mistaken for a start.
  QCoro::Task<bool> initialPull(const QString &hotelId) override {
    s.pid = hotelId;
    co_return pullApplied;
  }
};

// The procedures the screens' tests do not script answer nothing.
inline void answerProceduresWithNothing(test::FakeBackend &backend) {
  backend.rpcHandler = [](const QString &, const QJsonObject &) { return QJsonValue(); };
}

// Answers the backend sign-in function for one owner account.
class SignInBackend : public test::FakeBackend {
public:
  QJsonObject reply{{"ok", true}, {"refresh_token", "rt-owner"}};
  int signIns = 0;

  SignInBackend() { answerProceduresWithNothing(*this); }
  // Gives the same reply whatever function is called, but counts only vel-login. lastBody is that
  // of the latest call of any name.
  QCoro::Task<QJsonValue> invokeFunction(const QString &name, const QJsonValue &body,
                                         int) override {
    if (name == u"vel-login") ++signIns;
    lastBody = body.toObject();
    const QJsonObject copy = reply;
    co_return copy;
  }
  // The token is ignored. holdSession must come first, because the session it fills is
  // dereferenced on the next line.
  QCoro::Task<BackendSession> setSession(const QString &) override {
    holdSession(QStringLiteral("owner-1"));
    session->user.email = QStringLiteral("owner@hotel.ly");
    const BackendSession copy = *session; // co_return would move from the member
    co_return copy;
  }
  QJsonObject lastBody;
};

// A fresh database, a fake backend, a scripted synchroniser, nobody signed in
// and a navigator in a window.
class EntryTest : public testing::Test {
protected:
  void SetUp() override {
    db = std::make_unique<test::FreshDb>();
    DesktopAuth::resetForTests();
    backend = new test::FakeBackend;
    answerProceduresWithNothing(*backend);
    BackendClient::setInstance(backend);
    sync = new ScriptedSync;
    SyncLink::setInstance(sync);
    entryHooks() = EntryHooks{};
    // The hook captures the fixture, so TearDown replaces the hooks before the fixture goes away.
    entryHooks().toast = [this](QWidget *, const QString &text, int) { toasts << text; };
    window = std::make_unique<QWidget>();
    window->resize(1100, 760);
    nav = new Navigator(window.get());
    nav->resize(window->size());
  }
  void TearDown() override {
    // The window goes first, so its screens are destroyed while the synchroniser, backend and
    // database are still in place.
    window.reset();
    entryHooks() = EntryHooks{};
    SyncLink::setInstance(nullptr);
    BackendClient::setInstance(nullptr);
    DesktopAuth::resetForTests();
    db.reset();
  }

  // Lets queued events (deferred deletes, zero timers) run.
  static void settle() {
    // processEvents alone leaves deferred deletes pending outside a running event loop, so they
    // are sent explicitly. Several rounds are made because handling one event may post another.
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    }
  }

  // The visible button with that text among the widget's children, or null.
  static QPushButton *buttonIn(QWidget *w, const QString &text) {
    // Visibility is asked relative to the window, so this works even while the window itself is
    // not shown.
    for (QPushButton *b : w->findChildren<QPushButton *>())
      if (b->text() == text && b->isVisibleTo(w->window())) return b;
    return nullptr;
  }

  // The dialog now open over the widget's window, or null.
  static QDialog *openDialog(QWidget *w) {
    for (QDialog *d : w->window()->findChildren<QDialog *>())
      if (d->isVisible()) return d;
    return nullptr;
  }

  std::unique_ptr<test::FreshDb> db;
  test::FakeBackend *backend = nullptr;
  ScriptedSync *sync = nullptr;
  std::unique_ptr<QWidget> window;
  Navigator *nav = nullptr;
  QStringList toasts;
};

// Registers the user on the device with that PIN and returns the record read back from the store,
// falling back to the local value if it is not found. The PIN may be shorter than six digits, as
// tests of the forced change need.
inline LocalUser staffUser(const QString &uid, const QString &uname, const QString &pin) {
  LocalUser u = test::localUser(uid, QStringLiteral("h1"));
  u.name = QStringLiteral("سالم المبروك");
  u.login = uname + QStringLiteral("@hotel.ly");
  u.hotelName = QStringLiteral("فندق الواحة");
  u.admin = false;
  u.role = QStringLiteral("reception");
  DesktopAuth::setPin(u, pin);
  DesktopAuth::setUsernameLocal(u.uid, uname);
  for (const LocalUser &stored : DesktopAuth::users())
    if (stored.uid == u.uid) return stored;
  return u;
}

// The uid equals the one SignInBackend puts in its session, so both stand for the same owner.
inline LocalUser ownerUser() {
  LocalUser u = test::localUser(QStringLiteral("owner-1"), QStringLiteral("h1"));
  u.name = QStringLiteral("فندق الواحة");
  u.login = QStringLiteral("owner@hotel.ly");
  u.hotelName = QStringLiteral("فندق الواحة");
  u.isOwner = true;
  u.admin = true;
  return u;
}

} // namespace entrytest
