#include "features/outlets/screens/outlet_pos_view.h"

#include "features/outlets/outlet_cart.h"
#include "features/outlets/outlet_rules.h"
#include "platform/system/preferences.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QJsonObject item(const char *id, const char *cat, const char *name, double price,
                 bool active = true) {
  return {{"id", id},     {"category", QString::fromUtf8(cat)}, {"name", QString::fromUtf8(name)},
          {"price", price}, {"active", active}};
}

TEST(OutletCart, LinesAndExceptions) {
  OutletCart cart;
  for (int i = 0; i < 3; ++i)
    cart.inc(u"tea"_s);
  cart.inc(u"cake"_s);
  // One unit of three gets exceptions: two stay, one joins the end.
  EXPECT_TRUE(cart.moveMods(u"tea"_s, {u"بدون سكر"_s}, false));
  const QString sugarless = outlet::kmake(u"tea"_s, {u"بدون سكر"_s});
  ASSERT_EQ(cart.lines().size(), 3);
  EXPECT_EQ(cart.lines().at(0).qty, 2);
  EXPECT_EQ(cart.lines().at(2).key, sugarless);
  // Again with the same exceptions: the new line grows.
  EXPECT_TRUE(cart.moveMods(u"tea"_s, {u" بدون سكر "_s, u"بدون سكر"_s}, false));
  EXPECT_EQ(cart.qty(sugarless), 2);
  EXPECT_EQ(cart.qty(u"tea"_s), 1);
  EXPECT_EQ(cart.qtyOf(u"tea"_s), 3);
  // The same set in another order changes nothing.
  cart.inc(outlet::kmake(u"cake"_s, {u"a"_s, u"b"_s}));
  EXPECT_FALSE(cart.moveMods(outlet::kmake(u"cake"_s, {u"a"_s, u"b"_s}), {u"b"_s, u"a "_s}, true));
  // The whole line: the old key goes.
  EXPECT_TRUE(cart.moveMods(u"tea"_s, {u"بدون سكر"_s}, true));
  EXPECT_EQ(cart.qty(u"tea"_s), 0);
  EXPECT_EQ(cart.qty(sugarless), 3);
  // Totals count known items only, exact thousandths.
  EXPECT_EQ(cart.total({{u"tea"_s, 3500}, {u"cake"_s, 12250}}), 3 * 3500 + 2 * 12250);
  EXPECT_EQ(cart.total({{u"tea"_s, 3500}}), 3 * 3500);
  cart.dec(u"cake"_s);
  EXPECT_EQ(cart.qty(u"cake"_s), 0);
  cart.keepItems([](const QString &id) { return id == u"tea"_s; });
  EXPECT_EQ(cart.lines().size(), 1);
}

class OutletPosViewTest : public ::testing::Test {
protected:
  test::ScriptedRpc rpc;

  void SetUp() override {
    Preferences::remove(u"outlet_drafts_v1_h1_o1_owner"_s);
    // A cashier sells inside an open shift.
    rpc.reply(u"hotel_outlet_shift_current"_s,
              QJsonObject{{"id", "sh1"}, {"opened_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
  }
  void TearDown() override { Preferences::remove(u"outlet_drafts_v1_h1_o1_owner"_s); }

  std::unique_ptr<OutletPosView> view(const QJsonArray &items, const char *level = "sell") {
    rpc.reply(u"hotel_outlet_items"_s, items);
    const HOutlet o = HOutlet::from(QJsonObject{{"id", "o1"}, {"kind", "items"}, {"level", level},
                                               {"mods", QJsonArray{"بدون سكر", "حار"}}});
    auto v = std::make_unique<OutletPosView>(o, u"h1"_s, QSet<QString>{}, [] {});
    v->resize(1000, 700);
    v->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !v->loading() && v->shiftLoaded(); }, 30000));
    return v;
  }
};

