// Pictures of the catalogue, settings and appointments tabs and their dialogs
// for a person to look at; VEL_SHOTS names a folder.
#include "core/ui/form_dialog.h"
#include "features/outlets/screens/outlet_appt_view.h"
#include "features/outlets/screens/outlet_items_view.h"
#include "features/outlets/screens/outlet_settings_view.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Only the first letter of the kind is examined: "items" gives the restaurant's texts, and any
// other kind the spa's.
HOutlet outletOf(const char *kind) {
  return HOutlet::from(QJsonObject{{"id", "o1"},
                                   {"name", QString::fromUtf8(*kind == 'i' ? "مطعم الواحة" : "مركز السبا")},
                                   {"code", *kind == 'i' ? "REST" : "SPA"},
                                   {"kind", kind},
                                   {"icon", QString::fromUtf8(*kind == 'i' ? "🍽️" : "🧖")},
                                   {"level", "manage"},
                                   {"treasury", QJsonValue()},
                                   {"revenue", "إيرادات مطعم الواحة"},
                                   {"mods", QJsonArray{"بدون سكر", "بدون بصل", "حار"}}});
}

// Opens the dialog the action shows, saves its picture and closes it.
template <typename Open>
void shootDialog(const QString &file, const char *name, Open open) {
  // The task lasts as long as the dialog, so it is held here and awaited only after the dialog is
  // closed. Awaiting it first would wait on a dialog that nobody closes.
  auto task = open();
  FormDialog *d = nullptr;
  // A dialog that does not appear in 30 seconds fails the test and leaves this helper, without a
  // picture.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // An active modal form is taken whatever its object name; the name matters only when the
    // search falls back to the visible top-level windows.
    d = qApp->activeModalWidget() ? qobject_cast<FormDialog *>(qApp->activeModalWidget()) : nullptr;
    if (!d)
      for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) d = qobject_cast<FormDialog *>(w);
    return d != nullptr;
  }, 30000));
  // Lets pending layout and painting finish, so the picture shows the dialog complete.
  QCoreApplication::processEvents();
  // save() returns false when the file cannot be written, for example when the folder does not
  // exist, so the result is checked.
  EXPECT_TRUE(d->grab().save(file));
  // The dialogs are cancelled and not confirmed, which is why no replies are scripted for saving,
  // booking, finishing or cancelling.
  d->reject();
  test::await(std::move(task));
}

