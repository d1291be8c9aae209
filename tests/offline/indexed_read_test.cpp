#include "support/time_zone.h"
#include "test_support.h"

#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/table_catalogue.h"
#include "offline/value_rules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using K = IndexedColumn::Kind;
const QString kIndexed = QStringLiteral("ix_probe");
const QString kPlain = QStringLiteral("ix_plain");
const QStringList kColumns = {"a", "b", "c", "id"};

// Values that meet every comparison rule: texts on both sides of the
// surrogates, date-times in several zones (two of them one instant), dates,
// numbers and their texts, flags, lists, maps.
const QJsonValue kValues[] = {
    "", "a", "b", "ب", QString::fromUtf8("😀"), QString(QChar(0xE000)), "2026-03-01", "2026-03-02",
    "2026-03-01T10:00:00Z", "2026-03-01T12:00:00+02:00", "2026-03-01T09:59:59.5-00:30",
    "2026-03-01T10:00:00", "2026-03-01T10:00:00.000001Z", "+012026-01-01T00:00:00Z",
    "2026-13-45T99:00:00Z", "5", "5.5", "true", "null", 5, 5.5, 0, -1, 1e21, true, false,
    QJsonValue(), QJsonArray{1}, QJsonObject{{"x", 1}},
    // A lone surrogate among texts of plain letters.
    "A", QString(QChar(0xD800)), QString(QChar(0xDFFF)) + "a",
    // Numbers past 2^53, where a double equals many
    // integers, and beyond the 64-bit integers.
    9.223372036854775808e18, QJsonValue(qint64(9223372036854775807LL)),
    QJsonValue(qint64(9223372036854775296LL)), QJsonValue(qint64(9223372036854775295LL)), 9.2e18,
    QJsonValue(qint64(9200000000000000001LL)), -9.223372036854775808e18,
    QJsonValue(qint64(-9223372036854775807LL)), 1e300, -1e300,
    // Date-times without a zone, around the ones above.
    "2026-03-01T04:00:00", "2026-03-01T19:30:00", "2026-02-28T23:00:00"};

using test::TimeZone;

class IndexedRead : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    TableCatalogue::add(
        {.name = kIndexed, .indexed = {{"a", K::Value}, {"b", K::Value}, {"c", K::Time}}});
    TableCatalogue::add({.name = kPlain});
  }
  void SetUp() override { OfflineClient::resetForTests(); }
  void TearDown() override { OfflineClient::resetForTests(); }

  QJsonValue pick() { return kValues[rnd.bounded(int(std::size(kValues)))]; }

  Row randomDoc(int i) {
    Row r{{"id", QString::number(i)}};
    for (const char *c : {"a", "b", "c"})
      if (rnd.bounded(8) != 0) r.insert(c, pick()); // else missing
    return r;
  }

  void putBoth(const Row &r) {
    for (const QString &t : {kIndexed, kPlain})
      LocalDb::put(t, keyOf(t, r), r);
  }

  // One random query, run on both tables.
  void compareOnce(int round) {
    std::vector<std::function<void(LocalQuery &)>> steps;
    QString said;
    const int filters = 1 + int(rnd.bounded(3));
    for (int f = 0; f < filters; ++f) {
      const QString col = kColumns[rnd.bounded(int(kColumns.size()))];
      const QJsonValue v = col == "id" ? QJsonValue(QString::number(rnd.bounded(90))) : pick();
      const int op = int(rnd.bounded(9));
      said += QStringLiteral(" %1:%2:%3").arg(op).arg(col, ValueRules::textForm(v));
      switch (op) {
      case 0:
        steps.push_back([=](LocalQuery &q) { q.eq(col, v); });
        break;
      case 1:
        steps.push_back([=](LocalQuery &q) { q.neq(col, v); });
        break;
      case 2:
        steps.push_back([=](LocalQuery &q) { q.gt(col, v); });
        break;
      case 3:
        steps.push_back([=](LocalQuery &q) { q.gte(col, v); });
        break;
      case 4:
        steps.push_back([=](LocalQuery &q) { q.lt(col, v); });
        break;
      case 5:
        steps.push_back([=](LocalQuery &q) { q.lte(col, v); });
        break;
      case 6: {
        QJsonArray list{v};
        for (int n = int(rnd.bounded(4)); n > 0; --n)
          list.append(col == "id" ? QJsonValue(QString::number(rnd.bounded(90))) : pick());
        said += QStringLiteral("+%1").arg(list.size());
        steps.push_back([=](LocalQuery &q) { q.inFilter(col, list); });
        break;
      }
      case 7:
        steps.push_back([=](LocalQuery &q) { q.not_(col, "is", QJsonValue()); });
        break;
      default:
        steps.push_back([=](LocalQuery &q) { q.not_(col, "eq", v); });
        break;
      }
    }
    const bool ordered = rnd.bounded(3) == 0;
    QStringList got[2];
    for (int t = 0; t < 2; ++t) {
      LocalQuery q = OfflineClient::instance().from(t == 0 ? kIndexed : kPlain);
      q.select("id");
      for (const auto &step : steps)
        step(q);
      if (ordered) q.order("a").limit(7);
      for (const Row &r : test::await(q.exec()).rows())
        got[t] << r.value("id").toString();
    }
    ASSERT_EQ(got[0], got[1]) << "round " << round << ":" << said.toStdString();
  }

  QRandomGenerator rnd{11};
  test::FreshDb db;
};