TEST_F(OutletPosViewTest, ItemsByCategoryAndTapsIntoTheCart) {
  auto v = view({item("a", "قهوة", "قهوة تركية", 5), item("b", "شاي", "شاي", 3.5),
                 item("c", "قهوة", "لاتيه", 9), item("d", "قهوة", "مجانية", 0),
                 item("e", "شاي", "موقوف", 4, false)});
  // Unpriced and inactive items are left out; the largest category leads.
  EXPECT_EQ(v->items().size(), 3);
  EXPECT_EQ(v->category(), u"قهوة"_s);
  // Three taps on the first tile (at the right, reading right to left).
  for (int i = 0; i < 3; ++i) {
    auto *tiles = v->findChild<QWidget *>(u"posTiles"_s);
    ASSERT_NE(tiles, nullptr);
    QTest::mouseClick(tiles, Qt::LeftButton, {}, QPoint(tiles->width() - 70, 50));
  }
  EXPECT_EQ(v->cart().qtyOf(u"a"_s), 3);
  ASSERT_EQ(v->cart().lines().size(), 1);
  EXPECT_EQ(v->cart().lines().at(0).qty, 3);
  // The cart card is drawn again on each change; the drawings it replaced go
  // once the event loop turns.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto *total = v->findChild<QLabel *>(u"totalValue"_s);
  ASSERT_NE(total, nullptr);
  EXPECT_TRUE(total->text().contains(u"15"_s)) << total->text().toStdString();
  // The minus of a line of one removes it; the empty cart shows its hint.
  v->incKey(u"b"_s);
  v->dec(u"b"_s);
  v->dec(u"a"_s);
  v->dec(u"a"_s);
  v->dec(u"a"_s);
  EXPECT_TRUE(v->cart().isEmpty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_NE(v->findChild<QLabel *>(u"cartHint"_s), nullptr);
  v->selectCategory(u"شاي"_s);
  EXPECT_EQ(v->category(), u"شاي"_s);
  v->selectCategory(u"غير موجود"_s);
  EXPECT_EQ(v->category(), u"قهوة"_s);
}

TEST_F(OutletPosViewTest, TwoLayoutsAroundEightHundredSixty) {
  auto v = view({item("a", "قهوة", "قهوة تركية", 5)});
  for (const auto &[width, wide] : QList<std::pair<int, bool>>{{859, false}, {860, true}, {700, false}}) {
    SCOPED_TRACE(width);
    v->resize(width, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(v->wide(), wide);
    auto *cart = v->findChild<QWidget *>(u"cartCard"_s);
    auto *items = v->findChild<QWidget *>(u"posItems"_s);
    ASSERT_TRUE(cart && items);
    const QRect c(cart->mapTo(v.get(), QPoint()), cart->size());
    const QRect i(items->mapTo(v.get(), QPoint()), items->size());
    if (wide) {
      EXPECT_LT(c.right(), i.left()); // beside the items, at the left in right to left
    } else {
      EXPECT_GT(c.top(), i.bottom()); // under them
    }
  }
}

// A page 800 wide that scrolls only down. A guest with a 150-letter name in the charge to a
// room does not widen the cart past the page, so the confirmation stays in sight; and even a
// heading wider than the page leaves the view in one layout, narrow, built once: before, the
// view made wider than its page switched layouts at each width it was given, without end.
TEST_F(OutletPosViewTest, ANarrowPageKeepsOneLayoutWhateverItShows) {
  rpc.reply(u"hotel_outlet_items"_s, QJsonArray{item("a", "قهوة", "قهوة تركية", 5)});
  rpc.reply(u"hotel_outlet_inhouse"_s,
            QJsonArray{QJsonObject{{"stay_id", "s1"}, {"room", "101"}, {"guest", QString(150, u'ع')}}});
  const HOutlet o = HOutlet::from(QJsonObject{{"id", "o1"}, {"kind", "items"}, {"level", "sell"}});
  for (const bool wideHeading : {false, true}) {
    SCOPED_TRACE(wideHeading ? "a heading wider than the page" : "a long guest name");
    QScrollArea page;
    page.setWidgetResizable(true);
    page.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page.setLayoutDirection(Qt::RightToLeft);
    auto *v = new OutletPosView(o, u"h1"_s, QSet<QString>{}, [] {});
    page.setWidget(v);
    page.resize(800, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->loading() && v->shiftLoaded(); }, 30000));
    v->incKey(u"a"_s);
    v->setMode(u"room"_s);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return v->findChild<QComboBox *>(u"stayChoice"_s) != nullptr; }, 30000));
    if (wideHeading) {
      auto *heading = new QWidget;
      heading->setMinimumWidth(900);
      v->setHeader(heading);
    }
    const auto settle = [] {
      for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      }
    };
    settle();
    QWidget *cart = v->findChild<QWidget *>(u"cartCard"_s);
    ASSERT_NE(cart, nullptr);
    settle();
    EXPECT_EQ(v->findChild<QWidget *>(u"cartCard"_s), cart); // nothing built again
    EXPECT_FALSE(v->wide());
    if (wideHeading) continue;
    EXPECT_LE(v->width(), page.viewport()->width());
    auto *ok = v->findChild<QPushButton *>(u"confirmSale"_s);
    ASSERT_NE(ok, nullptr);
    const QRect shown(ok->mapTo(page.viewport(), QPoint()), ok->size());
    EXPECT_TRUE(page.viewport()->rect().contains(QRect(shown.x(), 0, shown.width(), 1)))
        << shown.x() << " " << shown.width();
  }
}

