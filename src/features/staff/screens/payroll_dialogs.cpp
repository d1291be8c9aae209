// The payroll screen's dialogs: the absence policy, an adjustment, approval
// from a treasury, a salary file and a new leave.
#include "features/staff/screens/hotel_payroll_screen.h"

#include "core/ui/date_pick.h"
#include "core/ui/drop_box.h"
#include "core/ui/form_dialog.h"
#include "core/ui/hs_snack_bar.h"
#include "features/hotel_common/business_clock.h"
#include "features/staff/payroll_rules.h"
#include "features/treasury/hotel_treasury_service.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The lower and upper day that dateButton hands to each picker it makes, for contract dates and
// leave dates alike.
const QDate kFirstDay(2020, 1, 1);
const QDate kLastDay(2100, 1, 1);

// An amount field's starting text: empty for 0.
QString entry(Money m) {
  // The policy dialog doesn't use this: its two lines are filled from workDays and factor
  // directly, so a zero there would show as a digit.
  return m.isZero() ? QString() : payroll::amountText(m);
}

// Each pair is key first, label second: the label is shown, and the key is stored as item data,
// which callers read back with currentData(). A current key that isn't in the list makes findData
// return -1, and max turns that into 0, so the first option is selected.
DropBox *choice(const char *name, const QList<std::pair<QString, QString>> &options,
                const QString &current) {
  auto *box = new DropBox;
  box->setObjectName(QLatin1String(name));
  for (const auto &[key, label] : options)
    box->addItem(label, key);
  box->setCurrentIndex(std::max(0, box->findData(current)));
  return box;
}

// An empty date opens the button with no day chosen. The text for that state is set just when the
// caller gives one, so the leave dialog, which starts both buttons on today, passes none.
DatePickButton *dateButton(const char *name, const QString &label, std::optional<QDate> date,
                           const QString &empty = {}) {
  auto *b = new DatePickButton(label, date, kFirstDay, kLastDay);
  b->setObjectName(QLatin1String(name));
  if (!empty.isEmpty()) b->setEmptyText(empty);
  return b;
}

} // namespace

// The dialogs here share one path: copy what is needed, build the form, await ask(), then hand act
// a function that makes the service call. The screen can be destroyed while a dialog is open, so
// self is tested after the wait and before any member is touched. The inputs are read after ask()
// returns, which needs the dialog to still own them then.
QCoro::Task<void> HotelPayrollScreen::editPolicy() {
  QPointer<HotelPayrollScreen> self = this;
  const PayPolicy start = policy_;
  auto *dlg = new FormDialog(u"سياسة خصم الغياب"_s, this, 380);
  dlg->setObjectName(u"policyDialog"_s);
  DropBox *basis = choice("basis", payroll::bases(), start.basis);
  dlg->addField(u"أساس حساب أجر اليوم"_s, basis);
  QLineEdit *days = dlg->addLine(u"workDays"_s, u"أيام العمل في الشهر (1-31)"_s, true,
                                 QString::number(start.workDays));
  QLineEdit *factor = dlg->addLine(u"factor"_s, u"معامل خصم يوم الغياب (1 = يوم، 2 = يومان)"_s,
                                   true, payroll::factorText(start.factor));
  dlg->setButtons(u"إلغاء"_s, u"حفظ"_s);
  const auto asked = co_await dlg->ask();
  // Three ways out: the screen is gone, ask() gave no answer, or the answer was no. The order
  // matters, since *asked may be read just when asked holds a value.
  if (!self || !asked || !*asked) co_return;
  PayPolicy chosen;
  chosen.basis = basis->currentData().toString();
  chosen.workDays = payroll::workDays(days->text());
  chosen.factor = payroll::absenceFactor(factor->text());
  const QString pid = pid_;
  // pid and chosen are captured by value, so the request depends on neither the screen nor the
  // dialog's widgets. Passing a function instead of a task leaves it to act when the request is
  // made.
  const std::function<QCoro::Task<void>()> send = [pid, chosen] {
    return HotelPayrollService::setPolicy(pid, chosen);
  };
  const QString done = u"تم حفظ السياسة وإعادة حساب الكشف"_s;
  co_await act(send, done);
}