TEST(OutletManageShots, ItemsSettingsAppointments) {
  // An unset and an empty variable both give an empty string, and the test is then reported as
  // skipped, not passed.
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  test::ScriptedRpc rpc;
  QJsonArray items;
  // Each row holds category, name, emoji, price and whether the item is active. The rows include
  // zero prices, an inactive item and one without an emoji, so the pictures show these states too.
  const QList<std::tuple<const char *, const char *, const char *, double, bool>> menu = {
      {"أطباق رئيسية", "كسكسي بلحم الخروف", "🍲", 45, true},
      {"أطباق رئيسية", "مبكبكة", "🍝", 0, true},
      {"أطباق رئيسية", "سمك مشوي", "🐟", 55, false},
      {"مقبلات", "شوربة ليبية", "🥣", 12, true},
      {"مقبلات", "بريك", "", 0, true},
      {"مشروبات", "عصير برتقال طازج", "🍊", 9, true}};
  int n = 0;
  // Ids run from 1 to 6 in menu order. An empty emoji is sent as null and not as empty text.
  for (const auto &[cat, name, emoji, price, active] : menu)
    items.append(QJsonObject{{"id", QString::number(++n)}, {"category", QString::fromUtf8(cat)},
                             {"name", QString::fromUtf8(name)},
                             {"emoji", *emoji ? QJsonValue(QString::fromUtf8(emoji)) : QJsonValue()},
                             {"price", price}, {"active", active}});
  rpc.reply(u"hotel_outlet_items"_s, items);
  {
    // Each view lives in a block of its own and is destroyed before the replies are changed for
    // the next one.
    OutletItemsView view(outletOf("items"));
    view.resize(900, 760);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.grab().save(folder + u"/items_all.png"_s));
    view.choose(u"أطباق رئيسية"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.grab().save(folder + u"/items_category.png"_s));
    // Capturing the view by reference is sound because shootDialog awaits the task before it
    // returns, while the view still exists.
    shootDialog(folder + u"/item_dialog.png"_s, "itemDialog",
                [&] { return view.editDialog(view.items().at(0)); });
    shootDialog(folder + u"/menu_dialog.png"_s, "menuDialog", [&] { return view.importMenu(); });
  }
  // One employee is assigned to this outlet as a cashier and the other has no assignment, so both
  // kinds of row appear.
  rpc.reply(u"hotel_outlet_staff_list"_s,
            QJsonObject{{"employees",
                         QJsonArray{QJsonObject{{"id", "e1"}, {"name", "عمر المصراتي"},
                                                {"assign", QJsonArray{QJsonObject{{"outlet_id", "o1"}, {"role", "cashier"}}}}},
                                    QJsonObject{{"id", "e2"}, {"name", "هدى الورفلي"}, {"assign", QJsonArray{}}}}}});
  {
    OutletSettingsView view(outletOf("items"), u"h1"_s, {u"gpay"_s, u"onepay"_s}, true, [] {}, [] {});
    view.resize(900, 1100);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.grab().save(folder + u"/settings.png"_s));
    // The same view is resized and not rebuilt, so the pictures show how its layout adapts; they
    // are saved as settings_1400.png and settings_800.png.
    for (const int width : {1400, 800}) {
      view.resize(width, 1100);
      QCoreApplication::processEvents();
      EXPECT_TRUE(view.grab().save(folder + u"/settings_%1.png"_s.arg(width)));
    }
  }
  // The second service has no duration, unlike the first.
  QJsonArray services;
  services.append(QJsonObject{{"id", "s1"}, {"category", "مساج"}, {"name", "مساج استرخاء"},
                              {"emoji", "💆"}, {"price", 120}, {"duration", 60}});
  services.append(QJsonObject{{"id", "s2"}, {"category", "عناية"}, {"name", "مانيكير"},
                              {"emoji", "💅"}, {"price", 35}});
  // Replaces the restaurant's menu under the same call name, so this must come before the
  // appointments view is built.
  rpc.reply(u"hotel_outlet_items"_s, services);
  // Three different situations: a guest with a deposit and a note, a guest with a room and a stay,
  // and an appointment already done. They are given out of time order, 10:30, 12:00 and 09:00.
  rpc.reply(u"hotel_outlet_appts"_s,
            QJsonArray{QJsonObject{{"id", "a1"}, {"time", "10:30"}, {"guest", "سارة الفيتوري"},
                                   {"item", "مساج استرخاء"}, {"status", "booked"}, {"duration", 60},
                                   {"price", 120}, {"deposit", 30}, {"note", "زيت اللافندر"}},
                       QJsonObject{{"id", "a2"}, {"time", "12:00"}, {"guest", "محمد الزوي"},
                                   {"item", "مانيكير"}, {"status", "booked"}, {"room", "204"},
                                   {"stay_id", "st1"}, {"price", 35}},
                       QJsonObject{{"id", "a3"}, {"time", "09:00"}, {"guest", "ليلى"},
                                   {"item", "مانيكير"}, {"status", "done"}, {"price", 35}}});
  {
    OutletApptView view(outletOf("appt"), u"h1"_s, {u"gpay"_s}, [] {});
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.grab().save(folder + u"/appts.png"_s));
    shootDialog(folder + u"/book_dialog.png"_s, "bookDialog", [&] { return view.bookDialog(); });
    shootDialog(folder + u"/finish_dialog.png"_s, "finishDialog",
                [&] { return view.finishDialog(view.appointments().at(0)); });
    // Uses the same appointment as the finish dialog, which was cancelled just before.
    shootDialog(folder + u"/cancel_dialog.png"_s, "cancelDialog",
                [&] { return view.cancelDialog(view.appointments().at(0)); });
  }
}

} // namespace