// The guests a sale can be charged to are listed by room number, numbers read as numbers.
TEST_F(OutletPosViewTest, TheRoomChargeGuestsComeInRoomOrder) {
  const QStringList sent = {u"1001"_s, u"101"_s, u"B1"_s,   u"99"_s,
                            u"12"_s,   u"A3"_s,  u"0102"_s, u"A10"_s};
  QJsonArray stays;
  for (const QString &room : sent)
    stays.append(
        QJsonObject{{"stay_id", u"s"_s + room}, {"room", room}, {"guest", u"نزيل "_s + room}});
  rpc.reply(u"hotel_outlet_inhouse"_s, stays);
  auto v = view({item("a", "قهوة", "قهوة تركية", 5)});
  v->setMode(u"room"_s);
  QComboBox *combo = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (combo = v->findChild<QComboBox *>(u"stayChoice"_s)); }, 30000));
  QStringList shown;
  for (int i = 1; i < combo->count(); ++i) // the first entry is the empty choice
    shown << combo->itemData(i).toString().mid(1);
  EXPECT_EQ(shown, (QStringList{u"12"_s, u"99"_s, u"101"_s, u"0102"_s, u"1001"_s, u"A3"_s, u"A10"_s,
                                u"B1"_s}));
}

// A page built again (the window crossing its narrow width) makes a new selling view while
// the old one is still there with taps not yet stored: the new view takes the invoices over
// as they are, and the old one, closing after it, writes nothing over them.
TEST_F(OutletPosViewTest, ANewViewTakesTheOpenInvoicesOverFromTheOldOne) {
  auto old = view({item("a", "قهوة", "قهوة تركية", 5), item("b", "قهوة", "لاتيه", 9)});
  old->incKey(u"a"_s);
  old->newDraft();
  old->incKey(u"b"_s);
  old->incKey(u"b"_s); // within the autosave's wait: nothing stored yet
  auto fresh = view({item("a", "قهوة", "قهوة تركية", 5), item("b", "قهوة", "لاتيه", 9)});
  EXPECT_EQ(fresh->drafts().all().size(), 2);
  EXPECT_EQ(fresh->cart().qtyOf(u"b"_s), 2);
  fresh->incKey(u"b"_s);
  old->incKey(u"a"_s); // the old view takes no more taps
  old.reset();
  fresh.reset();
  auto again = view({item("a", "قهوة", "قهوة تركية", 5), item("b", "قهوة", "لاتيه", 9)});
  ASSERT_EQ(again->drafts().all().size(), 2);
  EXPECT_EQ(again->cart().qtyOf(u"b"_s), 3);
  EXPECT_EQ(again->drafts().all().at(0).cart.qtyOf(u"a"_s), 1);
}

// Beside the items the cart is 370 wide: with no shift open its bar shows the whole of
// both buttons and of its note.
TEST_F(OutletPosViewTest, TheClosedShiftBarFitsTheNarrowCart) {
  rpc.reply(u"hotel_outlet_shift_current"_s, QJsonValue());
  auto v = view({item("a", "قهوة", "قهوة تركية", 5)}, "manage");
  v->resize(1400, 800);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(v->wide());
  auto *bar = v->findChild<QWidget *>(u"shiftBar"_s);
  ASSERT_NE(bar, nullptr);
  QStringList buttons;
  for (QPushButton *b : bar->findChildren<QPushButton *>()) {
    buttons << b->text();
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
  }
  EXPECT_EQ(buttons.size(), 2);
  auto *note = bar->findChild<QLabel *>(u"shiftText"_s);
  ASSERT_NE(note, nullptr);
  EXPECT_GE(note->height(), note->heightForWidth(note->width()));
}