// The indexed path reads only the documents its columns say may pass; it must
// give exactly what checking every document gives.
TEST_F(IndexedRead, RandomFiltersGiveWhatCheckingEveryDocumentGives) {
  // The documents are written nine hours east of UTC...
  const TimeZone zone("XST-9");
  LocalDb::tx([&] {
    for (int i = 0; i < 80; ++i)
      putBoth(randomDoc(i));
  });
  for (int round = 0; round < 600; ++round)
    ASSERT_NO_FATAL_FAILURE(compareOnce(round));

  // Writes, some rolled back, and a reopen keep both paths alike.
  for (int round = 0; round < 12; ++round) {
    try {
      LocalDb::tx([&] {
        for (int j = 0; j < 8; ++j) {
          const int i = int(rnd.bounded(90));
          if (rnd.bounded(4) == 0)
            for (const QString &t : {kIndexed, kPlain})
              LocalDb::remove(t, QString::number(i));
          else
            putBoth(randomDoc(i));
        }
        if (round % 3 == 0) throw std::runtime_error("rolled back");
      });
    } catch (const std::runtime_error &) {
    }
    if (round == 6) LocalDb::reopen();
    for (int q = 0; q < 40; ++q)
      ASSERT_NO_FATAL_FAILURE(compareOnce(1000 * round + q));
  }

  // ...and read again seven hours west of it.
  TimeZone::set("YST7");
  for (int round = 0; round < 300; ++round)
    ASSERT_NO_FATAL_FAILURE(compareOnce(100000 + round));
}

// Documents written around the store, and documents stored before their
// columns were indexed, are found through the index.
TEST_F(IndexedRead, DocumentsStoredWithoutTheirColumnsAreFilledIn) {
  LocalDb::db().exec("INSERT INTO docs(tbl,k,json) VALUES('ix_probe','x','{\"id\":\"x\",\"a\":"
                     "\"2026-03-01T10:00:00Z\"}')");
  const auto found = [] {
    return test::await(OfflineClient::instance()
                           .from(kIndexed)
                           .select("id")
                           .gte("a", "2026-03-01T11:00:00+02:00")
                           .exec())
        .rows()
        .size();
  };
  EXPECT_EQ(found(), 1);

  // A replica of an earlier version: the documents alone, no layout noted.
  LocalDb::db().exec("UPDATE docs SET v0 = NULL, v1 = NULL, v2 = NULL");
  LocalDb::setMeta("ix:ix_probe", std::nullopt);
  LocalDb::initAt(db.dir());
  EXPECT_EQ(found(), 1);
}

TEST(TableCatalogueIndexed, SealedTablesKeepNoValueInTheClearAndSlotsAreLimited) {
  using C = IndexedColumn;
  EXPECT_THROW(TableCatalogue::add({.name = "ix_sealed",
                                    .sealed = true,
                                    .indexed = {{"stay_id", K::ForeignId}, {"amount", K::Value}}}),
               std::logic_error);
  QList<C> nine;
  for (int i = 0; i < 9; ++i)
    nine << C{QStringLiteral("c%1").arg(i), K::Value};
  EXPECT_THROW(TableCatalogue::add({.name = "ix_wide", .indexed = nine}), std::logic_error);
  EXPECT_EQ(TableCatalogue::find("ix_sealed"), nullptr);
  EXPECT_NO_THROW(TableCatalogue::add(
      {.name = "ix_sealed", .sealed = true, .indexed = {{"stay_id", K::ForeignId}}}));
}

} // namespace
