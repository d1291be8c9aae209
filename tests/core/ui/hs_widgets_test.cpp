/*
 * Checks the shared widgets by what they show: text, palette, fonts, painted pixels and geometry.
 * Most tests use a fixture that installs a relabel hook replacing words from a list, so they can
 * tell the text a widget was given from the text it displays. Changing that list has no effect on
 * existing labels until relabelAll runs, which speak does in one step. The colour and calendar
 * tests need no hook and stand alone. The message tests follow bars through queueing, replacement
 * and deletion.
 */
#include "core/ui/chip.h"
#include "core/ui/date_pick.h"
#include "core/ui/hs_pill.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "core/ui/text.h"
#include "core/ui/wall_clock.h"

#include "support/qstring_print.h"
#include "support/time_zone.h"

#include <QCalendarWidget>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The kit's widgets with a relabel hook of the test's own words.
class HouseWidgets : public testing::Test {
protected:
  void SetUp() override {
    // The hook is global and the new one captures this fixture, so the old one is kept for
    // TearDown to put back before the fixture dies.
    saved_ = Text::relabel();
    Text::setRelabel([this](const QString &text) {
      QString shown = text;
      // Pairs apply one after another to the same string, so a later pair also sees what an
      // earlier one wrote. That is why the order of the list matters.
      for (const auto &[from, to] : words)
        shown.replace(from, to);
      return shown;
    });
    Text::relabelAll();
  }
  void TearDown() override {
    Text::setRelabel(saved_);
    Text::relabelAll();
  }
  // Longer words first: "الغرفة" before "الغرف".
  void speak(QList<QPair<QString, QString>> next) {
    words = std::move(next);
    Text::relabelAll();
  }

  QList<QPair<QString, QString>> words;

private:
  Text::Relabel saved_;
};

TEST_F(HouseWidgets, TextShowsItsTextThroughTheHookAndAgainWhenTold) {
  Text text(u"عدد الغرف"_s);
  EXPECT_EQ(text.text(), u"عدد الغرف"_s);
  words = {{u"الغرف"_s, u"الشقق"_s}};
  EXPECT_EQ(text.text(), u"عدد الغرف"_s); // not before the hook's owner says so
  Text::relabelAll();
  EXPECT_EQ(text.text(), u"عدد الشقق"_s);
  // New data passes through the hook at once, without relabelAll, while data() keeps the words as
  // given.
  text.setData(u"كل الغرف"_s);
  EXPECT_EQ(text.text(), u"كل الشقق"_s);
  EXPECT_EQ(text.data(), u"كل الغرف"_s);
  // With an empty hook the label falls back to its own data, which shows that relabelling never
  // overwrote it.
  Text::setRelabel({});
  Text::relabelAll();
  EXPECT_EQ(text.text(), u"كل الغرف"_s);
}

TEST_F(HouseWidgets, ElidedTextEndsWithAnEllipsis) {
  speak({{u"الغرف"_s, u"الشاليهات"_s}, {u"الفندق"_s, u"المنتجع"_s}});
  Text text(u"عدد الغرف المتاحة في الفندق اليوم"_s);
  text.setElided(true);
  text.show();
  text.resize(60, 20);
  EXPECT_TRUE(text.text().endsWith(u"…"_s));
  // Widening brings back the whole relabelled sentence, so eliding works from the full text and
  // not from the shortened one.
  text.resize(2000, 20);
  EXPECT_EQ(text.text(), u"عدد الشاليهات المتاحة في المنتجع اليوم"_s);
}

TEST_F(HouseWidgets, PillShowsItsSelectionAndCallsOnTap) {
  speak({{u"الغرف"_s, u"الشاليهات"_s}});
  int taps = 0;
  HsPill pill(u"الغرف"_s, false, [&taps] { ++taps; });
  pill.show();
  auto *label = pill.findChild<Text *>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), u"الشاليهات"_s);
  EXPECT_EQ(pill.fillColor(), QColor(Qt::white));
  EXPECT_EQ(pill.borderColor(), HsC::line);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), HsC::ink);
  EXPECT_EQ(label->font().weight(), QFont::Medium);

  QTest::mouseClick(&pill, Qt::LeftButton);
  // A tap only calls back; the pill turns selected when its owner calls setSelected.
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(pill.selected()); // the owner decides

  pill.setSelected(true);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_EQ(label->font().weight(), QFont::Bold);
  const QImage shot = pill.grab().toImage();
  // Read near the top edge, to get the fill and not the label's letters.
  EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, 3)), HsC::blue);
}

