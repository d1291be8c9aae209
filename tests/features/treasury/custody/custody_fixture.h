#pragma once

#include "test_support.h"

#include "core/ui/hs_snack_bar.h"
#include "features/treasury/custody/custody_form.h"
#include "features/treasury/custody/hotel_custody_screen.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The custody screen over scripted procedures: replies by name, every call
// logged, and a hook that may refuse a call.
class CustodyScreenTest : public testing::Test {
protected:
  void SetUp() override {
    OfflineClient::setOnline([] { return true; });
    OfflineClient::setRemoteRpc(
        [this](QString name, QJsonObject params) -> QCoro::Task<QJsonValue> {
          calls.append({name, params});
          if (refuse) refuse(name, params);
          co_return replies.value(name);
        });
  }
  void TearDown() override {
    screen.reset();
    OfflineClient::resetForTests();
  }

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
  QList<QJsonObject> callsOf(const QString &name) const {
    QList<QJsonObject> out;
    for (const auto &[n, params] : calls)
      if (n == name) out.append(params);
    return out;
  }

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

  QList<std::pair<QString, QJsonObject>> calls;
  QHash<QString, QJsonValue> replies;
  std::function<void(const QString &, const QJsonObject &)> refuse;
  std::unique_ptr<HotelCustodyScreen> screen;
};
