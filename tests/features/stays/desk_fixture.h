#pragma once

#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "offline/local_query.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace desk {

inline const QString kHotel = QStringLiteral("7d0f4a52-3c1e-4d8e-9a51-2f6b1c9e0a11");
inline const QString kOtherHotel = QStringLiteral("0b8e2f19-6a4d-4c3b-8e7f-5d1a9c2b3e44");

inline QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A fresh replica with a small hotel in it: two room types, three rooms.
class DeskTest : public ::testing::Test {
protected:
  void SetUp() override {
    OfflineClient::resetForTests();
    put("room_types", {{"id", "t-double"},
                       {"provider_id", kHotel},
                       {"name", "مزدوجة"},
                       {"price_per_night", 150.0},
                       {"total_rooms", 2},
                       {"capacity", 2},
                       {"is_active", true}});
    put("room_types", {{"id", "t-single"},
                       {"provider_id", kHotel},
                       {"name", "مفردة"},
                       {"price_per_night", 90.0},
                       {"total_rooms", 1},
                       {"capacity", 1},
                       {"is_active", true}});
    put("room_types", {{"id", "t-old"},
                       {"provider_id", kHotel},
                       {"name", "قديمة"},
                       {"price_per_night", 50.0},
                       {"is_active", false}});
    room("r101", "101", "t-double", 1);
    room("r102", "102", "t-double", 1);
    room("r201", "201", "t-single", 2);
  }
  void TearDown() override {
    drainQueries();
    OfflineClient::resetForTests();
  }
  // Lets the local reads a test left running end, so that no coroutine is
  // left suspended when the test's process ends.
  static void drainQueries() {
    for (int turn = 0; turn < 500 && LocalQuery::inFlight() > 0; ++turn)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  // Stores a document straight into the replica, as a pull would.
  static void put(const QString &table, const Row &row) {
    LocalDb::put(table, keyOf(table, row), row);
  }
  // The table's documents of the small hotel.
  static QList<Row> hotelRows(const QString &table) {
    QList<Row> out;
    for (const Row &r : LocalDb::all(table))
      if (r.value("provider_id") == kHotel) out << r;
    return out;
  }
  static Row doc(const QString &table, const QString &id) {
    for (const Row &r : LocalDb::all(table))
      if (r.value("id").toString() == id) return r;
    return {};
  }
  static void room(const QString &id, const QString &number, const QString &type, int floor,
                   const QString &status = "available") {
    put("hotel_rooms", {{"id", id},
                        {"provider_id", kHotel},
                        {"room_type_id", type},
                        {"room_number", number},
                        {"floor", floor},
                        {"status", status}});
  }
  static QString stay(const QString &room, const QString &in, const QString &out,
                      const QString &status = "confirmed", double total = 300) {
    const QString id = newId();
    Row r{{"id", id},
          {"provider_id", kHotel},
          {"room_type_id", "t-double"},
          {"guest_name", "ضيف"},
          {"check_in", in},
          {"check_out", out},
          {"status", status},
          {"total", total},
          {"paid", 0.0},
          {"source", "internal"}};
    r.insert("room_id", room.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(room));
    put("hotel_stays", r);
    return id;
  }
  // A stay of that guest, as stay() stores it; its id.
  static QString guestStay(const QString &guest, const QString &room, const QString &in,
                           const QString &out, const QString &status = "confirmed",
                           double total = 300) {
    Row r = doc("hotel_stays", stay(room, in, out, status, total));
    r.insert("guest_name", guest);
    put("hotel_stays", r);
    return r.value("id").toString();
  }
  // The statuses the outbox entries since `from` write to that room, oldest first: what the
  // backend is sent of it.
  static QStringList roomWrites(int from, const QString &roomId) {
    QStringList out;
    const auto all = LocalDb::outbox();
    for (int i = from; i < all.size(); ++i) {
      if (all[i].table != "hotel_rooms") continue;
      const QString filters = QString::fromUtf8(QJsonDocument(all[i].filters).toJson());
      if (filters.contains(roomId)) out << all[i].payload.toObject().value("status").toString();
    }
    return out;
  }
  static QString iso(const QDateTime &t) { return t.toUTC().toString(Qt::ISODateWithMs); }
  static QString localDateDaysAgo(int days) {
    return QDateTime::currentDateTime().addDays(-days).date().toString("yyyy-MM-dd");
  }

  // The code of the BackendError the task fails with, "" when it succeeds.
  template <typename T> static QString codeOf(QCoro::Task<T> &&task) {
    try {
      test::await(std::move(task));
    } catch (const BackendError &e) {
      return e.code;
    }
    return {};
  }

  test::FreshDb db_;
};

} // namespace desk
