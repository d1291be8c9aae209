// The reports of the benchmark hotel's year: the period figures of this month, each of the
// fifteen ready reports built from them (its own reads and its blocks), the summary written as
// PDF bytes, and the reports screen switching period until the indicators tab is painted.
#include "hotel/bench_await.h"
#include "hotel/bench_hotel.h"

#include "core/page_registry.h"
#include "features/documents/report/hotel_report_pdf.h"
#include "features/ready_reports/hotel_report_builders.h"
#include "features/ready_reports/hotel_report_kinds.h"
#include "features/ready_reports/ready_reports_pages.h"
#include "features/reports/hotel_reports_service.h"
#include "features/reports_screen/screens/hotel_reports_screen.h"
#include "features/stays/hs_controller.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "platform/print/print_pdf.h"

#include <QCoreApplication>
#include <QLabel>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

const QString kName = u"فندق النخيل"_s;

void prepare() {
  BenchHotel::oneYear();
  static const bool done = [] {
    registerReadyReportsPages();
    // The outlets' own report page is another area's; the screen embeds a plain view.
    PageRegistry::global().provide("out.report", [](const PageContext &, QWidget *parent) {
      return new QLabel(u"out.report"_s, parent);
    });
    OfflineClient::setCurrentUserId([] { return u"bench-owner"_s; });
    LocalDb::setMeta("bench-owner:owner", u"1"_s);
    return true;
  }();
  benchmark::DoNotOptimize(done);
}

std::pair<QDate, QDate> thisMonth() {
  const QDate today = HsController::today();
  return {QDate(today.year(), today.month(), 1), today};
}

const HotelReport &monthReport() {
  prepare();
  static const HotelReport report = [] {
    const auto [from, to] = thisMonth();
    return BenchAwait::await(HotelReportsService::build(BenchHotel::kHotel, from, to));
  }();
  return report;
}

// The period figures of this month, read from the replica.
void BM_ReportsPeriodFigures(benchmark::State &state) {
  prepare();
  const auto [from, to] = thisMonth();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        BenchAwait::await(HotelReportsService::build(BenchHotel::kHotel, from, to)));
  state.counters["nights"] = double(monthReport().metrics.current.soldRoomNights);
}
BENCHMARK(BM_ReportsPeriodFigures)->Unit(benchmark::kMillisecond);

// One ready report of this month: what it reads beyond the figures, and its blocks.
void BM_ReadyReport(benchmark::State &state) {
  const HotelReport &report = monthReport();
  const HotelReportKind &kind = kHotelReportKinds().at(state.range(0));
  state.SetLabel(kind.key.toStdString());
  qsizetype blocks = 0;
  for (auto _ : state) {
    const ReportDoc doc = BenchAwait::await(
        HotelReportBuilders::buildAsync(kind.key, report, kName, BenchHotel::kHotel));
    blocks = doc.blocks.size();
  }
  state.counters["blocks"] = double(blocks);
}
BENCHMARK(BM_ReadyReport)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);

// The management summary of this month built and written as PDF bytes.
void BM_ReadySummaryPdf(benchmark::State &state) {
  const HotelReport &report = monthReport();
  const PrintFontPair fonts{{u"Noto Sans Arabic"_s, QFont::Bold},
                            {u"Noto Sans Arabic"_s, QFont::Normal}};
  const QDateTime issued = QDateTime::currentDateTime();
  int pages = 0;
  for (auto _ : state) {
    const ReportDoc doc = BenchAwait::await(
        HotelReportBuilders::buildAsync(u"overview"_s, report, kName, BenchHotel::kHotel));
    const PageModel model = HotelReportPdf::pages(doc, fonts, {}, issued);
    pages = model.pageCount();
    const QByteArray pdf = PrintPdf::write(model);
    benchmark::DoNotOptimize(pdf.constData());
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_ReadySummaryPdf)->Unit(benchmark::kMillisecond);

void waitLoaded(const HotelReportsScreen &s) {
  while (s.loading())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One tap on a period pill: the period's figures built, every tab made and the indicators
// painted. Each switch starts from today's figures; the argument picks the period.
void BM_ReportsScreenSwitchPeriod(benchmark::State &state) {
  prepare();
  const QString target = state.range(0) == 0 ? u"month"_s : u"year"_s;
  state.SetLabel(target.toStdString());
  HotelReportsScreen screen(BenchHotel::kHotel, kName, true, {});
  screen.resize(1300, 860);
  screen.show();
  waitLoaded(screen);
  for (auto _ : state) {
    state.PauseTiming();
    screen.choosePeriod(u"day"_s);
    waitLoaded(screen);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
    screen.choosePeriod(target);
    waitLoaded(screen);
    benchmark::DoNotOptimize(screen.grab());
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_ReportsScreenSwitchPeriod)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