TEST_F(OutletPosViewTest, CartHeadingNamesTheCurrentOrderAndItsInvoice) {
  auto v = view({item("a", "قهوة", "قهوة تركية", 5)});
  const auto heading = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *t = v->findChild<QLabel *>(u"cartTitle"_s);
    return t ? t->text() : QString();
  };
  EXPECT_EQ(heading(), u"الطلب الحالي — فاتورة 1"_s);
  v->newDraft();
  EXPECT_EQ(heading(), u"الطلب الحالي — فاتورة 2"_s);
}

TEST_F(OutletPosViewTest, FailedLoadKeepsTheCartAndRetries) {
  rpc.refuse(u"hotel_outlet_items"_s, u"لا تملك صلاحية على هذه النقطة."_s, u"42501"_s);
  const HOutlet o = HOutlet::from(QJsonObject{{"id", "o1"}, {"kind", "items"}, {"level", "sell"}});
  OutletPosView v(o, u"h1"_s, {}, [] {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !v.loading() && v.shiftLoaded(); }, 30000));
  EXPECT_EQ(v.error(), u"لا تملك صلاحية على هذه النقطة."_s);
  rpc.reply(u"hotel_outlet_items"_s, QJsonArray{item("a", "قهوة", "قهوة", 5)});
  QPushButton *retry = nullptr;
  for (QPushButton *b : v.findChildren<QPushButton *>())
    if (b->text() == u"إعادة المحاولة"_s) retry = b;
  ASSERT_NE(retry, nullptr);
  retry->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !v.error().has_value(); }, 30000));
  EXPECT_EQ(v.items().size(), 1);
}

TEST_F(OutletPosViewTest, NoPricedItemsCardByLevel) {
  for (const auto &[level, text] : QList<std::pair<const char *, QString>>{
           {"manage", u"لا توجد أصناف مسعّرة بعد. افتح تبويب «الأصناف» وأضف أصنافًا أو استورد القائمة الجاهزة ثم اكتب الأسعار."_s},
           {"sell", u"لا توجد أصناف مسعّرة في هذه النقطة بعد. اطلب من المدير إضافتها."_s}}) {
    SCOPED_TRACE(level);
    auto v = view({item("a", "قهوة", "قهوة", 0)}, level);
    bool found = false;
    for (QLabel *l : v->findChildren<QLabel *>())
      found = found || l->text() == text;
    EXPECT_TRUE(found);
  }
}

TEST(OutletModsDialog, ButtonsFreeTextAndChips) {
  OutletModsDialog one({u"حار"_s}, {}, 1);
  EXPECT_EQ(one.findChild<QPushButton *>(u"modsOne"_s), nullptr);
  EXPECT_EQ(one.findChild<QPushButton *>(u"modsApply"_s)->text(), u"تطبيق"_s);

  OutletModsDialog many({u"حار"_s}, {u"بدون ملح"_s}, 3);
  ASSERT_NE(many.findChild<QPushButton *>(u"modsOne"_s), nullptr);
  EXPECT_EQ(many.findChild<QPushButton *>(u"modsApply"_s)->text(), u"لكل الكمية"_s);
  auto *free = many.findChild<QLineEdit *>(u"freeMod"_s);
  free->setText(QString(50, u'س'));
  many.addFree();
  EXPECT_EQ(many.chosen(), (QStringList{u"بدون ملح"_s, QString(40, u'س')}));
  EXPECT_TRUE(free->text().isEmpty());
  many.toggle(u"حار"_s);
  many.toggle(u"بدون ملح"_s);
  EXPECT_EQ(many.chosen(), (QStringList{QString(40, u'س'), u"حار"_s}));
  many.findChild<QPushButton *>(u"modsOne"_s)->click();
  ASSERT_TRUE(many.result().has_value());
  EXPECT_FALSE(many.result()->all);

  OutletModsDialog none({}, {}, 1);
  EXPECT_NE(none.findChild<QLabel *>(u"noMods"_s), nullptr);
}

} // namespace
