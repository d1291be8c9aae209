// The ready reports of the demo hotel, made by the program's own services from a replica pulled
// from the stand-in over loopback HTTP, with the period's metrics asked of the stand-in: every
// report has content. With VEL_SHOTS set each report is also saved there as a PDF to look at.
#include "platform/backend/standin_fixture.h"

#include "demo_hotel.h"
#include "features/accounting/hotel_accounting_service.h"
#include "features/documents/report/hotel_report_pdf.h"
#include "features/ready_reports/hotel_report_builders.h"
#include "features/ready_reports/hotel_report_kinds.h"
#include "features/reports/hotel_report.h"
#include "features/reports/hotel_reports_service.h"
#include "offline/desktop_auth.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "platform/system/preferences.h"
#include "support/builders.h"
#include "support/machine_fonts.h"

#include <QDir>
#include <QPainter>
#include <QPdfDocument>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"72ad09ef-f41b-4f34-ae6c-a14d22d140cf"_s;

class ReadyReportsStandInTest : public test::StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    ASSERT_TRUE(standIn
                    ->seed({{"demo_hotel",
                             QJsonObject{{"seed", 7}, {"provider_id", kPid}, {"owner_id", ownerId}}}})
                    .isEmpty());
    signInOwner();
    BackendClient::setInstance(client.release());
    DesktopAuth::setCurrentUser(test::localUser(ownerId, kPid));
    OfflineSync::resetForTests();
    BackendClient *c = BackendClient::instance();
    OfflineClient::setRemoteRpc([c](QString name, QJsonObject params) -> QCoro::Task<QJsonValue> {
      co_return co_await c->rpc(name, params);
    });
    ASSERT_TRUE(test::await(OfflineSync::instance().initialPull(kPid)));
    OfflineClient::setOnline([] { return true; });
  }
  void TearDown() override {
    OfflineSync::resetForTests();
    BackendClient::setInstance(nullptr);
    DesktopAuth::resetForTests();
    OfflineClient::resetForTests();
    HotelAccountingService::resetForTests();
    HotelDocumentsPdfService::setHooksForTests({});
    PrintFonts::resetForTests();
    Preferences::remove(QString::fromLatin1(HotelDocumentsPdfService::kPdfDirKey));
    StandInFixture::TearDown();
  }
};

// The body rows of all its tables.
int contentOf(const ReportDoc &doc) {
  int rows = 0;
  for (const RBlock &b : doc.blocks)
    if (const auto *t = std::get_if<RTable>(&b)) rows += int(t->rows.size());
  return rows;
}

TEST_F(ReadyReportsStandInTest, DISABLED_EveryReportOfTheDemoMonthHasContent) {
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

} // namespace
