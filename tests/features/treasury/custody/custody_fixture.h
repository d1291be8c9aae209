#pragma once

#include "test_support.h"

#include "core/ui/hs_snack_bar.h"
#include "features/treasury/custody/custody_form.h"
#include "features/treasury/custody/hotel_custody_screen.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"
#include "support/scripted_rpc.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The custody screen over scripted procedures.
class CustodyScreenTest : public testing::Test {
protected:
  void TearDown() override { screen.reset(); }

  HotelCustodyScreen &open() {
    screen =
        std::make_unique<HotelCustodyScreen>(QStringLiteral("h1"), QStringLiteral("فندق النخيل"));
    screen->resize(1000, 700);
    screen->show();
    settle();
    return *screen;
  }

  static void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      // Trees replaced by a redraw go now, as they would in the event loop.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  // The calls of one procedure, in order.
  QList<QJsonObject> callsOf(const QString &name) const { return rpc.callsOf(name); }

  // The visible button of that object name on the screen (the first one).
  QAbstractButton *button(const QString &name, QWidget *in = nullptr) const {
    for (auto *b : (in ? in : screen.get())->findChildren<QAbstractButton *>(name))
      if (b->isVisibleTo(in ? in : screen.get())) return b;
    return nullptr;
  }

  // The dialog the screen has open.
  CustodyForm *form() const {
    settle();
    for (auto *f : screen->findChildren<CustodyForm *>())
      if (f->isVisible()) return f;
    return nullptr;
  }

  QString toast() const {
    HsSnackBar *bar = hs::currentSnackBar(screen.get());
    return bar ? bar->text() : QString();
  }

  // Every label text shown on the screen.
  QStringList texts() const {
    QStringList out;
    for (auto *l : screen->findChildren<QLabel *>())
      if (l->isVisibleTo(screen.get())) out << l->text();
    return out;
  }

  test::ScriptedRpc rpc;
  std::unique_ptr<HotelCustodyScreen> screen;
};
