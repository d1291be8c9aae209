// The ready reports of the demo hotel, made by the program's own services from a replica pulled
// from the stand-in over loopback HTTP, with the period's metrics asked of the stand-in: every
// report has content. With VEL_SHOTS set each report is also saved there as a PDF to look at.
#include "offline/pulled_standin_fixture.h"

#include "demo_hotel.h"
#include "features/accounting/hotel_accounting_service.h"
#include "features/documents/report/hotel_report_pdf.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/ready_reports/hotel_report_builders.h"
#include "features/ready_reports/hotel_report_kinds.h"
#include "features/reports/hotel_metrics_service.h"
#include "features/reports/hotel_report.h"
#include "features/reports/hotel_reports_service.h"
#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "platform/system/preferences.h"
#include "support/builders.h"
#include "support/machine_fonts.h"

#include <QDir>
#include <QPainter>
#include <QPdfDocument>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"72ad09ef-f41b-4f34-ae6c-a14d22d140cf"_s;

class ReadyReportsStandInTest : public test::PulledStandInFixture {
protected:
  void SetUp() override {
    PulledStandInFixture::SetUp();
    ASSERT_TRUE(standIn
                    ->seed({{"demo_hotel",
                             QJsonObject{{"seed", 7}, {"provider_id", kPid}, {"owner_id", ownerId}}}})
                    .isEmpty());
    pullAsOwner(kPid);
    OfflineClient::setOnline([] { return true; });
  }
  void TearDown() override {
    HotelAccountingService::resetForTests();
    HotelDocumentsPdfService::setHooksForTests({});
    PrintFonts::resetForTests();
    Preferences::remove(QString::fromLatin1(HotelDocumentsPdfService::kPdfDirKey));
    PulledStandInFixture::TearDown();
  }
};

// The body rows of all its tables.
int contentOf(const ReportDoc &doc) {
  int rows = 0;
  for (const RBlock &b : doc.blocks)
    if (const auto *t = std::get_if<RTable>(&b)) rows += int(t->rows.size());
  return rows;
}

TEST_F(ReadyReportsStandInTest, EveryReportOfTheDemoMonthHasContent) {
  const QDate today = standin::demoBusinessDate(QDateTime::currentDateTimeUtc(), 6);
  const QDate from = today.addDays(-29);
  const HotelReport report = test::await(HotelReportsService::build(kPid, from, today));
  EXPECT_GT(report.metrics.current.soldRoomNights, 0);
  EXPECT_GT(report.totalRevenue(), 0);
  EXPECT_FALSE(report.receipts.isEmpty());
  EXPECT_FALSE(report.dayCloses.isEmpty());
  EXPECT_FALSE(report.ledger.isEmpty());

  const QString shots = qEnvironmentVariable("VEL_SHOTS");
  if (!shots.isEmpty()) {
    test::machineFontsOnly();
    QDir().mkpath(shots);
  }
  for (const HotelReportKind &kind : kHotelReportKinds()) {
    SCOPED_TRACE(kind.key.toStdString());
    const ReportDoc doc =
        test::await(HotelReportBuilders::buildAsync(kind.key, report, u"فندق فيلمورا"_s, kPid));
    EXPECT_EQ(doc.title.isEmpty(), false);
    // Attendance has no records until the hotel keeps them; its staff are listed still.
    EXPECT_GT(contentOf(doc), 0);
    if (shots.isEmpty()) continue;
    HotelDocumentsPdfService::Hooks hooks;
    const QString file = shots + u"/ready_"_s + kind.key + u".pdf"_s;
    hooks.chooseFile = [file](const QString &, const QString &) {
      return std::optional<QString>(file);
    };
    HotelDocumentsPdfService::setHooksForTests(hooks);
    EXPECT_EQ(test::await(HotelReportPdf::print(doc, HotelOut::save)), u"saved:"_s + file);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(file), QPdfDocument::Error::None);
    for (int page = 0; page < pdf.pageCount(); ++page) {
      QImage sheet(QSize(1190, 1684), QImage::Format_RGB32);
      sheet.fill(Qt::white);
      QPainter painter(&sheet);
      painter.drawImage(0, 0, pdf.render(page, sheet.size()));
      painter.end();
      sheet.save(shots + u"/ready_"_s + kind.key + u"_p%1.png"_s.arg(page + 1));
    }
  }
}