// Without a date the calendar opens on today as the wall clock (the hotel's, in the program)
// reads it, not the device's: here a clock 26 hours ahead of the device's zone.
TEST(DatePick, OpensOnTheWallClocksDay) {
  // In this notation a positive number lies west of UTC, so the device is at UTC-12 and the wall
  // clock at UTC+14. More than a day apart, their dates differ at every moment: at 10:00 UTC on
  // the 5th the device reads 22:00 on the 4th and the wall clock 00:00 on the 6th.
  const test::TimeZone device("XST12");
  WallClock::set([](const QDateTime &t) { return t.toOffsetFromUtc(14 * 3600); });
  // Resets the clock even when an ASSERT leaves the test early.
  const auto deviceClock = qScopeGuard([] { WallClock::set({}); });
  const QDate before = QDateTime::currentDateTimeUtc().toOffsetFromUtc(14 * 3600).date();
  DatePickButton pick(u"من "_s, std::nullopt, QDate(2000, 1, 1), QDate(2100, 1, 1));
  const QDate after = QDateTime::currentDateTimeUtc().toOffsetFromUtc(14 * 3600).date();
  pick.click();
  auto *calendar = pick.findChild<QCalendarWidget *>();
  ASSERT_NE(calendar, nullptr);
  EXPECT_TRUE(calendar->selectedDate() == before || calendar->selectedDate() == after)
      << calendar->selectedDate().toString().toStdString();
}

TEST(HsC, TagColoursFollowTheStatusColour) {
  // Colours are written as alpha, red, green, blue. The last status is half transparent (alpha
  // 0x80) and expects the same neutral pair as navy.
  const struct {
    QColor status;
    QRgb fg, bg;
  } rows[] = {
      {HsC::green, 0xFF0D6B30, 0xFFE7F7EC}, {HsC::amber, 0xFF8A4B00, 0xFFFFF4E0},
      {HsC::red, 0xFFDC2626, 0xFFFDECEC},   {QColor::fromRgba(0xFF1E4FD8), 0xFF1E4FD8, 0xFFEAF0FF},
      {HsC::navy, 0xFF6B7794, 0xFFEEF1FA},  {QColor::fromRgba(0x8016A34A), 0xFF6B7794, 0xFFEEF1FA}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.status.name(QColor::HexArgb).toStdString());
    EXPECT_EQ(HsC::tagFg(r.status).rgba(), r.fg) << r.status.name(QColor::HexArgb).toStdString();
    EXPECT_EQ(HsC::tagBg(r.status).rgba(), r.bg);
  }
}

TEST(HsC, ButtonStylesPaintTheirColours) {
  QPushButton primary(u"حفظ"_s);
  HsC::primaryBtn().applyTo(&primary);
  QPushButton ghost(u"إلغاء"_s);
  HsC::ghostBtn().applyTo(&ghost);
  for (auto *b : {&primary, &ghost}) {
    b->resize(b->sizeHint());
    // The buttons are never shown, so the style has to be applied by hand before their fonts are
    // read.
    b->ensurePolished();
  }
  EXPECT_EQ(QColor(primary.grab().toImage().pixel(primary.width() / 2, 4)), HsC::blue);
  EXPECT_EQ(QColor(ghost.grab().toImage().pixel(ghost.width() / 2, 4)), HsC::soft);
  EXPECT_EQ(primary.font().pixelSize(), 13);
  EXPECT_EQ(primary.font().weight(), QFont::Bold);
}

TEST(Chip, ShowsItsTextInTheTagColoursOfItsStatus) {
  for (const QColor &status : {HsC::green, HsC::red, HsC::blue, HsC::navy}) {
    SCOPED_TRACE(status.name().toStdString());
    Chip chip(u"مفعّل"_s, status);
    chip.resize(chip.sizeHint());
    chip.ensurePolished();
    EXPECT_EQ(chip.text(), u"مفعّل"_s);
    // The role is asked of the chip, so the check holds whichever palette entry it draws its text
    // with.
    EXPECT_EQ(chip.palette().color(chip.foregroundRole()), HsC::tagFg(status));
    const QImage shot = chip.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, 1)), HsC::tagBg(status));
  }
}

TEST_F(HouseWidgets, KpiTileShowsItsFiguresInItsColour) {
  speak({{u"الغرف"_s, u"الشقق"_s}});
  KpiTile tile(u"الغرف المشغولة"_s, u"12"_s, HsC::green);
  // isVisible is false for any child of a hidden window, so the tile must be shown for the checks
  // on the sub line to mean something.
  tile.show();
  auto *value = tile.findChild<QLabel *>(u"kpiValue"_s);
  auto *sub = tile.findChild<Text *>(u"kpiSub"_s);
  ASSERT_TRUE(value && sub);
  EXPECT_EQ(tile.shownLabel(), u"الشقق المشغولة"_s);
  EXPECT_EQ(value->text(), u"12"_s);
  EXPECT_EQ(value->palette().color(value->foregroundRole()), HsC::green);
  EXPECT_FALSE(sub->isVisible());

  tile.setValue(u"3"_s);
  tile.setColor(HsC::red);
  // Giving the line a text is what makes it visible, and that text goes through the hook as well.
  tile.setSub(u"من كل الغرف"_s);
  EXPECT_EQ(value->text(), u"3"_s);
  EXPECT_EQ(value->palette().color(value->foregroundRole()), HsC::red);
  EXPECT_TRUE(sub->isVisible());
  EXPECT_EQ(sub->text(), u"من كل الشقق"_s);
}

