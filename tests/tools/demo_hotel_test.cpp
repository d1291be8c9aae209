#include "demo_hotel.h"
#include "offline/desktop_standin_fixture.h"
#include "platform/backend/standin_fixture.h"

#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/payment_methods.h"
#include "features/stays/hotel_system_service.h"
#include "features/staff/staff_accounts_service.h"
#include "offline/desktop_auth.h"
#include "offline/offline_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using standin::DemoHotel;
using standin::DemoHotelPlan;

namespace {

DemoHotelPlan plan(const QDateTime &now, quint64 seed = 7, int dayStartHour = 6) {
  DemoHotelPlan s;
  s.seed = seed;
  s.dayStartHour = dayStartHour;
  s.providerId = QStringLiteral("72ad09ef-f41b-4f34-ae6c-a14d22d140cf");
  s.ownerId = QStringLiteral("eea396ba-04d9-4c95-a3a7-7019eb1b2d4c");
  s.name = QStringLiteral("فندق فيلمورا التجريبي");
  s.now = now;
  return s;
}

QByteArray dump(const DemoHotel &h) {
  QJsonObject all;
  for (auto it = h.tables.cbegin(); it != h.tables.cend(); ++it) {
    QJsonArray rows;
    for (const QJsonObject &r : it.value())
      rows.append(r);
    all.insert(it.key(), rows);
  }
  return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

QString text(const QJsonObject &r, const char *key) {
  return r.value(QLatin1String(key)).toString();
}
double number(const QJsonObject &r, const char *key) {
  return r.value(QLatin1String(key)).toDouble();
}

TEST(DemoHotel, TheSameSeedAndMomentGiveTheSameHotelAnotherSeedAnother) {
  const QDateTime now(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC);
  const QByteArray once = dump(standin::generateDemoHotel(plan(now)));
  EXPECT_EQ(dump(standin::generateDemoHotel(plan(now))), once);
  EXPECT_NE(dump(standin::generateDemoHotel(plan(now, 8))), once);
}

// The hotel made at different moments, the business day counted as the
// program counts it (UTC+2, from 06:00): winter, summer, and 03:00 hotel time,
// which still belongs to the day before.
TEST(DemoHotel, HoldsWhatTheFrontDeskShowsOnItsBusinessDay) {
  struct Case {
    QDateTime now;
    QDate businessDate;
  };
  const QList<Case> cases = {
      {QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC), QDate(2026, 12, 14)},
      {QDateTime(QDate(2027, 7, 2), QTime(15, 0), Qt::UTC), QDate(2027, 7, 2)},
      {QDateTime(QDate(2027, 3, 10), QTime(1, 0), Qt::UTC), QDate(2027, 3, 9)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
    const DemoHotel h = standin::generateDemoHotel(plan(c.now));
    ASSERT_EQ(h.businessDate, c.businessDate);
    const QString today = c.businessDate.toString(Qt::ISODate);
    const QString pid = plan(c.now).providerId;
    for (auto it = h.tables.cbegin(); it != h.tables.cend(); ++it)
      if (it.key() != QLatin1String("providers") && it.key() != QLatin1String("profiles") &&
          it.key() != QLatin1String("platform_settings")) {
        for (const QJsonObject &r : it.value())
          ASSERT_EQ(text(r, "provider_id"), pid) << it.key().toStdString();
      }

    // Rooms: 40 on four floors, of four types.
    const QList<QJsonObject> rooms = h.tables.value("hotel_rooms");
    const QList<QJsonObject> types = h.tables.value("room_types");
    EXPECT_EQ(rooms.size(), 40);
    EXPECT_EQ(types.size(), 4);
    QSet<int> floors;
    QSet<QString> numbers;
    for (const QJsonObject &r : rooms) {
      floors.insert(r.value("floor").toInt());
      numbers.insert(text(r, "room_number"));
    }
    EXPECT_EQ(floors, (QSet<int>{1, 2, 3, 4}));
    EXPECT_EQ(numbers.size(), 40);
    double counted = 0;
    for (const QJsonObject &t : types) {
      counted += number(t, "total_rooms");
      EXPECT_GT(number(t, "price_per_night"), 100);
    }
    EXPECT_EQ(counted, 40);
    EXPECT_FALSE(h.tables.value("hotel_price_rules").isEmpty());
    // The kinds the pricing editor knows, so that each rule opens as it prices.
    for (const QJsonObject &r : h.tables.value("hotel_price_rules"))
      EXPECT_TRUE(QStringList({"pct", "fix"}).contains(text(r, "kind"))) << text(r, "name").toStdString();

    // Stays: a year of history, none overlapping another active one in its
    // room (the program refuses such a stay).
    QHash<QString, double> owed; // stay id -> total + extras - discounts - paid
    QHash<QString, QList<std::pair<QString, QString>>> active;
    QString earliest = today;
    int inHouse = 0, arrivals = 0, departures = 0, ahead = 0;
    for (const QJsonObject &s : h.tables.value("hotel_stays")) {
      const QString status = text(s, "status"), in = text(s, "check_in"),
                    out = text(s, "check_out");
      ASSERT_LT(in, out);
      earliest = std::min(earliest, in);
      owed[text(s, "id")] = number(s, "total") - number(s, "paid");
      if (status == QLatin1String("in_house")) {
        ++inHouse;
        EXPECT_LE(in, today);
        EXPECT_GE(out, today);
        departures += out == today;
      }
      if (status == QLatin1String("confirmed")) {
        EXPECT_GE(in, today);
        arrivals += in == today;
        ahead += in > today;
      }
      if (status == QLatin1String("checked_out")) {
        EXPECT_LE(out, today);
      }
      if (status == QLatin1String("in_house") || status == QLatin1String("confirmed")) {
        for (const auto &[otherIn, otherOut] : active[text(s, "room_id")])
          EXPECT_TRUE(out <= otherIn || in >= otherOut) << in.toStdString();
        active[text(s, "room_id")].append({in, out});
      }
    }
    EXPECT_LE(earliest, c.businessDate.addDays(-300).toString(Qt::ISODate));
    EXPECT_GE(inHouse, 20);
    EXPECT_GE(arrivals, 5);
    EXPECT_GE(departures, 3);
    EXPECT_GE(ahead, 50);

    // Money: every method is one the program knows; agency credit names its agency.
    for (const QJsonObject &p : h.tables.value("hotel_payments")) {
      EXPECT_TRUE(kAllPayLabels().contains(text(p, "method"))) << text(p, "method").toStdString();
      if (text(p, "method") == QLatin1String("agency_credit")) {
        EXPECT_FALSE(text(p, "agency_id").isEmpty());
      }
      owed[text(p, "stay_id")] -= number(p, "amount");
    }
    for (const QJsonObject &ch : h.tables.value("hotel_folio_charges"))
      owed[text(ch, "stay_id")] += number(ch, "amount");
    for (const QJsonObject &a : h.tables.value("hotel_adjustments"))
      owed[text(a, "stay_id")] -= number(a, "amount");
    int withBalance = 0;
    for (const QJsonObject &s : h.tables.value("hotel_stays")) {
      const double due = owed.value(text(s, "id"));
      if (text(s, "status") == QLatin1String("checked_out")) {
        EXPECT_NEAR(due, 0, 0.01);
      }
      withBalance += text(s, "status") == QLatin1String("in_house") && due > 0;
    }
    EXPECT_GE(withBalance, 10);
    EXPECT_EQ(h.tables.value("hotel_day_closes").size(), 365);
    EXPECT_EQ(text(h.tables.value("hotel_day_closes").last(), "business_date"),
              c.businessDate.addDays(-1).toString(Qt::ISODate));
    EXPECT_GE(h.tables.value("hotel_expenses").size(), 100);

    // Marketplace requests waiting for an answer, and the staff.
    int pending = 0;
    for (const QJsonObject &b : h.tables.value("bookings"))
      if (text(b, "status") == QLatin1String("pending")) {
        ++pending;
        EXPECT_GT(text(b, "check_in"), today);
        EXPECT_FALSE(text(b, "room_type_id").isEmpty());
      }
    EXPECT_GE(pending, 3);
    QSet<QString> roles;
    for (const auto &st : h.staff)
      roles.insert(st.role);
    EXPECT_TRUE(roles.contains("manager") && roles.contains("reception") &&
                roles.contains("accountant"));
  }
}

// Every room of the demo hotel stores the program's status of what holds it, read as the
// program reads a room: an urgent work order not done on it, a guest in house and a confirmed
// stay placed in it (however far ahead); "cleaning" only for a room a guest left today, and
// "maintenance" with no urgent order as a closure by hand. The moments of the test above.
TEST(DemoHotel, EveryRoomHoldsTheStatusOfTheRoomRule) {
  for (const QDateTime &now : {QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC),
                               QDateTime(QDate(2027, 7, 2), QTime(15, 0), Qt::UTC),
                               QDateTime(QDate(2027, 3, 10), QTime(1, 0), Qt::UTC)}) {
    SCOPED_TRACE(now.toString(Qt::ISODate).toStdString());
    const DemoHotel h = standin::generateDemoHotel(plan(now));
    const QString today = h.businessDate.toString(Qt::ISODate);
    QHash<QString, HotelSystemService::RoomFacts> facts;
    QSet<QString> leftToday;
    for (const QJsonObject &o : h.tables.value("hotel_work_orders"))
      if (text(o, "priority") == QLatin1String("urgent") && text(o, "status") != QLatin1String("done"))
        facts[text(o, "room_id")].urgentOrder = true;
    for (const QJsonObject &s : h.tables.value("hotel_stays")) {
      const QString status = text(s, "status");
      HotelSystemService::RoomFacts &f = facts[text(s, "room_id")];
      f.guestInHouse = f.guestInHouse || status == QLatin1String("in_house");
      f.stayPlaced = f.stayPlaced || status == QLatin1String("confirmed");
      if (status == QLatin1String("checked_out") && text(s, "check_out") == today)
        leftToday.insert(text(s, "room_id"));
    }
    QHash<QString, int> counted;
    for (const QJsonObject &r : h.tables.value("hotel_rooms")) {
      const QString stored = text(r, "status");
      SCOPED_TRACE(text(r, "room_number").toStdString() + " " + stored.toStdString());
      HotelSystemService::RoomFacts f = facts.value(text(r, "id"));
      f.awaitsCleaning = stored == QLatin1String("cleaning");
      f.closedByHand = stored == QLatin1String("maintenance") && !f.urgentOrder;
      if (f.awaitsCleaning) {
        EXPECT_TRUE(leftToday.contains(text(r, "id")));
      }
      EXPECT_EQ(HotelSystemService::roomStatusOf(f), stored);
      ++counted[stored];
    }
    // The desk meets every status on its first run.
    for (const char *status : {"available", "occupied", "reserved", "cleaning", "maintenance"})
      EXPECT_GT(counted.value(QLatin1String(status)), 0) << status;
  }
}

// A sale point's sale sits on the hotel's business day of the moment it was made: one made
// before the day-start hour belongs to the day before, as the desk counts it. The hotel made at
// 03:00 hotel time (still the day before's business day, whose cashier shift is the open one),
// at 06:03 (the sales of the day so far just around the day's start), and with a day that starts
// at 10:00 (the first receipts of the morning still the day before's).
TEST(DemoHotel, OutletSalesSitOnTheHotelsBusinessDayOfTheirMoment) {
  struct Case {
    const char *name;
    QDateTime now;
    int dayStartHour;
  } cases[] = {
      {"03:00 hotel time", QDateTime(QDate(2027, 3, 10), QTime(1, 0), Qt::UTC), 6},
      {"06:03 hotel time", QDateTime(QDate(2027, 3, 10), QTime(4, 3), Qt::UTC), 6},
      {"a day from 10:00", QDateTime(QDate(2026, 12, 14), QTime(12, 30), Qt::UTC), 10},
  };
  int beforeDayStart = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DemoHotel h = standin::generateDemoHotel(plan(c.now, 7, c.dayStartHour));
    const auto dayOf = [&](const QString &at) {
      const QDateTime t = QDateTime::fromString(at, Qt::ISODateWithMs);
      EXPECT_TRUE(t.isValid()) << at.toStdString();
      return BusinessClock::businessDateAt(t, c.dayStartHour).toString(Qt::ISODate);
    };
    int sales = 0;
    for (const QJsonObject &s : h.tables.value("hotel_outlet_sales")) {
      SCOPED_TRACE(text(s, "receipt_no").toStdString() + " " + text(s, "created_at").toStdString());
      EXPECT_EQ(text(s, "date"), dayOf(text(s, "created_at")));
      EXPECT_LE(text(s, "date"), h.businessDate.toString(Qt::ISODate));
      ++sales;
      const QDateTime made = QDateTime::fromString(text(s, "created_at"), Qt::ISODateWithMs);
      beforeDayStart += BusinessClock::onHotelClock(made).time().hour() < c.dayStartHour;
    }
    EXPECT_GT(sales, 0);
    // Their cash went into the box on the same day.
    for (const QJsonObject &m : h.tables.value("hotel_treasury_moves"))
      if (text(m, "ref_type") == QLatin1String("outlet")) {
        EXPECT_EQ(text(m, "date"), dayOf(text(m, "at"))) << text(m, "desc").toStdString();
      }
  }
  EXPECT_GT(beforeDayStart, 0); // the sales this test is about
}

