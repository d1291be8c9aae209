/*
 * Checks the reservation list, the room tape, stay prices, the rules for booking input and the
 * drawing of a list row, without opening a screen. Sample stays are built from day numbers, with 0
 * for today, and results are compared by guest name, so names within one set of stays must differ.
 * Most tests run a table of cases through one function. The capacities in HsData are shared state,
 * so the test that changes them resets them before and after.
 */
#include "features/stays/hs_data.h"
#include "features/front_desk/screens/reservations/res_list_model.h"
#include "features/front_desk/screens/reservations/res_logic.h"
#include "features/rates/hotel_contracts_service.h"

#include "support/text_recorder.h"

#include <QDateTime>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using S = HsResStatus;

// Phone and type are the same for each stay, so a search can tell stays apart only by name or
// room. The day of departure is not a night of the stay.
HsReservation res(const QString &guest, S status, int in, int out,
                  std::optional<QString> room = std::nullopt, bool platform = false) {
  HsReservation r;
  r.id = guest;
  r.guest = guest;
  r.phone = "0912345678";
  r.type = "مزدوجة";
  r.status = status;
  r.inDay = in;
  r.outDay = out;
  r.room = std::move(room);
  r.platform = platform;
  return r;
}

QStringList guests(const QList<HsReservation> &all, const QList<int> &rows) {
  QStringList out;
  for (int i : rows)
    out << all[i].guest;
  return out;
}

const QList<HsReservation> kStays = {
    res("سالم أحمد", S::inHouse, -2, 1, "101"),        res("منى علي", S::checkedOut, -5, 0, "102"),
    res("خالد عمر", S::checkedOut, -3, 2, "103"), // left before its planned day
    res("هدى سعيد", S::checkedOut, -9, -4, "101"),     res("نور الدين", S::confirmed, 1, 3),
    res("زبون", S::pending, 2, 4, std::nullopt, true), res("عادل", S::cancelled, 0, 2),
};

} // namespace

// Seven stays less the cancelled one make 6. Of the three checked out, those planned to leave on
// day 0 and day 2 count under today, the one of day -4 under old. Confirmed and pending make the 2
// of cf.
TEST(ResList, FilterCountsIgnoreTheSearch) {
  // all, in, today, old, cf
  EXPECT_EQ(resv::counts(kStays), QList<int>({6, 1, 2, 1, 2}));
}

TEST(ResList, FiltersAndSearchTogether) {
  struct Case {
    const char *filter;
    const char *search;
    QStringList listed;
  };
  // An unknown filter acts like all, and a search of spaces like none. The search text is trimmed,
  // then looked for in name, phone and room in that order, so 5678 103 matches the phone's end and
  // the room.
  const Case cases[] = {
      {"all", "", {"سالم أحمد", "منى علي", "خالد عمر", "هدى سعيد", "نور الدين", "زبون"}},
      {"in", "", {"سالم أحمد"}},
      {"in", "منى", {}},
      // Latest check-in first for those who left.
      {"today", "", {"خالد عمر", "منى علي"}},
      {"old", "", {"هدى سعيد"}},
      {"cf", "", {"نور الدين", "زبون"}},
      {"nonsense", "", {"سالم أحمد", "منى علي", "خالد عمر", "هدى سعيد", "نور الدين", "زبون"}},
      {"all", "   ", {"سالم أحمد", "منى علي", "خالد عمر", "هدى سعيد", "نور الدين", "زبون"}},
      {"all", " 101 ", {"سالم أحمد", "هدى سعيد"}},
      // The three fields are one line: a search may cross the space between them.
      {"all", "أحمد 0912", {"سالم أحمد"}},
      {"all", "5678 103", {"خالد عمر"}},
      {"all", "0000", {}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.filter) + " / " + k.search);
    EXPECT_EQ(guests(kStays, resv::listed(kStays, k.filter, k.search)), k.listed);
  }
}

TEST(ResList, SearchIsCaseSensitive) {
  // Arabic letters have no case, so the names in kStays cannot show this and a Latin one is
  // needed.
  HsReservation r = res("John Smith", S::inHouse, 0, 1);
  EXPECT_TRUE(resv::matches(r, "John"));
  EXPECT_FALSE(resv::matches(r, "john"));
}