QCoro::Task<void> HotelPayrollScreen::adjust(PayLine line) {
  QPointer<HotelPayrollScreen> self = this;
  auto *dlg = new FormDialog(u"تسوية "_s + line.employeeName, this, 380);
  dlg->setObjectName(u"adjustDialog"_s);
  QLineEdit *amount =
      dlg->addLine(u"amount"_s, u"المبلغ (موجب مكافأة، سالب خصم/سلفة)"_s, true, entry(line.adjust));
  QLineEdit *reason =
      dlg->addLine(u"reason"_s, u"السبب"_s, false, line.adjustNote.value_or(QString()));
  dlg->setButtons(u"إلغاء"_s, u"حفظ"_s);
  // Checked in the dialog, so that what was typed stays for the correction.
  dlg->setCheck([dlg, amount, reason]() -> QString {
    const std::optional<Money> value = payroll::readAmount(amount->text());
    if (!value) {
      dlg->showField(amount);
      return payroll::badAmount();
    }
    // A reason is needed just for a nonzero amount. Entering 0 with no reason passes, which lets
    // an adjustment be cleared, while 50 with a reason of spaces is stopped because the text is
    // trimmed first.
    if (!value->isZero() && reason->text().trimmed().isEmpty()) {
      dlg->showField(reason);
      return u"اكتب سبب التسوية"_s;
    }
    return {};
  });
  const auto asked = co_await dlg->ask();
  if (!self || !asked || !*asked) co_return;
  // The check already read this same text, so zero is a fallback for an empty optional and not a
  // way to accept a bad amount.
  const Money value = payroll::readAmount(amount->text()).value_or(Money());
  const QString note = reason->text().trimmed();
  const QString lineId = line.id;
  const std::function<QCoro::Task<void>()> send = [lineId, note, value] {
    return HotelPayrollService::setAdjust(lineId, note, value);
  };
  const QString done = u"تم حفظ التسوية"_s;
  co_await act(send, done);
}

QCoro::Task<void> HotelPayrollScreen::approve() {
  if (!run_) co_return;
  QPointer<HotelPayrollScreen> self = this;
  // Copied before the first wait, so that the total in the note and the id sent belong to the same
  // run even if run_ is replaced while the treasuries load or the dialog is open.
  const PayRun shown = *run_;
  const QString pid = pid_;
  QList<HTre> active;
  try {
    auto reading = HotelTreasuryService::summary(pid);
    const HTreSummary summary = co_await std::move(reading);
    for (const HTre &t : summary.treasuries)
      if (t.active) active << t;
  } catch (...) {
    // this may be used only after self is tested, because the failure can arrive when the screen
    // is already closed.
    if (self) hs::toast(this, HotelTreasuryService::err(std::current_exception()));
    co_return;
  }
  if (!self) co_return;
  // With nothing to pay from, the dialog isn't built. This test also guarantees that
  // active.first() below has an element.
  if (active.isEmpty()) {
    hs::toast(this, u"لا توجد خزائن مفعّلة. فعّل الخزائن من صفحة «الخزائن» أولًا."_s);
    co_return;
  }
  auto *dlg = new FormDialog(u"اعتماد كشف الرواتب"_s, this, 400);
  dlg->setObjectName(u"approveDialog"_s);
  dlg->addNote(u"سيُسجَّل مصروف «رواتب» بمبلغ "_s + payroll::amountText(shown.totalNet) +
               u" ويُخصم من الخزينة المختارة، ولا يمكن تعديل الكشف بعد الاعتماد."_s);
  QList<std::pair<QString, QString>> options;
  for (const HTre &t : std::as_const(active))
    options.append({t.id, t.name});
  DropBox *from = choice("treasury", options, active.first().id);
  dlg->addField(u"الصرف من خزينة"_s, from);
  dlg->setButtons(u"إلغاء"_s, u"اعتماد وصرف"_s);
  const auto asked = co_await dlg->ask();
  if (!self || !asked || !*asked) co_return;
  const QString treasury = from->currentData().toString();
  const QString runId = shown.id;
  // Sends the id of the run that was shown, not of whatever run_ holds by now, together with the
  // key of the chosen treasury.
  const std::function<QCoro::Task<void>()> send = [runId, treasury] {
    return HotelPayrollService::approve(runId, treasury);
  };
  const QString done = u"تم اعتماد الكشف وتسجيل مصروف الرواتب"_s;
  co_await act(send, done);
}