// An Arabic label that opens with a Latin word reads right to left; the tile
// still gives the label as written.
TEST_F(HouseWidgets, KpiTileLabelOpeningWithALatinWordReadsRightToLeft) {
  KpiTile mixed(u"ADR الليلة"_s, u"12"_s, HsC::blue);
  // isRightToLeft goes by the first strong character, which in the written label is the Latin A.
  // The text on the inner label must therefore differ from the written one, while label() and
  // shownLabel() return it unchanged.
  EXPECT_TRUE(mixed.findChild<QLabel *>(u"kpiLabel"_s)->text().isRightToLeft());
  EXPECT_EQ(mixed.label(), u"ADR الليلة"_s);
  EXPECT_EQ(mixed.shownLabel(), u"ADR الليلة"_s);
  // A purely Latin label is displayed exactly as written.
  KpiTile latin(u"ADR"_s, u"12"_s, HsC::blue);
  EXPECT_EQ(latin.findChild<QLabel *>(u"kpiLabel"_s)->text(), u"ADR"_s);
}

// A figure or a label that starts with Latin letters still starts at the
// tile's leading edge, in either direction.
TEST_F(HouseWidgets, KpiTileTextsStartAtTheLeadingEdge) {
  for (const Qt::LayoutDirection dir : {Qt::RightToLeft, Qt::LeftToRight}) {
    KpiTile tile(u"ADR الليلة"_s, u"56%"_s, HsC::blue);
    tile.setLayoutDirection(dir);
    const Qt::Alignment edge = dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    for (const char *name : {"kpiLabel", "kpiValue", "kpiSub"}) {
      SCOPED_TRACE(name);
      const auto *l = tile.findChild<QLabel *>(QString::fromLatin1(name));
      ASSERT_TRUE(l);
      // Qt mirrors AlignLeft and AlignRight in a right-to-left widget unless AlignAbsolute is set.
      // The flag is part of the comparison because the edge would be the wrong one without it.
      EXPECT_EQ(l->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute),
                edge | Qt::AlignAbsolute);
    }
  }
}

TEST_F(HouseWidgets, FloatingMessageReplacesTheOneShownAndLeavesAfterItsTime) {
  QWidget window;
  window.resize(800, 500);
  auto *screen = new QWidget(&window);
  window.show();
  speak({{u"الغرفة"_s, u"الشاليه"_s}});

  hs::toast(screen, u"تم حفظ الغرفة"_s, 150);
  HsSnackBar *first = hs::currentSnackBar(screen);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->floating());
  EXPECT_EQ(first->findChild<Text *>()->text(), u"تم حفظ الشاليه"_s);
  EXPECT_TRUE(first->isVisible());
  // bottom() is the last row inside the bar, so a bar touching the window's edge would give
  // height() - 1, here 499.
  EXPECT_LT(first->geometry().bottom(), window.height() - 1); // floats above the edge

  // Becomes null when the bar is deleted, so the wait below never touches a dead object.
  QPointer<HsSnackBar> firstGone(first);
  hs::toast(screen, u"ثانية"_s, 150);
  EXPECT_EQ(hs::currentSnackBar(screen)->text(), u"ثانية"_s);
  EXPECT_TRUE(QTest::qWaitFor([&] { return firstGone.isNull(); }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return hs::currentSnackBar(screen) == nullptr; }, 30000));
  // Searches the whole window, so a bar that was merely hidden would still be counted.
  EXPECT_EQ(window.findChildren<HsSnackBar *>().size(), 0);
}

TEST_F(HouseWidgets, PlainMessagesWaitTheirTurnAtTheBottomEdge) {
  QWidget window;
  window.resize(800, 500);
  window.show();
  // Five seconds each, so that the first is meant to leave by dismiss and not by its timer.
  QPointer<HsSnackBar> one = hs::toastPlain(&window, u"أولى"_s, 5000);
  QPointer<HsSnackBar> two = hs::toastPlain(&window, u"ثانية"_s, 5000);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(hs::currentSnackBar(&window), one.data());
  EXPECT_FALSE(one->floating());
  EXPECT_EQ(one->geometry().bottom(), window.height() - 1);
  EXPECT_EQ(one->width(), window.width());
  EXPECT_FALSE(two->isVisible());
  one->dismiss();
  // The next message takes over within dismiss, with no wait in between.
  EXPECT_EQ(hs::currentSnackBar(&window), two.data());
  EXPECT_TRUE(two->isVisible());
  // With no widget to show it on, there is no bar to return.
  EXPECT_EQ(hs::toastPlain(nullptr, u"x"_s), nullptr);
}

} // namespace
