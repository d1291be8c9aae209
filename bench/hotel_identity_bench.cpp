// Relabelling and money formatting run for nearly every text and amount a
// screen builds, so they are measured per call.
#include "features/hotel_common/hotel_labels.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Sets the profile for the whole process through its shared notifier, so a benchmark that calls
// this ends with HotelProfile::clear() to keep its hotel type and comma grouping out of later
// ones.
void useProfile(const QString &type) {
  HotelProfile::notifier().setValue(HotelProfileData::defaults().with(
      {{u"property_type"_s, type}, {u"num_group"_s, u"comma"_s}}));
}

void BM_RelabelHotelText(benchmark::State &state) {
  useProfile(state.range(0) ? u"resort"_s : u"hotel"_s);
  const QString text = u"هذه الغرفة مشغولة حتى يغادر النزلاء الفندق"_s;
  for (auto _ : state)
    benchmark::DoNotOptimize(HotelLabels::current().tr(text));
  HotelProfile::clear();
}
BENCHMARK(BM_RelabelHotelText)->Arg(0)->Arg(1);

void BM_FmtMillis(benchmark::State &state) {
  useProfile(u"hotel"_s);
  qint64 v = -123456789;
  // Adding 7 before each call gives every pass a new amount, the first being -123456782.
  for (auto _ : state)
    benchmark::DoNotOptimize(Money(v += 7).screen());
  HotelProfile::clear();
}
BENCHMARK(BM_FmtMillis);

void BM_ParseMillis(benchmark::State &state) {
  // Swapped once, outside the timed loop: the Arabic thousands separators become commas, while the
  // Arabic digits and decimal separator stay for parse to handle.
  const QString typed = u"١٢٣٬٤٥٦٫٧٨"_s.replace(u'٬', u',');
  for (auto _ : state)
    benchmark::DoNotOptimize(Money::parse(typed));
}
BENCHMARK(BM_ParseMillis);

} // namespace
