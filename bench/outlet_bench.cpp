// The sale point's papers and its day view: a receipt of 40 lines built,
// laid out and written as PDF bytes (the kitchen ticket of the same sale
// beside it), and the day view of one outlet with 1,000 receipts, from the
// day's list answered to the view painted, and its painting alone.
#include "features/documents/hotel_documents_pdf_service.h"
#include "features/outlets/hotel_outlet_receipt.h"
#include "features/outlets/screens/outlet_day_view.h"
#include "hotel/bench_await.h"
#include "offline/offline_client.h"
#include "platform/print/print_layout.h"
#include "platform/print/print_pdf.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

HOSale fortyLines() {
  HOSale s;
  s.id = u"s1"_s;
  s.receiptNo = u"CAF-0042"_s;
  s.outlet = u"مقهى السطح"_s;
  s.kind = u"items"_s;
  s.pay = u"cash"_s;
  s.status = u"paid"_s;
  s.who = u"سارة الكاشير"_s;
  s.hotelName = u"فندق النخيل"_s;
  s.hotelAddress = u"طرابلس، شارع عمر المختار"_s;
  s.hotelPhone = u"+218 91 234 5678"_s;
  s.table = u"7"_s;
  s.createdAt = QDateTime(QDate(2026, 3, 4), QTime(21, 5));
  for (int i = 1; i <= 40; ++i)
    s.lines << HOLine{i % 3 ? u"قهوة تركية %1"_s.arg(i) : u"Cappuccino %1"_s.arg(i), 1 + i % 4,
                      7500LL * (1 + i % 4), i % 5 ? QStringList{} : QStringList{u"بدون سكر"_s}};
  s.total = 1234500;
  s.received = 1300000;
  return s;
}

void BM_OutletReceiptPdf(benchmark::State &state) {
  const PrintFontPair fonts = BenchAwait::await(HotelDocumentsPdfService::fonts());
  const HOSale sale = fortyLines();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        PrintPdf::write(PrintLayout::layout(HotelOutletReceipt::receiptDoc(sale, fonts, {}))));
  state.counters["lines"] = double(sale.lines.size());
}
BENCHMARK(BM_OutletReceiptPdf)->Unit(benchmark::kMillisecond);

void BM_OutletKitchenPdf(benchmark::State &state) {
  const PrintFontPair fonts = BenchAwait::await(HotelDocumentsPdfService::fonts());
  const HOSale sale = fortyLines();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        PrintPdf::write(PrintLayout::layout(HotelOutletReceipt::kitchenDoc(sale, fonts))));
}
BENCHMARK(BM_OutletKitchenPdf)->Unit(benchmark::kMillisecond);

// The day's list as the backend sends it: every tenth receipt voided, a
// third charged to rooms.
QJsonArray thousandReceipts() {
  QJsonArray day;
  const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
  for (int i = 1; i <= 1000; ++i) {
    const QString no = u"CAF-%1"_s.arg(i, 4, 10, QChar(u'0'));
    const bool room = i % 3 == 0, voided = i % 10 == 0;
    day.append(QJsonObject{
        {"id", no},
        {"receipt_no", no},
        {"outlet_id", "c"},
        {"outlet", "مقهى السطح"},
        {"kind", "items"},
        {"pay", room ? "room" : "cash"},
        {"status", voided ? "void" : "paid"},
        {"total", 12.5 + i},
        {"outside", i % 7 == 0},
        {"who", "سارة"},
        {"created_at", at},
        {"room", room ? QJsonValue(QString::number(100 + i % 50)) : QJsonValue()},
        {"guest", room ? QJsonValue("سالم علي") : QJsonValue()},
        {"void_reason", voided ? QJsonValue("طلب مكرر") : QJsonValue()},
        {"lines", QJsonArray{QJsonObject{{"name", "قهوة تركية"}, {"qty", 2}, {"amount", 10}},
                             QJsonObject{{"name", "كرواسون"}, {"qty", 1}, {"amount", 2.5 + i}}}}});
  }
  return day;
}

// From the view's creation (its day's list answered at once) to its first
// painting, at the size of the outlets page.
// The backend answers every question with the day's 1,000 receipts; gives a
// manager's outlet.
HOutlet answerWithTheDay() {
  const QJsonArray day = thousandReceipts();
  OfflineClient::setOnline([] { return true; });
  OfflineClient::setRemoteRpc(
      [day](QString, QJsonObject) -> QCoro::Task<QJsonValue> { co_return day; });
  return HOutlet::from(QJsonObject{{"id", "c"}, {"kind", "items"}, {"level", "manage"}});
}

void BM_OutletDayView(benchmark::State &state) {
  const HOutlet outlet = answerWithTheDay();
  for (auto _ : state) {
    auto view = std::make_unique<OutletDayView>(outlet, [] {});
    view->resize(1100, 800);
    view->show();
    while (view->loading())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    benchmark::DoNotOptimize(view->grab());
    state.PauseTiming();
    if (view->sales().size() != 1000) state.SkipWithError("the day did not load");
    view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  OfflineClient::resetForTests();
  state.counters["receipts"] = 1000;
}
BENCHMARK(BM_OutletDayView)->Unit(benchmark::kMillisecond);

// The painting alone: the loaded day of 1,000 receipts drawn again whole.
void BM_OutletDayViewPaint(benchmark::State &state) {
  OutletDayView view(answerWithTheDay(), [] {});
  view.resize(1100, 800);
  view.show();
  while (view.loading())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (view.sales().size() != 1000) state.SkipWithError("the day did not load");
  for (auto _ : state)
    benchmark::DoNotOptimize(view.grab());
  OfflineClient::resetForTests();
}
BENCHMARK(BM_OutletDayViewPaint)->Unit(benchmark::kMillisecond);

} // namespace
