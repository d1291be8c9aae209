/*
 * Turns a loaded stay and the user's choices into the figures and texts of a preview, without
 * storing anything. StayEditInputs::settle first derives dates, nights, nightly rate and the
 * offered modes from the raw stay row, and the other code here relies on those values.
 * computeStayEdit then follows the chosen mode, sets a message when the choice cannot stand, and
 * ends with the new total and what is left to pay or to give back. In room mode it also writes the
 * room it settled on back into the state.
 */
#include "features/stays/stay_edit_service.h"

#include "features/hotel_common/money.h"
#include "features/hotel_common/service_values.h"

#include <algorithm>
#include <cmath>

// The arithmetic of a stay edit: what each edit does to the dates,
// the total, the fee and the refund.

namespace {

const QString kDash = QStringLiteral("—");
const QString kArrow = QStringLiteral(" ← ");

QString nightsWord(qint64 n) {
  return n == 1 ? QStringLiteral("ليلة") : QStringLiteral("ليالٍ");
}

double priceOf(const Row &type) {
  return sv::n(type.value(QStringLiteral("price_per_night")));
}

std::optional<Row> typeById(const Rows &types, const QString &id) {
  for (const Row &t : types)
    if (sv::text(t.value(QStringLiteral("id"))) == id) return t;
  return std::nullopt;
}

} // namespace

// Each value builds on the ones before it, so the order matters: a missing check-in becomes today,
// a missing check-out becomes the check-in, and the two dates give the nights, which give the
// rate. roomTypes must be filled before the call, or no current type is found.
void StayEditInputs::settle() {
  checkIn = sv::date(stay.value(QStringLiteral("check_in"))).value_or(today);
  checkOut = sv::date(stay.value(QStringLiteral("check_out"))).value_or(checkIn);
  // At least one night, so a stay that leaves on its arrival day does not divide by zero in the
  // rate below; the upper bound is applied before the value is narrowed to int.
  nights = int(std::clamp<qint64>(checkIn.daysTo(checkOut), 1, 9999));
  total = sv::n(stay.value(QStringLiteral("total")));
  // The rate is what this stay pays per night, not the price of its type: a total of 300 over 3
  // nights gives 100 even where the type asks 120.
  rate = total / nights;
  currentType = typeById(roomTypes, sv::text(stay.value(QStringLiteral("room_type_id"))));
  currentPrice = currentType ? priceOf(*currentType) : 0;
  platform = stay.value(QStringLiteral("source")).toString() == QLatin1String("platform");
  inHouse = stay.value(QStringLiteral("status")).toString() == QLatin1String("in_house");
  modes = {QStringLiteral("extend"), QStringLiteral("shorten"), QStringLiteral("room")};
  if (!platform && !inHouse) modes << QStringLiteral("cancel");
}

int StayEditInputs::longestShortening() const {
  // One night has to remain, counted from today for a guest in house and from the check-in
  // otherwise. In house on the 12th with departure on the 15th, the earliest end is the 13th and 2
  // nights can go. A departure already on or before the earliest end gives 0.
  const QDate earliestEnd = (inHouse ? today : checkIn).addDays(1);
  return int(std::clamp<qint64>(earliestEnd.daysTo(checkOut), 0, nights));
}