TEST(ResTape, ColoursFollowTheRules) {
  using namespace resv;
  const QList<HsRoom> rooms = {
      {"101", 1, "مزدوجة", HsRoomStatus::occupied, "r1"},
      {"102", 1, "مزدوجة", HsRoomStatus::maintenance, "r2"},
      {"103", 1, "مزدوجة", HsRoomStatus::available, "r3"},
  };
  const QList<HsReservation> all = {
      res("سالم أحمد علي", S::confirmed, 0, 2),             // unassigned, internal
      res("زبون", S::pending, 1, 3),                        // pending: not on the tape
      res("غادر", S::checkedOut, -1, 3, "101"),             // checked out: no colour
      res("أول", S::inHouse, -1, 1, "101"),                 // first on 101
      res("ثانٍ", S::inHouse, 0, 2, "101", true),            // shares a day: a lane of its own
      res("صيانة", S::confirmed, 2, 4, "102", true),        // a stay on a room in maintenance
      res("نزيل", S::confirmed, 8, 12, std::nullopt, true), // accepted booking, no stay yet
  };
  // Column = day + 1. Stays without a room come first, one row each, then the rooms in order, with
  // a further row where stays overlap: 2 unassigned, 2 for room 101 and 1 each for 102 and 103
  // make 6.
  const QList<TapeRow> rows = tape(rooms, all);
  ASSERT_EQ(rows.size(), 6);
  const QColor none;
  // The label takes only the first word of the guest's name; the bar checked further down carries
  // it whole.
  EXPECT_EQ(rows[0].label, "غير معيّنة · سالم");
  EXPECT_EQ(rows[0].labelColor, kUnassignedLabel);
  EXPECT_EQ(rows[1].label, "غير معيّنة · نزيل");
  EXPECT_EQ(rows[2].label, "101 مزدوجة");
  EXPECT_TRUE(rows[2].bold);
  // Columns are the days -1..9.
  const std::array<QColor, kTapeDays> unassigned = {
      none, kUnassignedCell, kUnassignedCell, none, none, none, none, none, none, none, none};
  EXPECT_EQ(rows[0].cells, unassigned);
  // Day 8 is column 9 and the window ends with day 9 in column 10, so the stay until day 12 shows
  // two of its four nights.
  EXPECT_EQ(rows[1].cells[9], kUnassignedCell);
  EXPECT_EQ(rows[1].cells[8], none);
  const std::array<QColor, kTapeDays> r101 = {kOwnCell, kOwnCell, none, none, none, none,
                                              none,     none,     none, none, none};
  EXPECT_EQ(rows[2].cells, r101);
  EXPECT_EQ(rows[3].label, "101 مزدوجة");
  // Both stays on 101 hold day 0, which is column 1, so the second moves to its own row. Its
  // platform flag gives it the other colour.
  const std::array<QColor, kTapeDays> r101second = {none, kZvCell, kZvCell, none, none, none,
                                                    none, none,    none,    none, none};
  EXPECT_EQ(rows[3].cells, r101second);
  // Maintenance fills the row, but a stay is painted over it: the nights of days 2 and 3 take
  // columns 3 and 4.
  const std::array<QColor, kTapeDays> r102 = {kMaintenanceCell, kMaintenanceCell, kMaintenanceCell,
                                              kZvCell,          kZvCell,          kMaintenanceCell,
                                              kMaintenanceCell, kMaintenanceCell, kMaintenanceCell,
                                              kMaintenanceCell, kMaintenanceCell};
  EXPECT_EQ(rows[4].cells, r102);
  EXPECT_EQ(rows[5].cells, (std::array<QColor, kTapeDays>{}));
  // Each stay is one bar named by its guest, cut at the window's ends.
  using Stay = TapeRow::Stay;
  EXPECT_EQ(rows[0].stays, (QList<Stay>{{1, 2, "سالم أحمد علي"}}));
  EXPECT_EQ(rows[1].stays, (QList<Stay>{{9, 2, "نزيل"}}));
  EXPECT_EQ(rows[2].stays, (QList<Stay>{{0, 2, "أول"}}));
  EXPECT_EQ(rows[3].stays, (QList<Stay>{{1, 2, "ثانٍ"}}));
  EXPECT_EQ(rows[4].stays, (QList<Stay>{{3, 2, "صيانة"}}));
  EXPECT_TRUE(rows[5].stays.isEmpty());
  EXPECT_EQ(emptyCell(1), kTodayEmpty);
  EXPECT_EQ(emptyCell(0), QColor(Qt::white));
}