// The owner's period figures are the same asked of the backend and made on the device from the
// replica, also in the hours after midnight when the machine's date is already the next day but
// the hotel's business day has not started: the night ahead is counted by neither.
TEST_F(ReadyReportsStandInTest, ThePeriodFiguresAreTheSameOnlineAndOnTheDevice) {
  const QDate today = standin::demoBusinessDate(QDateTime::currentDateTimeUtc(), 6);
  for (const QDate &to : {today, today.addDays(1)}) {
    SCOPED_TRACE(to.toString(Qt::ISODate).toStdString());
    const QDate from = to.addDays(-29);
    OfflineClient::setOnline([] { return true; });
    const MetricsRange online = test::await(HotelMetricsService::range(kPid, from, to));
    OfflineClient::setOnline([] { return false; });
    const MetricsRange device = test::await(HotelMetricsService::range(kPid, from, to));
    ASSERT_TRUE(device.onDevice);
    EXPECT_GT(online.current.roomRevenue, 0);
    EXPECT_EQ(device.current.roomRevenue, online.current.roomRevenue);
    EXPECT_EQ(device.current.soldRoomNights, online.current.soldRoomNights);
    EXPECT_EQ(device.roomRevenueGross, online.roomRevenueGross);
    EXPECT_EQ(device.series.size(), online.series.size());
  }
}

// What the reports screen asks of the backend answers from the stand-in: the outlets' sales of
// the demo month (all of them, then one), and the reports' writes of the owner reach it, while
// the same writes of a member without the right are refused.
TEST_F(ReadyReportsStandInTest, TheReportsScreensCallsAnswerWithRightsChecked) {
  const QDate today = standin::demoBusinessDate(QDateTime::currentDateTimeUtc(), 6);
  const HOReport all =
      test::await(HotelOutletService::report(kPid, today.addDays(-29), today, std::nullopt));
  EXPECT_GT(all.count, 0);
  EXPECT_GT(all.total, 0);
  EXPECT_GE(all.byOutlet.size(), 2);
  EXPECT_FALSE(all.topItems.isEmpty());
  EXPECT_FALSE(all.bySvc.isEmpty());
  const QString first = all.byOutlet.first().value(u"id"_s).toString();
  const HOReport one =
      test::await(HotelOutletService::report(kPid, today.addDays(-29), today, first));
  ASSERT_EQ(one.byOutlet.size(), 1);
  EXPECT_LT(one.count, all.count);

  test::await(HotelReportsService::addAgency(kPid, u"وكالة الاختبار"_s, u"0910000000"_s));
  test::await(HotelReportsService::saveFees(kPid, u"rooms_services"_s, 3, 4));
  test::await(OfflineSync::instance().syncNow());
  EXPECT_TRUE(LocalDb::outbox().isEmpty());
  bool stored = false;
  for (const QJsonObject &a : standIn->rows(u"hotel_agencies"_s))
    stored = stored || a.value(u"name"_s) == u"وكالة الاختبار"_s;
  EXPECT_TRUE(stored);
  for (const QJsonObject &st : standIn->rows(u"hotel_system_settings"_s)) {
    if (st.value(u"provider_id"_s) == kPid) {
      EXPECT_EQ(st.value(u"gov_fee_percent"_s).toDouble(), 4);
    }
  }

  // A housekeeper of the hotel may not add agencies nor change the fees.
  const QString email = u"keeper@example.test"_s, password = u"Keeper-pass-1"_s;
  const QString keeperId = standIn->createUser(email, u"+218920000077"_s, password, u"keeper"_s);
  QList<QJsonObject> people = standIn->rows(u"provider_employees"_s);
  people << QJsonObject{{"id", keeperId}, {"provider_id", kPid}, {"full_name", "مدبرة"}, {"is_active", true}};
  standIn->putRows(u"provider_employees"_s, people);
  QList<QJsonObject> roles = standIn->rows(u"hotel_staff_roles"_s);
  roles << QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                       {"provider_id", kPid},
                       {"employee_id", keeperId},
                       {"role", "housekeeping"}};
  standIn->putRows(u"hotel_staff_roles"_s, roles);
  const std::unique_ptr<BackendClient> keeper = makeClient();
  test::run(keeper->signInWithEmail(email, password));
  const QJsonObject agency{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                           {"provider_id", kPid},
                           {"name", "وكالة ممنوعة"}};
  EXPECT_EQ(test::errorOf<BackendError>(keeper->from(u"hotel_agencies"_s).insert(agency).execute()).code,
            u"42501"_s);
  const QJsonObject fees{{"provider_id", kPid}, {"gov_fee_percent", 50}};
  EXPECT_EQ(test::errorOf<BackendError>(
                keeper->from(u"hotel_system_settings"_s).upsert(fees, u"provider_id"_s).execute())
                .code,
            u"42501"_s);
}

} // namespace