StayEditPreview computeStayEdit(const StayEditInputs &in, StayEditState &state) {
  StayEditPreview p;
  const QString cur = QLatin1Char(' ') + in.currency;
  const auto money = [&](double v) { return Money::fromUnits(v).brief() + cur; };

  if (state.mode == QLatin1String("extend")) {
    const int n = state.extendCount;
    p.newCheckOut = in.checkOut.addDays(n);
    // Added nights cost the stay's own rate: 300 for 3 nights, extended by 2, becomes 500.
    p.newTotal = in.total + n * in.rate;
    p.rows << StayPreviewRow{QStringLiteral("الليالي"),
                             QString::number(in.nights) + kArrow + QString::number(in.nights + n)}
           << StayPreviewRow{QStringLiteral("المغادرة الجديدة"), sv::d(p.newCheckOut)}
           << StayPreviewRow{QStringLiteral("قيمة الإضافة"),
                             QStringLiteral("+ ") + money(n * in.rate)};
    // The departure may fall on the day the next guest arrives: leaving on the 15th with the next
    // arrival on the 18th allows 3 more nights. Without a next guest the limit is 365.
    const qint64 longest = in.nextConflict ? in.checkOut.daysTo(*in.nextConflict) : 365;
    if (n > longest) {
      if (in.nextConflict)
        p.message = QStringLiteral("الغرفة محجوزة لنزيل آخر من ") + sv::d(*in.nextConflict) +
                    QStringLiteral(". أقصى تمديد ") + QString::number(longest) + QLatin1Char(' ') +
                    nightsWord(longest) + QStringLiteral("، أو انقل النزيل إلى غرفة أخرى.");
      else
        p.message = QStringLiteral("أقصى تمديد 365 ليلة في المرة الواحدة.");
    }
    p.summary = QStringLiteral("تمديد ") + QString::number(n) + QStringLiteral(" ليلة حتى ") +
                sv::d(p.newCheckOut);
  } else if (state.mode == QLatin1String("shorten")) {
    const int n = state.shortenCount;
    const int longest = in.longestShortening();
    p.newCheckOut = in.checkOut.addDays(-n);
    // Only a guest in house pays for leaving early. With 5 nights at 100, 2 of them removed and
    // one fee night, the new total is 500 − 200 + 100 = 400.
    p.fee = in.inHouse ? in.earlyNights * in.rate : 0;
    p.newTotal = in.total - n * in.rate + p.fee;
    p.rows << StayPreviewRow{QStringLiteral("الليالي"),
                             QString::number(in.nights) + kArrow + QString::number(in.nights - n)}
           << StayPreviewRow{QStringLiteral("المغادرة الجديدة"), sv::d(p.newCheckOut)}
           << StayPreviewRow{QStringLiteral("خصم الليالي المحذوفة"),
                             QStringLiteral("− ") + money(n * in.rate), true}
           << StayPreviewRow{QStringLiteral("رسم المغادرة المبكرة"),
                             in.inHouse
                                 ? money(p.fee) + QStringLiteral(" (") +
                                       QString::number(in.earlyNights) + QStringLiteral(" ليلة)")
                                 : QStringLiteral("0 (قبل الوصول)")};
    // With a limit of 0 no positive count can pass, so the message points to departure or
    // cancellation instead of naming a maximum.
    if (n > longest)
      p.message = longest > 0 ? QStringLiteral("أقصى تقصير ") + QString::number(longest) +
                                    QLatin1Char(' ') + nightsWord(longest) + QLatin1Char('.')
                              : QStringLiteral("لا يمكن تقصير الإقامة أكثر. لإنهائها استخدم "
                                               "المغادرة أو الإلغاء.");
    p.summary = QStringLiteral("تقصير ") + QString::number(n) + QStringLiteral(" ليلة حتى ") +
                sv::d(p.newCheckOut);
  } else if (state.mode == QLatin1String("room")) {
    const auto target = typeById(in.roomTypes, state.selectedType);
    // Carries the stay's discount or surcharge over to the new type: a rate of 80 on a type priced
    // 100 gives 0.8, so a type priced 150 costs 120 a night. When the current type is unknown or
    // free there is nothing to compare with, and the full price applies.
    const double ratio = in.currentPrice > 0 ? in.rate / in.currentPrice : 1.0;
    const double nightly = (target ? priceOf(*target) : 0.0) * ratio;
    int remaining = in.nights;
    // Nights already spent keep their old price. In house on the 12th of a stay from the 10th to
    // the 15th, only 3 nights are repriced; going from 80 to 120 a night then adds 120. Before
    // arrival all the nights count.
    if (in.inHouse)
      remaining =
          int(std::clamp<qint64>(std::max(in.today, in.checkIn).daysTo(in.checkOut), 0, in.nights));
    const double difference = (nightly - in.rate) * remaining;
    // The difference never takes more than the stay's total; below zero is
    // only the rounding of a free type (100 over 3 nights, less 3 × 33.33…).
    p.newTotal = std::max(0.0, in.total + difference);
    p.newCheckOut = in.checkOut;
    const QString from =
        in.currentType ? sv::text(in.currentType->value(QStringLiteral("name"))) : kDash;
    const QString to = target ? sv::text(target->value(QStringLiteral("name"))) : kDash;
    p.rows << StayPreviewRow{QStringLiteral("النوع"), from + kArrow + to}
           << StayPreviewRow{QStringLiteral("الليالي المتبقية"), QString::number(remaining)}
           << StayPreviewRow{QStringLiteral("فرق السعر"),
                             (difference >= 0 ? QStringLiteral("+") : QStringLiteral("−")) +
                                 QLatin1Char(' ') + money(std::abs(difference)),
                             difference < 0};
    for (const Row &r : in.freeRooms)
      if (sv::text(r.value(QStringLiteral("room_type_id"))) == state.selectedType)
        p.candidates.append(r);
    const auto isSelected = [&](const Row &r) {
      return state.selectedRoom && sv::text(r.value(QStringLiteral("id"))) == *state.selectedRoom;
    };
    // A room chosen earlier is kept while it is still a candidate; otherwise the first candidate
    // replaces it, so after a change of type the selection cannot point to a room of the former
    // type.
    const auto hit = std::find_if(p.candidates.cbegin(), p.candidates.cend(), isSelected);
    if (hit != p.candidates.cend())
      p.room = *hit;
    else if (!p.candidates.isEmpty())
      p.room = p.candidates.first();
    // The caller's state follows the room shown in the preview, and is emptied when no candidate
    // exists.
    state.selectedRoom = p.room
                             ? std::optional<QString>(sv::text(p.room->value(QStringLiteral("id"))))
                             : std::nullopt;
    if (!p.room) p.message = QStringLiteral("لا توجد غرفة خالية من هذا النوع طوال فترة الإقامة.");
    p.summary = QStringLiteral("من ") + in.roomLabel + QStringLiteral(" إلى غرفة ") +
                (p.room ? sv::text(p.room->value(QStringLiteral("room_number"))) : kDash);
  } else { // cancel
    const qint64 toArrival = in.today.daysTo(in.checkIn);
    const double oneNight = std::min(in.rate, in.total);
    // One night is the fee for any policy value other than the two tested below.
    double computed = oneNight;
    QString policyText = QStringLiteral("بلا استرداد");
    if (in.policy.policy == QLatin1String("free_before_days")) {
      // The limit day itself is still free: with 3 free days, cancelling 3 days before arrival
      // costs nothing and 2 days before costs one night.
      computed = toArrival >= in.policy.freeDays ? 0 : oneNight;
      policyText = QStringLiteral("مجاني قبل ") + QString::number(in.policy.freeDays) +
                   QStringLiteral(" أيام");
    } else if (in.policy.policy == QLatin1String("free_anytime")) {
      computed = 0;
      policyText = QStringLiteral("إلغاء مجاني في أي وقت");
    }

    // A typed fee must be a number from 0 to the stay's total.
    std::optional<double> typed;
    // Text typed by a user who may not override the fee is ignored, and the policy's fee stands.
    const QString feeText = in.canOverrideFee ? state.feeText.trimmed() : QString();
    if (!feeText.isEmpty()) {
      bool ok = false;
      const double v = QString(feeText).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
      if (!ok || !std::isfinite(v))
        p.message = QStringLiteral("اكتب الرسم رقمًا، أو اتركه فارغًا لتطبيق سياسة المنشأة.");
      else if (v < 0 || v > in.total + 0.009)
        p.message = QStringLiteral("الرسم يجب أن يكون بين 0 وإجمالي الإقامة ") + money(in.total) +
                    QLatin1Char('.');
      else
        typed = std::min(v, in.total);
    }
    p.fee = typed.value_or(computed);
    // Only what was paid beyond the fee goes back: 200 paid with a fee of 80 refunds 120, while 50
    // paid refunds 0. The fee then becomes the whole total of the stay.
    p.refund = std::max(0.0, in.paid() - p.fee);
    p.newTotal = p.fee;
    p.newCheckOut = in.checkOut;
    p.rows << StayPreviewRow{QStringLiteral("سياسة المنشأة"), policyText}
           << StayPreviewRow{QStringLiteral("الوصول بعد"),
                             QString::number(std::max<qint64>(toArrival, 0)) +
                                 QStringLiteral(" يوم")}
           << StayPreviewRow{QStringLiteral("الرسم المحسوب"), money(computed)}
           << StayPreviewRow{QStringLiteral("الرسم المعتمد"),
                             money(p.fee) + (typed ? QStringLiteral(" (معدّل)") : QString())}
           << StayPreviewRow{QStringLiteral("المدفوع"), money(in.paid())};
    // A reason is asked for only when the typed fee really departs from the policy's, beyond
    // rounding, and only if no earlier message stands.
    if (!p.message && typed && std::abs(*typed - computed) > 0.009 &&
        state.reasonText.trimmed().size() < 3)
      p.message = QStringLiteral("اكتب سبب تعديل الرسم ليُسجَّل.");
    // Placed after the other checks so that it replaces their messages: with unknown payments the
    // refund above has no basis.
    if (!in.paidKnown)
      p.message = QStringLiteral("تعذّر قراءة مدفوعات هذه الإقامة، فلا يُعرف ما يُسترد. "
                                 "أغلق النافذة وأعد فتحها.");
    p.summary = QStringLiteral("إلغاء الحجز — رسم ") + Money::fromUnits(p.fee).brief() +
                QStringLiteral(" واسترداد ") + Money::fromUnits(p.refund).brief();
  }

  p.rows << StayPreviewRow{QStringLiteral("الإجمالي الجديد"), money(p.newTotal)};
  if (state.mode == QLatin1String("cancel")) {
    p.rows << StayPreviewRow{QStringLiteral("يُسترد للنزيل"), money(p.refund)};
  } else {
    // The new room total is put into a copy of the account, so the balance still counts everything
    // else recorded there. A negative balance is shown as a positive amount to give back.
    FolioFigures after = in.account;
    after.roomTotal = p.newTotal;
    const double balance = after.due();
    p.rows << StayPreviewRow{balance >= 0 ? QStringLiteral("المتبقي على النزيل")
                                          : QStringLiteral("يُسترد للنزيل"),
                             money(std::abs(balance))};
  }
  return p;
}