QCoro::Task<void> HotelPayrollScreen::editFile(PayStaff file) {
  QPointer<HotelPayrollScreen> self = this;
  auto *dlg = new FormDialog(u"ملف "_s + file.name, this, 380);
  dlg->setObjectName(u"fileDialog"_s);
  QLineEdit *base =
      dlg->addLine(u"base"_s, u"الراتب الأساسي الشهري"_s, true, entry(file.baseSalary));
  QLineEdit *housing = dlg->addLine(u"housing"_s, u"بدل السكن"_s, true, entry(file.housing));
  QLineEdit *transport =
      dlg->addLine(u"transport"_s, u"بدل المواصلات"_s, true, entry(file.transport));
  QLineEdit *other = dlg->addLine(u"other"_s, u"بدلات أخرى"_s, true, entry(file.other));
  DatePickButton *hire = dateButton("hire", u"التعيين: "_s, file.hireDate, u"تاريخ التعيين"_s);
  DatePickButton *end = dateButton("end", u"النهاية: "_s, file.contractEnd, u"نهاية العقد"_s);
  dlg->body()->addWidget(hire);
  dlg->body()->addWidget(end);
  dlg->setButtons(u"إلغاء"_s, u"حفظ"_s);
  // The order here is the order of checking: when two amounts are bad, the upper one is shown
  // first.
  const QList<QLineEdit *> fields{base, housing, transport, other};
  // Salaries and allowances are not negative: they are read without a sign.
  dlg->setCheck([dlg, fields]() -> QString {
    // Stops at the first text that Money::parse refuses, so one message is given at a time.
    for (QLineEdit *f : fields)
      if (!Money::parse(f->text())) {
        dlg->showField(f);
        return payroll::badAmount();
      }
    return {};
  });
  const auto asked = co_await dlg->ask();
  if (!self || !asked || !*asked) co_return;
  HotelPayrollService::Profile profile;
  profile.employeeId = file.employeeId;
  // The four amounts go through the same parse as in the check, so what was accepted is what is
  // sent.
  profile.base = Money::parse(base->text()).value_or(Money());
  profile.housing = Money::parse(housing->text()).value_or(Money());
  profile.transport = Money::parse(transport->text()).value_or(Money());
  profile.other = Money::parse(other->text()).value_or(Money());
  // Both dates are optional, and a button with no day chosen passes that on instead of a made-up
  // date.
  profile.hire = hire->date();
  profile.end = end->date();
  const QString pid = pid_;
  const std::function<QCoro::Task<void>()> send = [pid, profile] {
    return HotelPayrollService::setProfile(pid, profile);
  };
  const QString done = u"تم حفظ ملف الموظف"_s;
  co_await act(send, done);
}

QCoro::Task<void> HotelPayrollScreen::newLeave() {
  // The employee list is built from files_, and people.first() below needs at least one entry.
  if (files_.isEmpty()) co_return;
  QPointer<HotelPayrollScreen> self = this;
  // Taken once, so both buttons and the fallback for the first day agree even if the hotel's date
  // changes while the dialog is open.
  const QDate today = BusinessClock::hotelDate();
  auto *dlg = new FormDialog(u"إجازة جديدة"_s, this, 380);
  dlg->setObjectName(u"leaveDialog"_s);
  QList<std::pair<QString, QString>> people;
  for (const PayStaff &f : std::as_const(files_))
    people.append({f.employeeId, f.name});
  DropBox *who = choice("employee", people, people.first().first);
  dlg->addField(u"الموظف"_s, who);
  DropBox *kind = choice("kind", payroll::leaveKinds(), u"annual"_s);
  dlg->addField(u"النوع"_s, kind);
  DatePickButton *from = dateButton("from", u"من "_s, today);
  DatePickButton *to = dateButton("to", u"إلى "_s, today);
  // The last day never comes before the first.
  connect(from, &DatePickButton::picked, to, [to](const QDate &first) {
    if (to->date() && *to->date() < first) to->setDate(first);
  });
  // The first day wins here too: with a leave starting on the 5th, picking the 3rd as the last day
  // puts the last day back on the 5th. The receiver is the other button, so the connection ends
  // when either of them is destroyed.
  connect(to, &DatePickButton::picked, from, [from, to](const QDate &last) {
    if (from->date() && last < *from->date()) to->setDate(*from->date());
  });
  dlg->body()->addWidget(from);
  dlg->body()->addWidget(to);
  QLineEdit *note = dlg->addLine(u"note"_s, u"ملاحظة (اختياري)"_s);
  dlg->setButtons(u"إلغاء"_s, u"تسجيل"_s);
  const auto asked = co_await dlg->ask();
  if (!self || !asked || !*asked) co_return;
  HotelPayrollService::LeaveAsk ask;
  ask.employeeId = who->currentData().toString();
  ask.kind = kind->currentData().toString();
  ask.from = from->date().value_or(today);
  // Must follow the line above, because a missing last day falls back to the first one, giving a
  // leave of one day.
  ask.to = to->date().value_or(ask.from);
  ask.note = note->text().trimmed();
  const QString pid = pid_;
  const std::function<QCoro::Task<void>()> send = [pid, ask] {
    return HotelPayrollService::saveLeave(pid, ask);
  };
  const QString done = u"تم تسجيل الإجازة (بانتظار الاعتماد)"_s;
  co_await act(send, done);
}
