/*
 * Checks the cashier's open invoices: how they are numbered, added, switched and removed, and how
 * they are written to JSON and read back. Text that decode() cannot accept leaves a single fresh
 * invoice, while a bad number or quantity inside acceptable text is repaired or dropped. Most
 * decoding cases use hand-built JSON from stored(), so they can hold values the program would not
 * write itself; the last test takes its text from encode().
 */
#include "features/outlets/outlet_drafts.h"

#include "support/qstring_print.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Turns a hand-built object into the bytes that decode() reads.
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
  // The argument is a position, not an invoice number. Position 2 is already current, since add()
  // moves to the new invoice, and 7 is past the end; neither counts as a switch.
  EXPECT_FALSE(d.switchTo(2));
  EXPECT_FALSE(d.switchTo(7));
  EXPECT_TRUE(d.switchTo(0));
  // Removing the first of 1, 3, 4 keeps position 0, which now holds invoice 3.
  d.removeCurrent();
  EXPECT_EQ(d.current(), 0);
  EXPECT_EQ(d.cur().n, 3);
  EXPECT_TRUE(d.switchTo(1));
  // Here the last position is removed, so the current one steps back from 1 to 0.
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
  // A position outside the list is brought to its nearest end: 7 of two invoices becomes 1, and -3
  // becomes 0. The next number must exceed every number in use, so a stored 2 beside invoice 3
  // becomes 4, and with 3 and 8 and nothing stored it is 9. One value of the wrong type refuses
  // the whole text.
  const QList<Case> cases = {
      {"cur past the end",
       stored({{"cur", 7}, {"next", 5}, {"drafts", QJsonArray{one, QJsonObject{{"n", 4}}}}}), true, 1, 5},
      {"next below a number", stored({{"next", 2}, {"drafts", QJsonArray{one}}}), true, 0, 4},
      {"next out of range", stored({{"next", 1e300}, {"drafts", QJsonArray{one}}}), true, 0, 4},
      {"negative cur", stored({{"cur", -3}, {"next", 4}, {"drafts", QJsonArray{one}}}), true, 0, 4},
      {"next from the numbers",
       stored({{"drafts", QJsonArray{one, QJsonObject{{"n", 8}}}}}), true, 0, 9},
      {"empty list", stored({{"drafts", QJsonArray{}}}), false, 0, 2},
      {"not json", "{drafts", false, 0, 2},
      {"drafts not a list", stored({{"drafts", QJsonObject{}}}), false, 0, 2},
      {"text where a number belongs",
       stored({{"drafts", QJsonArray{QJsonObject{{"n", "3"}}}}}), false, 0, 2},
      {"a cart line that is not a pair",
       stored({{"drafts", QJsonArray{QJsonObject{{"cart", QJsonArray{QJsonArray{"a"}}}}}}}), false, 0, 2},
      {"nothing stored", QByteArray(), false, 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OutletDrafts d;
    EXPECT_EQ(d.decode(c.text), c.restored);
    EXPECT_EQ(d.current(), c.cur);
    EXPECT_EQ(d.next(), c.next);
    // A refused text still leaves one invoice, as there has to be a current one.
    if (!c.restored) {
      EXPECT_EQ(d.all().size(), 1);
    }
  }
  OutletDrafts d;
  ASSERT_TRUE(d.decode(stored({{"drafts", QJsonArray{QJsonObject{
                                             {"cart", QJsonObject{{"a", 2.7}, {"b", 0}, {"c", -2}}},
                                             {"mode", "card"}}}}})));
  // Only one line remains: 2.7 is cut to 2, while 0 and -2 are dropped.
  ASSERT_EQ(d.cur().cart.lines().size(), 1);
  EXPECT_EQ(d.cur().cart.qty(u"a"_s), 2);
  // A stored pay mode of "card" is not kept and reads as cash.
  EXPECT_EQ(d.cur().mode, u"cash"_s);
  EXPECT_EQ(d.cur().n, 1);
}

