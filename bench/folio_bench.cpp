// The guest folio of a long stay in the benchmark hotel (200 charges, 100 payments and a few
// adjustments): opening it until it is painted, and printing its invoice to PDF bytes
// (fonts already found, as they are after the first document of a run).
#include "hotel/bench_await.h"
#include "hotel/bench_hotel.h"

#include "features/documents/hotel_documents_pdf_service.h"
#include "features/documents/hotel_invoice_document.h"
#include "features/folio/folio_model.h"
#include "features/folio/guest_folio_screen.h"
#include "features/folio/guest_folio_service.h"
#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "platform/print/print_layout.h"
#include "platform/print/print_pdf.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Sets both the number of rows stored by longStay() and the lines counter of BM_FolioOpen, so a
// new value changes the two together.
constexpr int kCharges = 200;
constexpr int kPayments = 100;

QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The key comes from keyOf on the same row, so the row must already carry its id when it gets
// here.
void put(const QString &table, const Row &row) {
  LocalDb::put(table, keyOf(table, row), row);
}

// The long stay, stored once for the run.
const QString &longStay() {
  // Runs on every call, before the static below: the stay lives in the one-year store, and another
  // benchmark may have opened a different one since. The rows themselves are written only on the
  // first call.
  BenchHotel::oneYear();
  static const QString id = [] {
    const QString stay = newId();
    put(u"hotel_stays"_s, {{"id", stay},
                           {"provider_id", BenchHotel::kHotel},
                           {"guest_name", "أحمد علي محمد"},
                           {"check_in", "2025-01-01"},
                           {"check_out", "2025-03-01"},
                           {"status", "in_house"},
                           {"total", 9000.0},
                           {"paid", 500.0},
                           {"source", "internal"},
                           {"contract_no", 77}});
    const QDateTime start(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
    const char *categories[] = {"restaurant", "laundry", "minibar", "other"};
    // Charges come one an hour, 50 of each category, with amounts from 15 to 54. Every third one
    // carries a note (i = 0, 3, ... 198, so 67 in all) and the others a null.
    for (int i = 0; i < kCharges; ++i)
      put(u"hotel_folio_charges"_s,
          {{"id", newId()},
           {"provider_id", BenchHotel::kHotel},
           {"stay_id", stay},
           {"category", categories[i % 4]},
           {"amount", 15.0 + i % 40},
           {"note", i % 3 ? QJsonValue(QJsonValue::Null) : QJsonValue("وجبة عشاء")},
           {"created_at", start.addSecs(i * 3600).toString(Qt::ISODate)}});
    // Payments come every two hours, so payment i has the same created_at as charge 2i: both lists
    // end on 9 January and interleave when sorted by time.
    for (int i = 0; i < kPayments; ++i)
      put(u"hotel_payments"_s, {{"id", newId()},
                                {"provider_id", BenchHotel::kHotel},
                                {"stay_id", stay},
                                {"method", i % 2 ? "cash" : "pos"},
                                {"amount", 80.0},
                                {"created_at", start.addSecs(i * 7200).toString(Qt::ISODate)}});
    // Three discounts (i = 0, 2, 4) and two refunds, one a day.
    for (int i = 0; i < 5; ++i)
      put(u"hotel_adjustments"_s, {{"id", newId()},
                                   {"provider_id", BenchHotel::kHotel},
                                   {"stay_id", stay},
                                   {"kind", i % 2 ? "refund" : "discount"},
                                   {"amount", 20.0},
                                   {"reason", "تسوية"},
                                   {"created_at", start.addDays(i).toString(Qt::ISODate)}});
    return stay;
  }();
  return id;
}

// Calling this opens the store and, the first time, writes the stay, so the benchmarks call it
// before their timed loops.
GuestFolioParams params() {
  GuestFolioParams p;
  p.pid = BenchHotel::kHotel;
  p.hotelName = u"فندق"_s;
  p.stayId = longStay();
  p.roomNo = u"101"_s;
  p.roomType = u"مزدوجة"_s;
  p.nightlyRate = 150;
  p.canCheckOut = p.canDiscount = p.canPay = true;
  return p;
}

// From the page's creation to its first painting with the folio read.
void BM_FolioOpen(benchmark::State &state) {
  const GuestFolioParams p = params();
  for (auto _ : state) {
    auto s = std::make_unique<GuestFolioScreen>(p);
    s->resize(1100, 900);
    s->show();
    // The load finishes through the event loop, so events are pumped until the screen says it is
    // done. Each call returns once the queue is empty or after 5 ms, so this polls without
    // sleeping.
    while (s->loading())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!s->loaded()) state.SkipWithError("the folio did not load");
    // grab() renders the widget at once, so the painting is in the measured time whether or not
    // the window system has asked for it.
    benchmark::DoNotOptimize(s->grab());
    state.PauseTiming();
    s.reset();
    // Carries out pending deleteLater() calls while the clock is paused; left in the queue, they
    // could run within the next round's time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  // 200 + 100 = 300; the five adjustments are not counted.
  state.counters["lines"] = kCharges + kPayments;
}
BENCHMARK(BM_FolioOpen)->Unit(benchmark::kMillisecond);

// The reading alone: the stay and everything hung on it.
void BM_FolioRead(benchmark::State &state) {
  const QString stay = longStay();
  // The store is not reopened between rounds, so this is the read from a store already in use. A
  // load that throws stops the whole run.
  for (auto _ : state)
    benchmark::DoNotOptimize(BenchAwait::await(GuestFolioService::load(BenchHotel::kHotel, stay)));
}
BENCHMARK(BM_FolioRead)->Unit(benchmark::kMillisecond);

// The invoice of the loaded folio: built, laid out and written as PDF bytes.
void BM_FolioInvoicePdf(benchmark::State &state) {
  // The screen is never shown here; it only loads the folio and supplies the data and room label
  // for the invoice input. That input and the fonts are prepared once, outside the timed loop.
  auto s = std::make_unique<GuestFolioScreen>(params());
  while (s->loading())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const PrintFontPair fonts = BenchAwait::await(HotelDocumentsPdfService::fonts());
  const HotelInvoiceInput in = Folio::invoiceInput(
      *s->data(), {u"أحمد علي محمد"_s, {}, {}, {}, u"passport"_s}, u"فندق"_s, 150, s->roomLabel());
  int pages = 0;
  for (auto _ : state) {
    // Each round repeats all three steps from the same input, so the page count kept from the last
    // round stands for all of them.
    const PageModel model = PrintLayout::layout(
        HotelInvoiceDocument::build(fonts, HotelDocumentsPdfService::hotelLogoImage(),
                                    HotelDocumentsPdfService::zvLogo(), in, QDate::currentDate()));
    pages = model.pageCount();
    benchmark::DoNotOptimize(PrintPdf::write(model));
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_FolioInvoicePdf)->Unit(benchmark::kMillisecond);

} // namespace
