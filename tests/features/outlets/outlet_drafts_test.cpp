#include "features/outlets/outlet_drafts.h"

#include "support/qstring_print.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray stored(const QJsonObject &o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TEST(OutletDrafts, NumbersAndRemoval) {
  OutletDrafts d;
  d.cur().mode = u"room"_s;
  d.cur().n = 5;
  d.removeCurrent(); // the only one: invoice 1 again, same pay mode
  ASSERT_EQ(d.all().size(), 1);
  EXPECT_EQ(d.cur().n, 1);
  EXPECT_EQ(d.cur().mode, u"room"_s);
  EXPECT_EQ(d.next(), 2);

  d.add(); // 2
  d.removeCurrent();
  d.add(); // 3: numbers are not reused while others remain
  EXPECT_EQ(d.cur().n, 3);
  d.add(); // 4, three invoices: 1, 3, 4
  EXPECT_FALSE(d.switchTo(2));
  EXPECT_FALSE(d.switchTo(7));
  EXPECT_TRUE(d.switchTo(0));
  d.removeCurrent();
  EXPECT_EQ(d.current(), 0);
  EXPECT_EQ(d.cur().n, 3);
  EXPECT_TRUE(d.switchTo(1));
  d.removeCurrent();
  EXPECT_EQ(d.current(), 0);
  EXPECT_EQ(d.cur().n, 3);
}

TEST(OutletDrafts, RestoreRules) {
  const QJsonObject one{{"n", 3}, {"cart", QJsonObject{{"a", 2.7}, {"b", 0}, {"c", -2}}}};
  struct Case {
    const char *name;
    QByteArray text;
    bool restored;
    int cur;
    qint64 next;
  };
  const QList<Case> cases = {
      {"cur past the end", stored({{"cur", 7}, {"next", 4}, {"drafts", QJsonArray{one, one}}}),
       true, 1, 4},
      {"negative cur", stored({{"cur", -3}, {"next", 4}, {"drafts", QJsonArray{one}}}), true, 0, 4},
      {"next from the numbers",
       stored({{"drafts", QJsonArray{one, QJsonObject{{"n", 8}}}}}), true, 0, 9},
      {"empty list", stored({{"drafts", QJsonArray{}}}), false, 0, 2},
      {"not json", "{drafts", false, 0, 2},
      {"drafts not a list", stored({{"drafts", QJsonObject{}}}), false, 0, 2},
      {"text where a number belongs",
       stored({{"drafts", QJsonArray{QJsonObject{{"n", "3"}}}}}), false, 0, 2},
      {"nothing stored", QByteArray(), false, 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OutletDrafts d;
    EXPECT_EQ(d.decode(c.text), c.restored);
    EXPECT_EQ(d.current(), c.cur);
    EXPECT_EQ(d.next(), c.next);
    if (!c.restored) {
      EXPECT_EQ(d.all().size(), 1);
    }
  }
  OutletDrafts d;
  ASSERT_TRUE(d.decode(stored({{"drafts", QJsonArray{QJsonObject{
                                             {"cart", QJsonObject{{"a", 2.7}, {"b", 0}, {"c", -2}}},
                                             {"mode", "card"}}}}})));
  ASSERT_EQ(d.cur().cart.lines().size(), 1);
  EXPECT_EQ(d.cur().cart.qty(u"a"_s), 2);
  EXPECT_EQ(d.cur().mode, u"cash"_s);
  EXPECT_EQ(d.cur().n, 1);
}

TEST(OutletDrafts, WrittenAndReadBack) {
  OutletDrafts d;
  d.cur().cart.inc(u"i1\u0001حار"_s);
  d.cur().table = u"طاولة 4"_s;
  d.cur().mode = u"svc"_s;
  d.cur().svc = u"sadad"_s;
  d.cur().recv = u"٥٠"_s;
  d.add();
  OutletDrafts back;
  ASSERT_TRUE(back.decode(d.encode()));
  EXPECT_EQ(back.current(), 1);
  EXPECT_EQ(back.next(), 3);
  const OutletDraft &first = back.all().at(0);
  EXPECT_EQ(first.cart.qty(u"i1\u0001حار"_s), 1);
  EXPECT_EQ(first.table, u"طاولة 4"_s);
  EXPECT_EQ(first.svc, u"sadad"_s);
  EXPECT_EQ(first.recv, u"٥٠"_s);
  EXPECT_EQ(first.mode, u"svc"_s);
}

} // namespace