// Stored invoices are read with the bounds of the program's own: a number
// given twice or out of range gets the next free one, so removing by number
// takes the invoice meant; a quantity no taps can give drops its line.
TEST(OutletDrafts, StoredValuesKeepTheProgramsBounds) {
  // Each invoice gets its own cart key, so it can still be recognised once its number has changed.
  const auto invoice = [](QJsonValue n, const char *key) {
    return QJsonObject{{"n", n}, {"cart", QJsonObject{{QString::fromLatin1(key), 1}}}};
  };
  OutletDrafts d;
  ASSERT_TRUE(d.decode(stored({{"cur", 1},
                               {"drafts", QJsonArray{invoice(2, "a"), invoice(2, "b"), invoice(0, "c"),
                                                     invoice(-1e300, "d")}}})));
  QList<qint64> numbers;
  for (const OutletDraft &x : d.all())
    numbers << x.n;
  // The first 2 keeps its number; the second 2, the 0 and the huge negative take 3, 4 and 5 in
  // turn.
  EXPECT_EQ(numbers, (QList<qint64>{2, 3, 4, 5}));
  EXPECT_EQ(d.next(), 6);
  // The current invoice is the second, renumbered to 3. Had both stayed 2, removal by number could
  // have taken the first, whose cart is checked below.
  ASSERT_TRUE(d.removeNumber(d.cur().n)); // the current one was sold
  ASSERT_EQ(d.all().size(), 3);
  EXPECT_EQ(d.all().at(0).cart.qty(u"a"_s), 1);

  struct Case {
    const char *what;
    double stored;
    qint64 read; // 0: the line is dropped
  };
  // With a price of 1000, a quantity of 1e17 would total 1e20, beyond the roughly 9.2e18 a qint64
  // holds.
  const QList<Case> cases{
      {"the most a line holds", 9999, 9999},
      {"one past it", 10000, 0},
      {"a total past the 64 bits", 1e17, 0},
      {"past every whole number", 1e300, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OutletDrafts q;
    ASSERT_TRUE(q.decode(stored({{"drafts", QJsonArray{QJsonObject{{"cart", QJsonObject{{"a", c.stored}, {"b", 2}}}}}}})));
    EXPECT_EQ(q.cur().cart.qty(u"a"_s), c.read);
    // Dropping one line leaves the rest of the invoice intact.
    EXPECT_EQ(q.cur().cart.qty(u"b"_s), 2);
    EXPECT_EQ(q.cur().cart.total({{u"a"_s, 1000}, {u"b"_s, 1000}}), 1000 * (c.read + 2));
  }
  // Taps stop at the same bound.
  OutletCart cart;
  cart.put(u"a"_s, OutletCart::kMaxQty);
  cart.inc(u"a"_s);
  EXPECT_EQ(cart.qty(u"a"_s), OutletCart::kMaxQty);
}

TEST(OutletDrafts, WrittenAndReadBack) {
  OutletDrafts d;
  // The keys are taken in the order z, i1, b, which is not alphabetical. A JSON object would
  // return them sorted, so this order shows whether the sequence itself is stored.
  d.cur().cart.put(u"z"_s, 2);
  d.cur().cart.inc(u"i1\u0001حار"_s);
  d.cur().cart.inc(u"b"_s);
  d.cur().table = u"طاولة 4"_s;
  d.cur().mode = u"svc"_s;
  d.cur().svc = u"sadad"_s;
  // The received amount is kept as typed, Arabic digits included, and not as a number.
  d.cur().recv = u"٥٠"_s;
  d.add();
  OutletDrafts back;
  ASSERT_TRUE(back.decode(d.encode()));
  // add() made the second invoice current, and that position is stored as well.
  EXPECT_EQ(back.current(), 1);
  EXPECT_EQ(back.next(), 3);
  const OutletDraft &first = back.all().at(0);
  EXPECT_EQ(first.cart.qty(u"i1\u0001حار"_s), 1);
  EXPECT_EQ(first.cart.qty(u"z"_s), 2);
  EXPECT_EQ(first.table, u"طاولة 4"_s);
  EXPECT_EQ(first.svc, u"sadad"_s);
  EXPECT_EQ(first.recv, u"٥٠"_s);
  EXPECT_EQ(first.mode, u"svc"_s);
  // The lines come back in the order they were taken.
  QStringList keys;
  for (const OutletCart::Line &l : first.cart.lines())
    keys << l.key;
  EXPECT_EQ(keys, (QStringList{u"z"_s, u"i1\u0001حار"_s, u"b"_s}));
  // An invoice stored with its cart as an object still reads.
  OutletDrafts old;
  ASSERT_TRUE(old.decode(stored({{"drafts", QJsonArray{QJsonObject{{"cart", QJsonObject{{"m", 2}, {"a", 1}}}}}}})));
  EXPECT_EQ(old.cur().cart.qty(u"m"_s), 2);
  EXPECT_EQ(old.cur().cart.qty(u"a"_s), 1);
}

} // namespace