// Stays of one room that share a day are each drawn whole, on a row of their own under the room;
// a room whose stays only follow one another keeps one row.
TEST(ResTape, StaysThatShareADayAreEachDrawnWhole) {
  using namespace resv;
  using Stay = TapeRow::Stay;
  const QList<HsRoom> rooms = {{"201", 2, "مفردة", HsRoomStatus::occupied, "r201"}};
  struct Case {
    const char *what;
    QList<HsReservation> stays; // all on room 201
    QList<QList<Stay>> rows;    // the bars of each row of room 201
  };
  // In the fourth case the long stay fills the first row, the second stay opens another, and the
  // third arrives on day 3 as the second leaves, so it fits in behind it. In the last case only
  // the stay until day 1 reaches the window, as columns 0 and 1, and the earlier overlaps open no
  // row.
  const Case cases[] = {
      {"two over the same days",
       {res("سالم", S::confirmed, 1, 3, "201"), res("منى", S::confirmed, 1, 3, "201", true)},
       {{{2, 2, "سالم"}}, {{2, 2, "منى"}}}},
      {"the second ends a day later",
       {res("سالم", S::confirmed, 1, 2, "201"), res("منى", S::confirmed, 1, 3, "201")},
       {{{2, 1, "سالم"}}, {{2, 2, "منى"}}}},
      {"one ends the day the next starts",
       {res("سالم", S::inHouse, -1, 2, "201"), res("منى", S::confirmed, 2, 5, "201")},
       {{{0, 3, "سالم"}, {3, 3, "منى"}}}},
      {"a long one over two that follow each other",
       {res("سالم", S::confirmed, 0, 6, "201"), res("منى", S::confirmed, 1, 3, "201"),
        res("خالد", S::confirmed, 3, 5, "201")},
       {{{1, 6, "سالم"}}, {{2, 2, "منى"}, {4, 2, "خالد"}}}},
      {"shared days before the window only",
       {res("سالم", S::checkedOut, -6, -2, "201"), res("منى", S::inHouse, -4, 1, "201"),
        res("خالد", S::confirmed, -5, -2, "201")},
       {{{0, 2, "منى"}}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const QList<TapeRow> rows = tape(rooms, k.stays);
    ASSERT_EQ(rows.size(), k.rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows[i].label, "201 مفردة");
      EXPECT_EQ(rows[i].stays, k.rows[i]);
      // Every cell of a bar has its stay's colour, every other cell is empty.
      std::array<QColor, kTapeDays> cells{};
      for (const Stay &bar : rows[i].stays) {
        // Names differ within a case, so a bar's name leads back to its stay and to the platform
        // flag that picks the colour.
        const auto r = std::find_if(k.stays.cbegin(), k.stays.cend(),
                                    [&](const HsReservation &s) { return s.guest == bar.guest; });
        for (int c = bar.column; c < bar.column + bar.days; ++c)
          cells[size_t(c)] = r->platform ? kZvCell : kOwnCell;
      }
      EXPECT_EQ(rows[i].cells, cells);
    }
  }
}

// The base covers the whole stay, here three nights. A category replaces the contract only when
// strictly cheaper, and the discounts are not combined: 10% and 15% on 1000 give 850, not 765.
TEST(ResPrice, ContractOnlyWhenCheaperCategoryOnlyWhenStrictlyCheaperNeverBoth) {
  const QDateTime day(QDate(2026, 6, 10), QTime(12, 0));
  HotelCompany pct;
  pct.id = "c1";
  pct.name = "الواحة";
  pct.type = "percent";
  pct.percent = 10;
  // The copy keeps the 10 percent, which a fixed contract must ignore: without a price for the
  // room type the net is 1000, not 900. With one, three nights at 280 make 840.
  HotelCompany fixed = pct;
  fixed.type = "fixed";
  fixed.fixed = {{"مزدوجة", 280}};
  HotelCompany dear = fixed;
  // Three nights at 400 make 1200, above the base of 1000, so this contract is dropped.
  dear.fixed = {{"مزدوجة", 400}};
  HotelCompany expired = pct;
  // Both ends of the validity are dates: a contract ending on the 9th is over for a stay on the
  // 10th, while one starting on the 10th already counts.
  expired.validTo = QDate(2026, 6, 9);
  HotelCompany starts = pct;
  starts.validFrom = QDate(2026, 6, 10);
  HotelCompany none = pct;
  // The 10 percent is still set here and in the inactive copy, so the type or the flag alone has
  // to switch the contract off.
  none.type = "none";
  HotelCompany inactive = pct;
  inactive.active = false;
  const auto cat = [](double p, bool active = true) {
    GuestCategory g;
    g.id = "g";
    g.name = "أعضاء";
    g.percent = p;
    g.active = active;
    return g;
  };
  struct Case {
    const char *what;
    std::optional<HotelCompany> company;
    std::optional<GuestCategory> category;
    QString type;
    double base;
    double net;
    QString label;
  };
  const Case cases[] = {
      {"nothing", {}, {}, "مزدوجة", 1000, 1000, ""},
      {"percent contract", pct, {}, "مزدوجة", 1000, 900, "عقد الواحة 10%"},
      {"category beats the contract", pct, cat(15), "مزدوجة", 1000, 850, "فئة أعضاء 15%"},
      {"equal category leaves the contract", pct, cat(10), "مزدوجة", 1000, 900, "عقد الواحة 10%"},
      {"weaker category leaves the contract", pct, cat(5), "مزدوجة", 1000, 900, "عقد الواحة 10%"},
      {"fixed contract", fixed, {}, "مزدوجة", 1000, 840, "سعر عقد الواحة"},
      {"fixed dearer than the list is dropped", dear, {}, "مزدوجة", 1000, 1000, ""},
      {"dropped contract, then the category", dear, cat(5), "مزدوجة", 1000, 950, "فئة أعضاء 5%"},
      {"fixed without this type", fixed, {}, "مفردة", 1000, 1000, ""},
      {"expired the day before", expired, {}, "مزدوجة", 1000, 1000, ""},
      {"first valid day", starts, {}, "مزدوجة", 1000, 900, "عقد الواحة 10%"},
      {"no contract type", none, {}, "مزدوجة", 1000, 1000, ""},
      {"inactive company", inactive, {}, "مزدوجة", 1000, 1000, ""},
      {"inactive category", {}, cat(20, false), "مزدوجة", 1000, 1000, ""},
      {"category of 12.5%", {}, cat(12.5), "مزدوجة", 1000, 875, "فئة أعضاء 12.5%"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const StayPrice p = HotelContractsService::price(k.category, k.company, day, 3, k.type, k.base);
    EXPECT_DOUBLE_EQ(p.base, k.base);
    EXPECT_DOUBLE_EQ(p.final, k.net);
    EXPECT_EQ(p.label, k.label);
    EXPECT_DOUBLE_EQ(p.percent, (k.base - k.net) / k.base * 100);
  }
  // With a base of 0 the formula above would divide zero by zero; the percentage has to be 0
  // instead.
  EXPECT_DOUBLE_EQ(HotelContractsService::price(cat(10), pct, day, 1, "مزدوجة", 0).percent, 0);
}

TEST(ResBooking, NamesPhonesAndCapacity) {
  // Any run of spaces or tabs separates two words, and those at the ends make no empty parts.
  EXPECT_EQ(resv::parts("  محمد   علي\tالورفلي "), QStringList({"محمد", "علي", "الورفلي"}));
  struct Phone {
    const char *typed;
    bool ok;
  };
  // The digits must number 9 to 15, and a plus may stand only in front. Arabic-Indic digits are
  // refused here, although the deposit field takes them.
  const Phone phones[] = {
      {"091 234-5678", true},      {"(091) 234 5678", true},
      {"+218912345678", true},     {"12345678", false},
      {"1234567890123456", false}, {"0912+345678", false},
      {"٠٩١٢٣٤٥٦٧٨", false},       {"", false},
  };
  for (const Phone &p : phones) {
    SCOPED_TRACE(p.typed);
    EXPECT_EQ(resv::phoneOk(p.typed), p.ok);
  }
  HsData::resetForTests();
  HsData::capacities = {{"مفردة", 1}, {"جناح", 20}};
  EXPECT_EQ(resv::capOf("مفردة"), 1);
  // A capacity of 20 is cut to 12, and a type without an entry counts as 2.
  EXPECT_EQ(resv::capOf("جناح"), 12);
  EXPECT_EQ(resv::capOf("بلا سعة"), 2);
  HsData::resetForTests();
  // Halves are rounded away from zero on both sides.
  EXPECT_EQ(resv::whole(2.5), "3");
  EXPECT_EQ(resv::whole(-2.5), "-3");
}

// A name longer than its row keeps its start, Latin or Arabic alike.
TEST(ResRow, ALongNameIsCutAtItsEnd) {
  struct Case {
    const char *what;
    QString guest;
    QString start;
  };
  const Case cases[] = {
      {"Latin", "Alexander Christopher Montgomery Wellington Fitzgerald Harrington", "Alexander"},
      {"Arabic", "عبد الرحمن محمد الطاهر المبروك الفيتوري بن عبد السلام الورفلي الزنتاني",
       "عبد الرحمن"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    ResListModel model;
    model.setSource({res(k.guest, S::inHouse, -1, 2, QString("101"))});
    model.relist("all", "");
    ASSERT_EQ(model.rowCount(), 1);
    test::TextRecorder device;
    QPainter painter(&device);
    // The row runs right to left for both names, so the Latin one covers text whose direction is
    // opposite to that of its row.
    painter.setLayoutDirection(Qt::RightToLeft);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 360, ResRowDelegate::kRowHeight);
    ResRowDelegate().paint(&painter, option, model.index(0));
    painter.end();
    const QString drawn = device.texts.join(" | ");
    // U+2026 is the ellipsis that marks a cut. Finding the name's first words as well shows that
    // its start was kept.
    EXPECT_TRUE(drawn.contains(QChar(0x2026))) << "not cut: " << drawn.toStdString();
    EXPECT_TRUE(drawn.contains(k.start)) << drawn.toStdString();
  }
}