// Every demo employee a desk offers a sign-in code to ("تعيين رمز": all but
// the manager, who signs in with a password) takes one through the call the
// staff screen makes, with the owner signed in on the desk.
class DemoStaffDesk : public test::DesktopStandInFixture {
protected:
  void SetUp() override {
    DesktopStandInFixture::SetUp();
    connectDesk();
  }
};

TEST_F(DemoStaffDesk, EveryEmployeeCanBeGivenASignInCode) {
  const QString pid = QStringLiteral("72ad09ef-f41b-4f34-ae6c-a14d22d140cf");
  ASSERT_TRUE(standIn
                  ->seed({{"demo_hotel",
                           QJsonObject{{"seed", 3}, {"provider_id", pid}, {"owner_id", ownerId}}}})
                  .isEmpty());
  const SignInResult owner = test::run(DesktopAuth::adminLogin(kOwnerEmail, kOwnerPassword));
  ASSERT_TRUE(owner.user) << owner.err.value_or("").toStdString();
  DesktopAuth::setCurrentUser(owner.user);

  QHash<QString, QString> roleOf;
  for (const QJsonObject &r : standIn->rows("hotel_staff_roles"))
    roleOf.insert(text(r, "employee_id"), text(r, "role"));
  int offered = 0;
  for (const QJsonObject &e : standIn->rows("provider_employees")) {
    if (roleOf.value(text(e, "id")) == QLatin1String("manager")) continue;
    SCOPED_TRACE(text(e, "full_name").toStdString());
    ++offered;
    const ActivationResult made = test::run(StaffAccountsService::activate(
        pid, text(e, "id"), QStringLiteral("736152"), QStringLiteral("emp%1").arg(offered)));
    EXPECT_TRUE(made.ok);
    EXPECT_EQ(made.msg, std::nullopt);
  }
  EXPECT_EQ(offered, 5);
}

} // namespace
