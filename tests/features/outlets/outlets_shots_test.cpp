// Pictures of the outlets page, the selling view in its two layouts and the
// dialogs for a person to look at; VEL_SHOTS names a folder.
#include "features/outlets/screens/hotel_outlets_screen.h"
#include "features/outlets/screens/outlet_dialog.h"
#include "features/outlets/screens/outlet_pos_view.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each picture comes from a live widget fed by scripted replies, so no backend is needed. The
// expectations only confirm that the files were written; how the pictures look is left to the
// viewer.
TEST(OutletsShots, PageSellingViewAndDialogs) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  // Without the variable the test is skipped, so an ordinary run opens no windows and writes no
  // files. The folder has to exist already, since saving a pixmap creates no directories and a
  // failed save fails the test.
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  test::ScriptedRpc rpc;
  const auto o = [](const char *id, const char *name, const char *code, const char *icon,
                    const char *color, bool active = true) {
    return QJsonObject{{"id", id},     {"name", QString::fromUtf8(name)}, {"code", code},
                       {"kind", "items"}, {"icon", QString::fromUtf8(icon)}, {"color", color},
                       {"level", "manage"}, {"active", active},
                       {"mods", QJsonArray{"بدون سكر", "بدون بصل", "حار"}}};
  };
  // The third outlet is inactive, so the list has both states to draw.
  rpc.reply(u"hotel_outlet_list"_s,
            QJsonObject{{"can_manage_all", true},
                        {"accounting", false},
                        {"outlets", QJsonArray{o("r", "مطعم الواحة", "REST", "🍽️", "#B45309"),
                                               o("c", "مقهى السطح", "CAFE", "☕", "#0F766E"),
                                               o("x", "المسبح", "POOL", "🏊", "#0E7490", false)}}});
  QJsonArray items;
  const QList<std::tuple<const char *, const char *, const char *, double>> menu = {
      {"أطباق رئيسية", "كسكسي بلحم الخروف", "🍲", 45}, {"أطباق رئيسية", "مبكبكة", "🍝", 30},
      {"أطباق رئيسية", "دجاج مشوي مع الأرز", "🍗", 38}, {"أطباق رئيسية", "سمك مشوي", "🐟", 55},
      {"مقبلات", "شوربة ليبية", "🥣", 12},            {"مقبلات", "سلطة مشكلة", "🥗", 10},
      {"مشروبات", "عصير برتقال طازج", "🍊", 9},       {"حلويات", "أم علي", "🍮", 12.5}};
  // Ids count from 1 in menu order, which is what the keys below rely on: "1" is the lamb couscous
  // and "3" the grilled chicken.
  int n = 0;
  for (const auto &[cat, name, emoji, price] : menu)
    items.append(QJsonObject{{"id", QString::number(++n)}, {"category", QString::fromUtf8(cat)},
                             {"name", QString::fromUtf8(name)}, {"emoji", QString::fromUtf8(emoji)},
                             {"price", price}});
  rpc.reply(u"hotel_outlet_items"_s, items);
  rpc.reply(u"hotel_outlet_shift_current"_s, QJsonValue());

  HotelOutletsScreen page(u"h1"_s, u"فندق"_s, true, false);
  page.resize(1280, 820);
  page.show();
  // The view pointer may still be null while the outlets load, so the wait tests it before asking
  // for its state. ASSERT stops the test here because the next lines dereference it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.posView() && !page.posView()->loading(); }, 30000));
  OutletPosView *pos = page.posView();
  pos->incKey(u"1"_s);
  pos->incKey(u"1"_s);
  pos->incKey(u"3"_s);
  pos->incKey(u"1\u0001بدون بصل\u0002حار"_s);
  QCoreApplication::processEvents();
  EXPECT_TRUE(page.grab().save(folder + u"/outlets_wide.png"_s));
  page.resize(760, 1100);
  QCoreApplication::processEvents();
  // A second pass handles events that were only posted while the first was dealing with the
  // resize.
  QCoreApplication::processEvents();
  EXPECT_TRUE(page.grab().save(folder + u"/outlets_narrow.png"_s));

  // No existing outlet is passed in, so the name is filled by hand to keep the picture from
  // showing an empty field.
  OutletDialog dialog(std::nullopt, {u"REST"_s}, {{u"t1"_s, u"الخزينة الرئيسية"_s, true}});
  dialog.nameField()->setText(u"مطعم البحر"_s);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.grab().save(folder + u"/outlets_dialog.png"_s));

  OutletModsDialog mods({u"بدون سكر"_s, u"بدون بصل"_s, u"حار"_s}, {u"حار"_s}, 3);
  mods.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(mods.grab().save(folder + u"/outlets_mods.png"_s));
}

} // namespace
