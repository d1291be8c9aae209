/*
 * Turns what was typed on the management screens into values ready to save, or into a sentence
 * that says why not. Each check trims its text, tests the required fields first and stops at the
 * first problem; an empty problem text means the input passed. Item saving takes two steps:
 * checkItem judges the raw text, then completeItem merges the changed values over the stored item.
 * Nothing here keeps state between calls except the ready-made menu, which is built once.
 */
#include "features/outlets/outlet_manage.h"

#include "features/hotel_common/money.h"

using namespace Qt::StringLiterals;

namespace outlet {

namespace {

using Cat = HotelOutletService::MenuCategory;

} // namespace

// The list is a function-local static: it is built on the first call and lives until the program
// ends, so callers may hold the reference. Each category is its name and then its items as name,
// emoji, description, in that order. Some entries have an empty description, and none has a price.
const QList<Cat> &menuTemplate() {
  static const QList<Cat> menu = {
  {u"سندويتشات"_s,
   {
    {u"ساندويتش كباب"_s, u"🥙"_s, u"كباب لحم مشوي مع بصل وبقدونس وصلصة حارة"_s},
    {u"ساندويتش شاورما لحم"_s, u"🌯"_s, u"شرائح لحم مشوية مع طحينة ومخلل"_s},
    {u"ساندويتش شاورما دجاج"_s, u"🌯"_s, u"دجاج متبّل مع ثومية ومخلل وبطاطس"_s},
    {u"ساندويتش باني"_s, u"🥖"_s, u"خبز باني (باغيت صغير) محشو بالحم والخضار"_s},
    {u"ساندويتش تشيكن باني"_s, u"🥖"_s, u"باني بشرائح دجاج وجبن وصلصة"_s},
    {u"ساندويتش فيلي"_s, u"🥖"_s, u"شرائح لحم مع جبن وفلفل وبصل"_s},
    {u"ساندويتش لافينو دجاج"_s, u"🥪"_s, u"خبز لافينو بالدجاج والجبن والخضار"_s},
    {u"ساندويتش لافينو لحم"_s, u"🥪"_s, u"خبز لافينو باللحم والجبن والخضار"_s},
    {u"ساندويتش كبدة"_s, u"🥖"_s, u"كبدة مقلية مع بصل وفلفل حار"_s},
    {u"ساندويتش كبدة اسكندراني"_s, u"🥖"_s, u"كبدة بصلصة اسكندراني (ثوم وفلفل وليمون)"_s},
    {u"ساندويتش همبرجر"_s, u"🍔"_s, u"قرص لحم مع خس وطماطم وجبن"_s},
    {u"ساندويتش همبرجر بالبيض"_s, u"🍔"_s, u"همبرجر مع بيضة مقلية"_s},
    {u"ساندويتش دبل برجر"_s, u"🍔"_s, u"قرصان من اللحم مع جبن مضاعف"_s},
    {u"ساندويتش تشيز برجر"_s, u"🍔"_s, u"همبرجر بالجبن الذائب"_s},
    {u"ساندويتش زنجر"_s, u"🍗"_s, u"دجاج مقرمش حار"_s},
    {u"ساندويتش كريسبي دجاج"_s, u"🍗"_s, u"صدر دجاج مقرمش مع صلصة"_s},
    {u"ساندويتش مرقاز"_s, u"🌭"_s, u"نقانق مرقاز حارة"_s},
    {u"ساندويتش سجق"_s, u"🌭"_s, u"سجق مشوي مع بصل"_s},
    {u"ساندويتش كفتة"_s, u"🥙"_s, u"كفتة لحم مشوية"_s},
    {u"ساندويتش تونسي"_s, u"🥖"_s, u"خبز تونسي بالتونة والبطاطس والهريسة والزيتون"_s},
    {u"ساندويتش تونة"_s, u"🥖"_s, u"تونة مع خضار ومايونيز"_s},
    {u"ساندويتش عجة"_s, u"🍳"_s, u"عجة بيض بالبطاطس"_s},
    {u"ساندويتش بطاطس"_s, u"🍟"_s, u"بطاطس مقلية مع صلصة"_s},
    {u"ساندويتش فلافل"_s, u"🧆"_s, u"فلافل مع طحينة وسلطة"_s},
    {u"ساندويتش حوت مقلي"_s, u"🐟"_s, u"سمك مقلي مع سلطة وصلصة"_s},
    {u"ساندويتش كلوب"_s, u"🥪"_s, u"طبقات من الدجاج والبيض والجبن"_s},
   }},
  {u"وجبات ليبية"_s,
   {
    {u"كسكسي بالخضار واللحم"_s, u"🍲"_s, u"كسكسي مع لحم ضأن وخضار وحمص"_s},
    {u"كسكسي بالعظم"_s, u"🍲"_s, u"كسكسي مع قطعة لحم بالعظم"_s},
    {u"كسكسي بالسمك"_s, u"🐟"_s, u"كسكسي مع صلصة سمك حارة"_s},
    {u"البازين"_s, u"🍲"_s, u"عجينة شعير مع مرق لحم وبيض وبطاطس"_s},
    {u"العصبان"_s, u"🍲"_s, u"أمعاء محشوة بالأرز والكبدة والأعشاب"_s},
    {u"المبطن"_s, u"🥟"_s, u"بطاطس وبيض ولحم في عجين مقلي"_s},
    {u"الإمبكبكة"_s, u"🍝"_s, u"معكرونة بصلصة الحمص والبصل"_s},
    {u"شربة ليبية"_s, u"🥣"_s, u"شوربة بالشعيرية أو الفريك واللحم والنعناع"_s},
    {u"شربة بالفريك"_s, u"🥣"_s, u"شوربة فريك مع لحم وبهارات"_s},
    {u"الرشدة"_s, u"🍲"_s, u"عجين مفتول بمرق لحم وحمص"_s},
    {u"مكرونة بالفرن"_s, u"🍝"_s, u"معكرونة مع لحم وبشاميل مخبوزة"_s},
    {u"أرز بالدجاج"_s, u"🍚"_s, u"أرز مبهّر مع دجاج"_s},
    {u"طاجين لحم"_s, u"🍲"_s, u"لحم وبيض وجبن في صينية فرن"_s},
    {u"شكشوكة"_s, u"🍳"_s, u"بيض بصلصة الطماطم والفلفل"_s},
    {u"بريك"_s, u"🥟"_s, u"فطيرة رقيقة بالبيض والتونة"_s},
    {u"دجاج مشوي"_s, u"🍗"_s, u"نصف دجاجة مشوية مع بطاطس"_s},
    {u"دجاج مقلي"_s, u"🍗"_s, u"قطع دجاج مقرمشة مع بطاطس"_s},
    {u"مشاوي مشكلة"_s, u"🍖"_s, u"كباب وكفتة وشرائح لحم مع أرز وسلطة"_s},
    {u"كبدة مشوية"_s, u"🥩"_s, u"كبدة ضأن مشوية"_s},
    {u"سمك مشوي"_s, u"🐟"_s, u"سمك طازج مشوي مع سلطة"_s},
    {u"سمك مقلي"_s, u"🐟"_s, u"سمك مقلي مع أرز وسلطة"_s},
    {u"صينية سمك"_s, u"🐟"_s, u"سمك مع أرز وصلصة حارة"_s},
    {u"فول ليبي"_s, u"🫘"_s, u"فول مدمس بالزيت والكمون"_s},
    {u"لوبيا باللحم"_s, u"🫘"_s, u"لوبيا مطبوخة مع لحم"_s},
    {u"بسيسة"_s, u"🥣"_s, u"شعير محمص مع زيت زيتون وتمر (إفطار)"_s},
    {u"عصيدة"_s, u"🍯"_s, u"عصيدة بالعسل أو بالزيت والربّ"_s},
    {u"سلطة حارة"_s, u"🥗"_s, u"طماطم وفلفل حار وكمون"_s},
   }},
  {u"حلويات"_s,
   {
    {u"مقروض"_s, u"🍪"_s, u"عجين سميد محشو بالتمر ومغمّس بالعسل"_s},
    {u"غريبة"_s, u"🍪"_s, u"حلوى سميد أو لوز ناعمة"_s},
    {u"بقلاوة"_s, u"🍯"_s, u"رقائق مع مكسرات وقطر"_s},
    {u"بسبوسة"_s, u"🍰"_s, u"سميد بالقطر والجوز"_s},
    {u"لوز مطحون"_s, u"🥜"_s, u"حلوى لوز تقليدية"_s},
    {u"كنافة"_s, u"🍮"_s, u"كنافة بالجبن أو القشطة"_s},
    {u"عصيدة التمر"_s, u"🍯"_s, u"عصيدة محلّاة بالتمر"_s},
   }},
  {u"مشروبات"_s,
   {
    {u"شاي ليبي بالنعناع"_s, u"🍵"_s, u"شاي أحمر ثقيل مع نعناع (3 كاسات)"_s},
    {u"شاي بالفول السوداني"_s, u"🍵"_s, u"شاي ليبي مع فول سوداني"_s},
    {u"قهوة عربية"_s, u"☕"_s, u"قهوة بالهيل"_s},
    {u"إسبريسو"_s, u"☕"_s, u""_s},
    {u"كابتشينو"_s, u"☕"_s, u""_s},
    {u"عصير ليمون بالنعناع"_s, u"🍋"_s, u""_s},
    {u"عصير موز بالحليب"_s, u"🍌"_s, u""_s},
    {u"عصير برتقال طازج"_s, u"🍊"_s, u""_s},
    {u"عصير فراولة"_s, u"🍓"_s, u""_s},
    {u"مياه معدنية"_s, u"💧"_s, u""_s},
    {u"مشروب غازي"_s, u"🥤"_s, u""_s},
    {u"لبن"_s, u"🥛"_s, u"لبن ماعز أو بقر"_s},
   }},
  {u"إضافات"_s,
   {
    {u"بطاطس مقلية"_s, u"🍟"_s, u""_s},
    {u"هريسة"_s, u"🌶️"_s, u""_s},
    {u"ثومية"_s, u"🧄"_s, u""_s},
    {u"مخلل"_s, u"🥒"_s, u""_s},
    {u"جبنة إضافية"_s, u"🧀"_s, u""_s},
    {u"بيضة مقلية"_s, u"🍳"_s, u""_s},
    {u"خبز إضافي"_s, u"🍞"_s, u""_s},
    {u"صلصة حارة"_s, u"🌶️"_s, u""_s},

   }},
  };
  return menu;
}

QString menuSample(const Cat &category) {
  QStringList names;
  // mid(0, 4) gives what there is when the category is shorter, so no size check is needed.
  // Exactly 4 items give 4 names and no "…"; 5 items give the first 4 and "…".
  for (const HotelOutletService::MenuItem &i : category.items.mid(0, 4)) names << i.name;
  return u"مثل: "_s + names.join(u"، "_s) + (category.items.size() > 4 ? u"…"_s : QString());
}

QString checkItem(const ItemTyped &typed) {
  if (typed.name.trimmed().isEmpty() || typed.category.trimmed().isEmpty())
    return u"الاسم والتصنيف مطلوبان"_s;
  const QString price = typed.price.trimmed();
  // A blank price passes; only text that is there has to parse. The amount is not handed back, so
  // the caller reads it separately and gives it to completeItem.
  if (!price.isEmpty() && !Money::parse(price)) return u"السعر غير صالح"_s;
  return {};
}

// A save sends the whole item, not just the change, so each field left out of the change must be
// filled from the stored item here. Without an item the id keeps its initial value, and a category
// or name not given becomes empty text.
HotelOutletService::ItemEdit completeItem(const std::optional<HOItem> &item, qint64 price,
                                          const ItemChange &change) {
  HotelOutletService::ItemEdit e;
  e.price = price;
  if (item) {
    e.id = item->id;
    e.description = item->description.value_or(QString());
  }
  e.category = change.category.value_or(item ? item->category : QString());
  e.name = change.name.value_or(item ? item->name : QString());
  // Two levels of optional tell "not changed" from "cleared". The outer one absent keeps the
  // item's emoji; present but holding none clears it, so an item with "☕" is saved with empty
  // text. Using value_or on the inner value alone would lose that difference. The duration below
  // follows the same rule but stays optional.
  const std::optional<QString> emoji =
      change.emoji ? *change.emoji : (item ? item->emoji : std::nullopt);
  e.emoji = emoji.value_or(QString());
  e.duration = change.duration ? *change.duration : (item ? item->duration : std::nullopt);
  e.active = change.active.value_or(item ? item->active : true);
  return e;
}

std::optional<qint64> typedMinutes(const QString &text) {
  bool ok = false;
  // The whole trimmed text must be a number: " 45 " gives 45, while blank text, "45m" and "1.5"
  // give none, as does a number too large for 64 bits.
  const qint64 n = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

// The order of the tests decides the answer. The duplicate test comes before the count, so typing
// a listed exception again into a full list of 40 is a Duplicate, not a refusal. Text of exactly
// 40 characters passes. The given list is not changed; the new one is returned in mods.
ModAdd addMod(const QStringList &mods, const QString &typed) {
  const QString t = typed.trimmed();
  if (t.isEmpty()) return {};
  if (t.size() > kModLength) return {ModAdd::Refused, u"الاستثناء أطول من 40 حرفًا"_s, {}};
  if (mods.contains(t)) return {ModAdd::Duplicate, {}, {}};
  if (mods.size() >= kModsMax) return {ModAdd::Refused, u"الحد الأقصى 40 استثناءً"_s, {}};
  return {ModAdd::Add, {}, mods + QStringList{t}};
}

QStringList apptTimes() {
  QStringList out;
  // 16 hours with two entries each make 32 times. The hour is padded to two digits, so 8 gives
  // "08:00" and "08:30", and the texts sort in time order.
  for (int h = 8; h <= 23; ++h)
    for (const char *m : {"00", "30"})
      out << u"%1:%2"_s.arg(h, 2, 10, QLatin1Char('0')).arg(QLatin1String(m));
  return out;
}

// An in-house booking needs a stay and ignores the guest text; any other needs a guest name that
// is not blank. A blank deposit is accepted and leaves the amount at 0, while a typed one must
// parse and is returned in the millis of Money.
BookCheck checkBooking(const BookTyped &typed) {
  if (typed.inHouse && !typed.stayId) return {u"اختر النزيل"_s};
  if (!typed.inHouse && typed.guest.trimmed().isEmpty()) return {u"اسم الزبون مطلوب"_s};
  const QString deposit = typed.deposit.trimmed();
  if (deposit.isEmpty()) return {};
  const std::optional<Money> m = Money::parse(deposit);
  if (!m) return {u"قيمة العربون غير صالحة"_s};
  return {{}, m->millis()};
}

FinishCheck checkFinish(const FinishTyped &typed) {
  FinishCheck c;
  c.payment.pay = typed.pay;
  if (typed.pay == u"svc"_s) {
    // A service is required only while something is left to pay. When the deposit covers the
    // price, remaining is 0 and the payment may go without one.
    if (typed.remaining > 0 && !typed.svc) c.problem = u"اختر الخدمة المستخدمة"_s;
    c.payment.svc = typed.svc;
    c.payment.ref = typed.ref;
  } else if (typed.pay == u"cash"_s) {
    // As at checkout: blank is no amount; one that is typed must be
    // readable and cover what is left to pay.
    const QString received = typed.received.trimmed();
    // Blank text leaves payment.received at its initial value. remaining must be in the same unit
    // as millis(): with 5000 left, 4999 is refused, while 5000 and above are accepted and stored
    // in full.
    if (!received.isEmpty()) {
      const std::optional<Money> m = Money::parse(received);
      if (!m)
        c.problem = u"المبلغ المستلم غير صالح"_s;
      else if (m->millis() < typed.remaining)
        c.problem = u"المبلغ المستلم أقل من الإجمالي"_s;
      else
        c.payment.received = m->millis();
    }
  }
  return c;
}

} // namespace outlet
