// Pictures of the listing pages, their dialogs and the contract page for a
// person to look at: written only when VEL_SHOTS names a folder.
#include "features/marketplace/screens/hotel_platform_contract_screen.h"
#include "features/marketplace/screens/hotel_zv_section_screen.h"
#include "features/marketplace/screens/zv_bookings_screen.h"
#include "features/marketplace/market_fixture.h"

#include "support/loopback_http.h"
#include "support/scripted_rpc.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace desk;

namespace {

// Paints a 320 by 240 picture, a vertical gradient from sky to ground with one pale block, and
// returns it as PNG bytes. It is made in memory, so the test needs no image files; two colour
// pairs give two photos that can be told apart on the page.
QByteArray photo(QColor sky, QColor ground) {
  QImage img(320, 240, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, 240);
  g.setColorAt(0, sky);
  g.setColorAt(1, ground);
  p.fillRect(img.rect(), g);
  p.fillRect(QRect(140, 60, 120, 150), QColor(245, 243, 236));
  // Painting ends before the image is encoded, so the PNG is made from the finished picture.
  p.end();
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

// Fixture that turns a widget into a PNG in folder_. The pictures are meant for the eye: the
// checks in the test only make sure that a page or dialog is there before it is grabbed.
class ListingShots : public MarketScreenTest {
protected:
  void SetUp() override {
    // The folder is read before the base fixture is set up. GTEST_SKIP() returns from here when it
    // is empty, so a normal run pays for neither the marketplace setup nor the test body.
    folder_ = qEnvironmentVariable("VEL_SHOTS");
    if (folder_.isEmpty()) GTEST_SKIP() << "VEL_SHOTS not set";
    MarketScreenTest::SetUp();
    QDir().mkpath(folder_);
  }
  // Grabs w into folder_ under the given name. Photos come over loopback HTTP and arrive after the
  // page itself, so the wait between the two settle() calls gives them time to be loaded and laid
  // out. A name used twice overwrites the earlier picture.
  void shot(QWidget *w, const QString &name) {
    settle();
    QTest::qWait(300);
    settle();
    w->grab().save(folder_ + "/" + name + ".png");
  }
  QString folder_;
};

// Walks one hotel through its section pages, the type dialogs, two states of the contract page and
// the hub. Each block builds its own screen and destroys it at the closing brace, so a screen
// reads the replies as they stand at that moment, and changing a reply affects only the screens
// built after it.
TEST_F(ListingShots, SectionsDialogsAndContract) {
  // Declared before the screens, so it is destroyed after them and can answer photo requests for
  // as long as they live.
  test::Loopback images;
  images.routes["/a.png"] = {200, {}, photo(QColor(120, 170, 230), QColor(230, 210, 170))};
  images.routes["/b.png"] = {200, {}, photo(QColor(250, 190, 120), QColor(60, 120, 160))};
  const QString a = images.url("/a.png"), b = images.url("/b.png");
  test::ScriptedRpc rpc;
  // These two calls are answered with a refusal, so the pictures show the pages without their
  // data.
  rpc.refuse("hotel_zv_window_get", "not here");
  rpc.refuse("hotel_metrics_live", "not here");
  rpc.reply("get_provider_held_funds", QJsonObject{{"net", 270}, {"count", 1}});
  // The data puts different states side by side: t1 is approved, t2 is rejected with a reason, has
  // 0 rooms and takes no bookings, and t3 is inactive and has no photos. The third listing photo,
  // missing.png, has no route on the loopback server, unlike a and b.
  rpc.reply("hotel_zv_get",
            QJsonObject{{"provider", QJsonObject{{"name", "فندق النخيل"}, {"status", "active"}, {"accepting", true}}},
                        {"property", QJsonObject{{"approval", "pending"}, {"stars", 4}, {"lat", 32.8872}, {"lng", 13.1913},
                                                 {"description", "فندق هادئ في قلب طرابلس قرب ميدان الشهداء."},
                                                 {"amenities", QJsonArray{"واي فاي مجاني", "إفطار مجاني"}}}},
                        {"visible", false},
                        {"window", 180},
                        {"photos", QJsonArray{a, b, "missing.png"}},
                        {"types", QJsonArray{QJsonObject{{"id", "t1"}, {"name", "غرفة مزدوجة"}, {"price", 150}, {"capacity", 2},
                                                         {"rooms", 12}, {"total", 12}, {"approval", "approved"},
                                                         {"description", "سرير مزدوج وإطلالة على المدينة."},
                                                         {"photos", QJsonArray{a}}},
                                             QJsonObject{{"id", "t2"}, {"name", "جناح عائلي"}, {"price", 320.5}, {"capacity", 4},
                                                         {"children", 2}, {"rooms", 0}, {"accepting", false},
                                                         {"approval", "rejected"}, {"reason", "الصور غير واضحة"},
                                                         {"photos", QJsonArray{b}}},
                                             QJsonObject{{"id", "t3"}, {"name", "غرفة مفردة"}, {"price", 90}, {"capacity", 1},
                                                         {"rooms", 4}, {"active", false}}}}});
  // Only t1 has an entry here, so t2 and t3 are shown without stored extras. The end date lies far
  // ahead so that the discount does not run out as the years pass.
  rpc.reply("hotel_zv_extra",
            QJsonObject{{"policy", "free_before_days"}, {"days", 3},
                        {"types", QJsonArray{QJsonObject{{"id", "t1"}, {"discount", 10}, {"ends", "2099-01-31"}, {"bathrooms", 1}}}}});
  // The first row has fourteen values, including zeros, while the second has only two and is
  // closed to bookings, so the grid is also drawn for a row shorter than its neighbour.
  rpc.reply("hotel_zv_availability",
            QJsonArray{QJsonObject{{"name", "غرفة مزدوجة"}, {"total", 12}, {"free", QJsonArray{5, 4, 2, 1, 0, 0, 3, 6, 7, 8, 2, 1, 3, 4}}},
                       QJsonObject{{"name", "جناح عائلي"}, {"total", 3}, {"accepting", false}, {"free", QJsonArray{1, 1}}}});
  // The bookings and the scripted replies are in place before init() runs.
  booking("B1", "pending", 1, 4, 95);
  booking("B2", "pending", 2, 3, 170, 3);
  init();
  c.access.isOwner = true;

  // Builds and shows one section page and waits until it has loaded. The caller owns the returned
  // pointer, and the blocks below put it straight into a unique_ptr. The check is an EXPECT
  // because a gtest ASSERT returns without a value and would not compile in a lambda that returns
  // one.
  const auto section = [&](const QString &key) {
    auto *s = new HotelZvSectionScreen({kHotel, &c, true, [] {}, key});
    s->resize(980, 900);
    s->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s->loading(); }, 30000));
    return s;
  };
  {
    std::unique_ptr<HotelZvSectionScreen> s(section("prop"));
    shot(s.get(), "zvl_prop");
    QTest::qWait(200);
    // Latitude and longitude go in as one text parted by a comma. The picture is taken after the
    // call, on the same page as the one before, so the two can be compared.
    s->applyGeo("32.88, 13.19");
    shot(s.get(), "zvl_prop_geo_fail");
  }
  {
    std::unique_ptr<HotelZvSectionScreen> s(section("rooms"));
    shot(s.get(), "zvl_rooms_types");
    // The narrower width makes the page lay its types out again for a second picture; the full
    // width is put back before the other tabs are taken.
    s->resize(700, 900);
    shot(s.get(), "zvl_rooms_types_two");
    s->resize(980, 900);
    s->setTab("c");
    // The availability is waited for separately: loading() was already false before this tab was
    // opened, so it says nothing about the grid.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->availLoaded(); }, 30000));
    shot(s.get(), "zvl_rooms_avail");
    s->setTab("d");
    shot(s.get(), "zvl_rooms_rules");
    s->setTab("b");
    settle();
    // The edit dialog has to open without blocking, because click() must return before the lines
    // below can look the dialog up and fill it in.
    find(s.get(), "editType")->click();
    settle();
    auto *dlg = s->findChild<QDialog *>("typeDialog");
    ASSERT_NE(dlg, nullptr);
    find(dlg, "save");
    // Saving with a price of 0 is tried on purpose, so the picture shows how the dialog answers a
    // value it should not take. reject() then closes it without another attempt.
    dlg->findChild<QLineEdit *>("price")->setText("0");
    dlg->findChild<QPushButton *>("save")->click();
    shot(dlg, "zvl_type_dialog");
    dlg->reject();
    settle();
    // Index 1 takes the second delete button found, not the first.
    s->findChildren<QPushButton *>("deleteType").value(1)->click();
    settle();
    // The confirmation is looked for among the visible top-level windows instead of by object
    // name. Rejecting it leaves the type undeleted and closes the dialog before the next block.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) {
        shot(d, "zvl_type_delete");
        d->reject();
      }
    settle();
  }
  {
    std::unique_ptr<HotelZvSectionScreen> s(section("disc"));
    s->setDiscount("t1", "12.5");
    // The dates are counted from today, so the offer lies in the future on whatever day the
    // pictures are taken.
    s->setOffer(QDate::currentDate().addDays(2), QDate::currentDate().addDays(30));
    shot(s.get(), "zvl_disc");
  }
  {
    std::unique_ptr<HotelZvSectionScreen> s(section("pol"));
    shot(s.get(), "zvl_pol");
  }
  // Replaces the reply given earlier for the same call. The policy page built next is therefore
  // the one whose stored values could not be read, to be compared with zvl_pol.
  rpc.refuse("hotel_zv_extra", "لا يمكن");
  {
    std::unique_ptr<HotelZvSectionScreen> s(section("pol"));
    shot(s.get(), "zvl_pol_locked");
  }
  // The contract: pending with a revision, then accepted with documents asked for.
  backend->procedures["hotel_contract_get"] = [](const QJsonValue &) -> QJsonValue {
    // A second version awaits acceptance: the commission in force is 10 and the proposed one 12.5,
    // so the page has both to show, along with the revision note.
    return QJsonObject{{"exists", true}, {"status", "pending"}, {"is_owner", true}, {"commission_confirmed", true},
                       {"commission", 10}, {"proposed_commission", 12.5}, {"version", 2}, {"requires_acceptance", true},
                       {"revision_note", "تعديل نسبة العمولة لموسم الصيف"}, {"revision_sent_at", "2026-12-10T09:00:00Z"},
                       {"clauses", QJsonArray{QJsonObject{{"title", "موضوع العقد"}, {"text", "تعرض زنتافو غرف الفندق على زبائنها."}},
                                              QJsonObject{{"title", "العمولة"}, {"text", "تُقتطع العمولة من كل حجز مدفوع."}}}},
                       {"deductions_notes", "لا رسوم غير العمولة."}};
  };
  {
    HotelPlatformContractScreen p(kHotel, "فندق النخيل");
    p.resize(900, 1000);
    p.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.loading(); }, 30000));
    // Reject mode is switched on after loading, so the picture includes what the page shows while
    // a refusal is being written.
    p.setRejectMode(true);
    shot(&p, "zvl_contract_revised");
  }
  // Replaces the pending contract. The page above has already read its copy and is gone, so only
  // the next one sees the accepted state.
  backend->procedures["hotel_contract_get"] = [](const QJsonValue &) -> QJsonValue {
    return QJsonObject{{"exists", true}, {"status", "accepted"}, {"is_owner", true}, {"commission_confirmed", true},
                       {"commission", 10}, {"decided_at", "2026-11-01T10:00:00Z"}, {"docs_requested_at", "2026-12-01T10:00:00Z"},
                       {"docs", QJsonArray{QJsonObject{{"label", "هوية صاحب الفندق"}}}},
                       {"clauses", QJsonArray{QJsonObject{{"title", "موضوع العقد"}, {"text", "تعرض زنتافو غرف الفندق على زبائنها."}}}}};
  };
  {
    HotelPlatformContractScreen p(kHotel, "فندق النخيل");
    p.resize(900, 900);
    p.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.loading(); }, 30000));
    // Picks a file for the first required document without submitting it. The bytes begin with the
    // PDF signature because the page judges a file by its content, not by its name.
    p.setPicked(HotelPlatformContractService::required()[0], "licence.pdf", "%PDF-1.7");
    shot(&p, "zvl_contract_docs");
  }
  ZvBookingsScreen::Options o;
  o.pid = kHotel;
  o.controller = &c;
  o.hotelName = "فندق النخيل";
  // Set by hand here, since the hub is given this flag as an option; the pending contract above
  // does not set it.
  o.contractNeedsAction = true;
  ZvBookingsScreen h(o);
  h.resize(980, 900);
  h.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.loading(); }, 30000));
  shot(&h, "zvl_hub_menu");
  // Moves the same hub from its menu to a page given by number, so the second picture shows that
  // page inside the hub.
  h.showPage(6);
  shot(&h, "zvl_hub_rooms");
}

} // namespace
