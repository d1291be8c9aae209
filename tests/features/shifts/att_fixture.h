#pragma once

#include "features/hotel_common/business_clock.h"
#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "offline/local_query.h"
#include "offline/offline_client.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

#include <gtest/gtest.h>

namespace att_test {

inline const QString kHotel = QStringLiteral("5b1e7c3a-94d2-4f61-8a0e-3c7d2b9f1e55");

// A fresh replica, the hotel clock fixed by the test.
class AttTest : public ::testing::Test {
protected:
  test::FreshDb db_;

  void SetUp() override { OfflineClient::resetForTests(); }
  void TearDown() override {
    for (int turn = 0; turn < 500 && LocalQuery::inFlight() > 0; ++turn)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    BusinessClock::setNowForTests(nullptr);
    OfflineClient::resetForTests();
  }
  // The hotel clock (UTC+2) shows this day and time.
  static void at(const QDate &day, const QTime &time) {
    const QDateTime t(day, time, QTimeZone(2 * 3600));
    BusinessClock::setNowForTests([t] { return t; });
  }
  // Stores a document straight into the replica, as a pull would.
  static void put(const QString &table, Row row) {
    if (!row.contains("provider_id")) row.insert("provider_id", kHotel);
    if (!row.contains("id") && table != "hotel_staff_profiles")
      row.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
    LocalDb::put(table, keyOf(table, row), row);
  }
  static void employee(const QString &id, const QString &name, bool active = true) {
    put("provider_employees", {{"id", id}, {"full_name", name}, {"is_active", active}});
  }
  static Rows rows(const QString &table) { return LocalDb::all(table); }
};

// An ISO time on the hotel clock.
inline QString hotelIso(const QDate &day, int h, int m, int s = 0) {
  return QDateTime(day, QTime(h, m, s), QTimeZone(2 * 3600)).toUTC().toString(Qt::ISODateWithMs);
}

} // namespace att_test
