// Pictures of the custody screen and a voucher for a person to look at:
// written only when VEL_SHOTS names a folder.
#include "custody_fixture.h"

#include "features/documents/report/hotel_report_pdf.h"
#include "features/treasury/custody/custody_vouchers.h"
#include "platform/print/print_painter.h"
#include "support/fake_backend.h"

#include <QDir>
#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;

// Fills the screen with varied records and saves five pictures: the two tabs, the settling dialog
// and two vouchers. Nothing is compared with a stored image, so a pass says only that the drawing
// ran to its end.
TEST_F(CustodyScreenTest, Shots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  // The skip returns from the test at once, before the fake backend is installed, so there is
  // nothing to undo on this path.
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  // Saving an image does not create missing folders, so the path is made first; a folder that
  // already exists is fine.
  QDir().mkpath(folder);
  auto *backend = new test::FakeBackend;
  BackendClient::setInstance(backend);
  // The session is held before the screen opens, so the item assigned to u-me below is drawn as
  // the viewer's own.
  backend->holdSession(u"u-me"_s);

  const QJsonArray staff{QJsonObject{{"id", "e1"}, {"name", "سالم الورفلي"}},
                         QJsonObject{{"id", "e2"}, {"name", "منى بن علي"}}};
  // One advance for each look, with sums that agree: the open one holds 1500 - 379.25 = 1120.75,
  // the second overspent 800 by 12.5 and shows it as a surplus, the third spent 280 of 300 and
  // lacks 20. Keep the order, as the third is picked by index for the settlement voucher below.
  const QJsonObject shownList =
      QJsonObject{{"can_issue", true},
                  {"can_designate", true},
                  {"employees", staff},
                  {"custodies", QJsonArray{QJsonObject{{"id", 1},
                                                       {"employee", "سالم الورفلي"},
                                                       {"purpose", "مستلزمات المطعم"},
                                                       {"status", "open"},
                                                       {"treasury", "خزينة الإدارة"},
                                                       {"issued_at", "2026-12-10T09:00:00Z"},
                                                       {"amount", 1500},
                                                       {"held", 1120.75},
                                                       {"spent", 379.25}},
                                           QJsonObject{{"id", 2},
                                                       {"employee", "منى بن علي"},
                                                       {"purpose", "صيانة المكيفات"},
                                                       {"status", "settled"},
                                                       {"treasury", "خزينة المحاسب"},
                                                       {"issued_at", "2026-12-01T09:00:00Z"},
                                                       {"settled_at", "2026-12-06T13:00:00Z"},
                                                       {"amount", 800},
                                                       {"held", 0},
                                                       {"spent", 812.5},
                                                       {"surplus", 12.5}},
                                           QJsonObject{{"id", 3},
                                                       {"employee", "سالم الورفلي"},
                                                       {"purpose", "وقود المولد"},
                                                       {"status", "settled"},
                                                       {"treasury", "خزينة الإدارة"},
                                                       {"issued_at", "2026-11-20T09:00:00Z"},
                                                       {"settled_at", "2026-11-22T10:00:00Z"},
                                                       {"amount", 300},
                                                       {"held", 0},
                                                       {"spent", 280},
                                                       {"shortage", 20}}}}};
  rpc.reply("hotel_custody_list", shownList);
  // Kept apart from the list because the same record also feeds the acknowledgement voucher, so
  // card and voucher can be compared side by side. It has no ack_at, unlike the key after it, so
  // both the unsigned and the signed look appear.
  const QJsonObject phone{{"id", "a1"},
                          {"name", "جوال الاستقبال"},
                          {"category", "جوال"},
                          {"serial", "R58M12345"},
                          {"barcode", "6291041500213"},
                          {"cond", "used"},
                          {"status", "assigned"},
                          {"employee", "منى بن علي"},
                          {"employee_id", "u-other"},
                          {"assigned_at", "2026-12-03T08:00:00Z"},
                          {"purpose", "مكالمات الحجوزات"},
                          {"assign_id", 9}};
  // The items cover assigned, in the store and retired, and the history holds one returned item
  // whose condition went from new to used. The fourth item has no category or serial, which shows
  // how a card looks with those details absent.
  rpc.reply("hotel_asset_list",
            QJsonObject{{"can_manage", true},
                        {"assets", QJsonArray{phone,
                                              QJsonObject{{"id", "a2"},
                                                          {"name", "مفتاح المخزن الرئيسي"},
                                                          {"category", "مفتاح"},
                                                          {"cond", "new"},
                                                          {"status", "assigned"},
                                                          {"employee", "سالم الورفلي"},
                                                          {"employee_id", "u-me"},
                                                          {"assigned_at", "2026-11-28T08:00:00Z"},
                                                          {"ack_at", "2026-11-28T09:10:00Z"},
                                                          {"ack_kind", "self"},
                                                          {"assign_id", 8}},
                                              QJsonObject{{"id", "a3"},
                                                          {"name", "مثقاب كهربائي"},
                                                          {"category", "معدات صيانة"},
                                                          {"serial", "BSH-7781"},
                                                          {"cond", "new"},
                                                          {"status", "store"}},
                                              QJsonObject{{"id", "a4"},
                                                          {"name", "جهاز لاسلكي"},
                                                          {"cond", "damaged"},
                                                          {"status", "retired"}}}},
                        {"history", QJsonArray{QJsonObject{{"asset", "حاسوب محمول"},
                                                           {"serial", "HP-22"},
                                                           {"employee", "سالم الورفلي"},
                                                           {"assigned_at", "2026-10-01T08:00:00Z"},
                                                           {"returned_at", "2026-12-05T12:00:00Z"},
                                                           {"cond_out", "new"},
                                                           {"cond_in", "used"},
                                                           {"note", "خدوش خفيفة"}}}}});

  open();
  // Comes after open(), which sets its own size of 1000 by 700. The settle() that follows lets the
  // new layout finish before the grab.
  screen->resize(1100, 760);
  settle();
  screen->grab().save(folder + u"/custody_fin.png"_s);
  screen->setTab(u"ast"_s);
  // Switching tabs redraws the cards, so events are run before the picture is taken.
  settle();
  screen->grab().save(folder + u"/custody_ast.png"_s);

  // The settle button belongs to the advances tab, and button() finds only visible ones, so the
  // tab has to be switched back before the click.
  screen->setTab(u"fin"_s);
  settle();
  // Must be scripted before the click, since the settling dialog offers these treasuries for the
  // returned cash.
  rpc.reply("hotel_custody_treasuries",
            QJsonArray{QJsonObject{{"id", "t1"}, {"name", "خزينة الإدارة"}}});
  button(u"settle"_s)->click();
  // A plain test instead of an assert: if no dialog opens, only its picture is lost and the
  // vouchers are still drawn.
  if (CustodyForm *f = form()) {
    // The first open advance holds 1120.75, so spending 1000 leaves 120.75 expected. Typing 100 as
    // the cash gives -20.750, and the picture shows the shortage line.
    f->findChild<QLineEdit *>(u"spent"_s)->setText(u"1000"_s);
    f->findChild<QLineEdit *>(u"actual"_s)->setText(u"100"_s);
    settle();
    f->grab().save(folder + u"/custody_settle.png"_s);
    f->reject();
  }

  // The first font of the pair is bold and the second has the normal weight.
  const PrintFontPair noto{{u"Noto Sans Arabic"_s, QFont::Bold}, {u"Noto Sans Arabic"_s}};
  // Lays the voucher out with the report code and paints its first page only. The print time is
  // fixed, so pictures from different days do not differ by their date.
  const auto draw = [&](const CustodyVoucher &v, const QString &file) {
    const PageModel model = HotelReportPdf::pages(CustodyVouchers::report(v), noto, {},
                                                  QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    const PrintPage &page = model.pages.first();
    // The image is one and a half times the page size, and the painter is scaled by the same
    // factor below, so page coordinates fill it exactly.
    QImage image((page.size * 1.5).toSize(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the paper has to be painted white first.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(1.5, 1.5);
    PrintPainter::paintPage(painter, page);
    // The painter must let go of the image before it is saved.
    painter.end();
    image.save(folder + file);
  };
  draw(CustodyVouchers::acknowledgement(phone, u"فندق النخيل"_s), u"/voucher_ack.png"_s);
  // Index 2 is the settled advance with the shortage of 20, so this voucher has a shortage to
  // show.
  draw(CustodyVouchers::advance(shownList["custodies"][2].toObject(), u"فندق النخيل"_s),
       u"/voucher_settle.png"_s);
  // Takes the fake away so that later tests do not run on its session.
  BackendClient::setInstance(nullptr);
}
