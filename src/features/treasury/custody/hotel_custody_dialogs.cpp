// The custody screen's dialogs: they collect what the server needs and send
// it while they stay open, so that a refusal keeps what was typed and shows
// its reason; the grantors' ticks are sent once their dialog has closed.
#include "features/hotel_common/money.h"
#include "features/treasury/custody/custody_form.h"
#include "features/treasury/custody/custody_records.h"
#include "features/treasury/custody/custody_service.h"
#include "features/treasury/custody/hotel_custody_screen.h"

#include "core/ui/drop_box.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "features/hotel_common/hs_format.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;
using custody::text;

namespace {

// The amount fields must read; the server checks the rest.
std::function<QString()> amountsRead(QList<QLineEdit *> fields) {
  // The closure keeps the field pointers and reads their text when it is called, so it judges what
  // is typed at that moment and not what stood there when the form was built. The first field that
  // doesn't parse ends the loop; an empty string means that they all read.
  return [fields] {
    for (QLineEdit *field : fields)
      if (!Money::parse(field->text())) return custody::badAmountText();
    return QString();
  };
}

} // namespace

// The common end of the dialogs that send while open: it hands the action to the form, waits for
// the form to close, then shows the message and reloads through run(). The message comes as a
// function because settle() can word it only once the final state of a tick box is known.
QCoro::Task<void> HotelCustodyScreen::submit(CustodyForm *form, BusyRunner::Action action,
                                             std::function<QString()> message) {
  // The screen may be destroyed while the dialog is open. The pointer turns null in that case, and
  // it has to be tested after the wait before a member is used.
  QPointer<HotelCustodyScreen> self = this;
  form->setSubmit(std::move(action), directErr);
  auto asking = form->ask();
  const std::optional<bool> done = co_await std::move(asking);
  // No answer and an answer of false both end here, without a message or a reload.
  if (!self || !done || !*done) co_return;
  // The closed dialog's fields are still there to be read right after.
  const QString said = message();
  // The real action has already been run by the form, so run() gets one that does nothing and is
  // used for its success message and its reload. Passing the action again would send the request
  // twice.
  const BusyRunner::Action nothing = []() -> QCoro::Task<void> { co_return; };
  co_await run(nothing, said);
}

// Wraps a fixed text as a function, so that both kinds of message take the one path above.
QCoro::Task<void> HotelCustodyScreen::submit(CustodyForm *form, BusyRunner::Action action,
                                             QString message) {
  const std::function<QString()> said = [message] { return message; };
  co_await submit(form, std::move(action), said);
}

// An empty optional means that loading failed and the reason was already shown; an empty list is a
// valid reply. Callers therefore test the optional and not the length of the list.
QCoro::Task<std::optional<QList<QJsonObject>>> HotelCustodyScreen::offeredTreasuries() {
  QPointer<HotelCustodyScreen> self = this;
  std::exception_ptr failed;
  try {
    auto loading = CustodyService::treasuries(pid_);
    QList<QJsonObject> offered = co_await std::move(loading);
    co_return offered;
  } catch (...) {
    failed = std::current_exception();
  }
  if (self) hs::toast(this, directErr(failed));
  co_return std::nullopt;
}

QCoro::Task<void> HotelCustodyScreen::issue() {
  QPointer<HotelCustodyScreen> self = this;
  auto loading = offeredTreasuries();
  const std::optional<QList<QJsonObject>> offered = co_await std::move(loading);
  // The treasuries are loaded before the form is built, so a failed load opens no dialog. The test
  // of self matters as well, since the screen becomes the parent of the form.
  if (!offered || !self) co_return;
  custody::Choices treasuries;
  // Each choice pairs the key that is sent, the treasury's id, with the text that is shown. The
  // balance is part of the text because the money is about to leave that treasury.
  for (const QJsonObject &t : *offered)
    treasuries.append(
        {text(t.value("id"_L1)), text(t.value("name"_L1)) + u"  ("_s +
                                     Money::fromReplyOrZero(t.value("balance"_L1)).backend() +
                                     u' ' + custody::cur() + u')'});

  QPointer<CustodyForm> form = new CustodyForm(u"تسليم عهدة مالية"_s, 420, this);
  DropBox *employee =
      form->addDrop(u"employee"_s, u"الموظف المستلم"_s, custody::employees(custody_), {});
  DropBox *treasury = form->addDrop(u"treasury"_s, u"تُصرف من الخزينة"_s, treasuries, {});
  QLineEdit *amount =
      form->addField(u"amount"_s, u"المبلغ ("_s + custody::cur() + u')', {}, false, true);
  QLineEdit *purpose =
      form->addField(u"purpose"_s, u"الغرض من العهدة (مثال: شراء مستلزمات المطعم)"_s, {});
  form->setButtons(u"إلغاء"_s, u"تسليم"_s);
  const std::function<QString()> amountRead = amountsRead({amount});
  // The two choices are tested before the amount, so a form with nothing filled in asks for the
  // employee and the treasury first. Both drops start without a selection, which is why an empty
  // key has to be turned away here.
  form->setCheck([employee, treasury, amountRead] {
    if (CustodyForm::keyOf(employee).isEmpty() || CustodyForm::keyOf(treasury).isEmpty())
      return u"اختر الموظف والخزينة"_s;
    return amountRead();
  });
  const QString pid = pid_;
  // Read when sent: the dialog stays open until the server has answered.
  const BusyRunner::Action action = [pid, employee, treasury, amount,
                                     purpose]() -> QCoro::Task<void> {
    // The widgets are read into locals before the await, so the request carries the values as they
    // stood when it was sent.
    const QString employeeId = CustodyForm::keyOf(employee);
    const QString treasuryId = CustodyForm::keyOf(treasury);
    // The check above tests the same parse. The fallback covers an empty optional and would give
    // an amount of 0.
    const qint64 millis = Money::parse(amount->text()).value_or(Money()).millis();
    const QString why = purpose->text();
    co_await CustodyService::issue(pid, employeeId, treasuryId, millis, why);
  };
  co_await submit(form, action, u"تم تسليم العهدة"_s);
}

// The advance is taken by value because it is read after a wait, and a reload in the meantime
// replaces the reply it came from.
QCoro::Task<void> HotelCustodyScreen::settle(QJsonObject advance) {
  QPointer<HotelCustodyScreen> self = this;
  auto loading = offeredTreasuries();
  const std::optional<QList<QJsonObject>> offered = co_await std::move(loading);
  if (!offered || !self) co_return;
  custody::Choices treasuries;
  for (const QJsonObject &t : *offered)
    treasuries.append({text(t.value("id"_L1)), text(t.value("name"_L1))});
  // The balance that the live check and the suggested remaining cash start from. It is read once,
  // so the dialog keeps comparing with the figure it opened with.
  const qint64 held = Money::fromReplyOrZero(advance.value("held"_L1)).millis();

  QPointer<CustodyForm> form =
      new CustodyForm(u"تسوية عهدة "_s + text(advance.value("employee"_L1)), 440, this);
  form->addNote(u"الغرض: "_s + text(advance.value("purpose"_L1)) + u" — رصيد العهدة "_s +
                Money(held).backend() + u' ' + custody::cur());
  // The opening figures already add up to the balance: for 500 held, 0 is spent and 500 remains.
  // The user changes only what differs.
  QLineEdit *spent = form->addField(u"spent"_s, u"المصروف الفعلي من العهدة"_s, u"0"_s, false, true);
  DropBox *category =
      form->addDrop(u"category"_s, u"نوع المصروف"_s, custody::settleCategories(), u"purchase"_s);
  QLineEdit *actual = form->addField(u"actual"_s, u"النقد الفعلي المتبقي مع الموظف"_s,
                                     Money(held).backend(), false, true);
  auto *check = new QLabel;
  check->setObjectName(u"check"_s);
  check->setWordWrap(true);
  form->addWidget(check);
  // Recomputes the line from both fields, since either one changes the result. held is captured by
  // value because the signals fire long after this point in the function.
  const auto showCheck = [check, spent, actual, held] {
    const custody::SettleCheck c = custody::settleCheck(held, spent->text(), actual->text());
    check->setText(c.line);
    check->setStyleSheet(u"font-weight:700;font-size:12px;color:%1;"_s.arg(c.color.name()));
  };
  // textChanged doesn't fire for the values the fields were created with, so the first line is
  // drawn by hand. The label is the context of both connections, which end when it is destroyed.
  showCheck();
  connect(spent, &QLineEdit::textChanged, check, showCheck);
  connect(actual, &QLineEdit::textChanged, check, showCheck);
  QCheckBox *carry = form->addCheck(u"carry"_s, u"تبقى عهدة مستديمة مع الموظف"_s, false);
  // With no treasuries the key stays empty, and the action below then leaves returnTreasury unset.
  const QString firstTreasury = treasuries.isEmpty() ? QString() : treasuries.first().first;
  DropBox *back =
      form->addDrop(u"returnTreasury"_s, u"يُعاد المتبقي إلى خزينة"_s, treasuries, firstTreasury);
  // The parent of the drop is hidden, not the drop alone. Hiding doesn't clear the selection, so
  // the action has to look at the tick itself.
  QWidget *backField = back->parentWidget();
  connect(carry, &QCheckBox::toggled, backField,
          [backField](bool on) { backField->setHidden(on); });
  QLineEdit *note = form->addField(u"note"_s, u"ملاحظة (اختياري)"_s, {});
  form->setButtons(u"إلغاء"_s, u"اعتماد التسوية"_s);
  form->setCheck(amountsRead({spent, actual}));
  const QJsonValue id = advance.value("id"_L1);
  // A lambda coroutine reads its captures from the closure object and not from its own frame, so
  // whoever runs the action must keep it alive until the task has ended.
  const BusyRunner::Action action = [id, spent, actual, category, carry, back,
                                     note]() -> QCoro::Task<void> {
    CustodyService::Settlement s;
    s.spent = Money::parse(spent->text()).value_or(Money()).millis();
    s.actual = Money::parse(actual->text()).value_or(Money()).millis();
    s.category = CustodyForm::keyOf(category);
    if (s.category.isEmpty()) s.category = u"other"_s;
    s.carry = carry->isChecked();
    // A return treasury is set only when the advance isn't carried on and a treasury is chosen.
    // With the carry box ticked, the selection left in the hidden drop is ignored.
    if (const QString tid = CustodyForm::keyOf(back); !s.carry && !tid.isEmpty())
      s.returnTreasury = tid;
    s.note = note->text();
    co_await CustodyService::settle(id, s);
  };
  // Called after the form has closed, so the wording follows the tick as it finally stood.
  const std::function<QString()> message = [carry] {
    return carry->isChecked() ? u"تمت التسوية وبقيت العهدة مستديمة"_s
                              : u"تمت التسوية وإقفال العهدة"_s;
  };
  co_await submit(form, action, message);
}

QCoro::Task<void> HotelCustodyScreen::grantors() {
  QPointer<HotelCustodyScreen> self = this;
  QStringList before;
  for (const QJsonValue &id : custody_.value("grantors"_L1).toArray())
    before.append(text(id));
  // Shared by the tick handlers and this coroutine, so that what the boxes change is seen after
  // the wait. before stays as it was loaded, for the comparison.
  auto chosen = std::make_shared<QStringList>(before);

  QPointer<CustodyForm> form = new CustodyForm(u"من يملك تسليم العهد؟"_s, 380, this);
  form->addNote(u"المالك والمدير والمحاسب يسلّمون العهد دائمًا. حدّد هنا موظفين آخرين لهم هذه "
                u"الصلاحية."_s);
  for (const QJsonObject &e : custody::list(custody_.value("employees"_L1))) {
    const QString id = text(e.value("id"_L1));
    QCheckBox *box =
        form->addCheck(u"grantor_"_s + id, text(e.value("name"_L1)), chosen->contains(id));
    // Removing the id first keeps it from standing in the list twice. Starting from A, ticking B
    // gives A, B, and unticking A then leaves B.
    connect(box, &QCheckBox::toggled, box, [chosen, id](bool on) {
      chosen->removeAll(id);
      if (on) chosen->append(id);
    });
  }
  form->setButtons({}, u"تم"_s);
  auto asking = form->ask();
  const std::optional<bool> closed = co_await std::move(asking);
  if (!closed || !self) co_return; // however it closes, the ticks count
  // The ticks are compared with the loaded list, and a set without changes ends here with no
  // request and no reload.
  const QList<CustodyService::GrantorChange> changes =
      CustodyService::grantorChanges(before, *chosen);
  if (changes.isEmpty()) co_return;
  const QString pid = pid_;
  const BusyRunner::Action action = [pid, changes] {
    return CustodyService::setGrantors(pid, changes);
  };
  // The dialog is already closed, so a failure can't leave it open for another try. The reload
  // after a failure shows what the server holds.
  co_await run(action, u"تم حفظ من يسلّم العهد"_s, true);
}

// Serves new and existing items alike. Without an item the object is empty, so the fields start
// from missing values and the id handed to saveAsset is undefined.
QCoro::Task<void> HotelCustodyScreen::assetDialog(std::optional<QJsonObject> item) {
  const QJsonObject it = item.value_or(QJsonObject());
  const QString cond = custody::present(it.value("cond"_L1)) ? text(it.value("cond"_L1)) : u"new"_s;
  QPointer<CustodyForm> form =
      new CustodyForm(item ? u"تعديل الصنف"_s : u"صنف عهدة جديد"_s, 420, this);
  QLineEdit *name = form->addField(u"name"_s, u"اسم الصنف"_s, text(it.value("name"_L1)));
  QLineEdit *category = form->addField(u"category"_s, u"التصنيف (جوال، مفتاح، معدات صيانة…)"_s,
                                       text(it.value("category"_L1)));
  QLineEdit *serial =
      form->addField(u"serial"_s, u"الرقم التسلسلي"_s, text(it.value("serial"_L1)), true);
  QLineEdit *barcode =
      form->addField(u"barcode"_s, u"الباركود"_s, text(it.value("barcode"_L1)), true);
  DropBox *condition = form->addDrop(u"cond"_s, u"الحالة الفنية"_s, custody::conditions(), cond);
  QLineEdit *note = form->addField(u"note"_s, u"ملاحظات"_s, text(it.value("note"_L1)));
  form->setButtons(u"إلغاء"_s, u"حفظ"_s);
  const QString pid = pid_;
  const QJsonValue id = it.value("id"_L1);
  const BusyRunner::Action action = [pid, id, name, category, serial, barcode, condition,
                                     note]() -> QCoro::Task<void> {
    // The values are matched to AssetFields by position and are strings side by side, so two
    // swapped lines would still compile and would save under the wrong fields.
    CustodyService::AssetFields fields{name->text(),
                                       category->text(),
                                       serial->text(),
                                       barcode->text(),
                                       CustodyForm::keyOf(condition),
                                       note->text()};
    if (fields.cond.isEmpty()) fields.cond = u"new"_s;
    co_await CustodyService::saveAsset(pid, id, fields);
  };
  co_await submit(form, action, u"تم حفظ الصنف"_s);
}

QCoro::Task<void> HotelCustodyScreen::assign(QJsonObject item) {
  QPointer<CustodyForm> form =
      new CustodyForm(u"تسليم «"_s + text(item.value("name"_L1)) + u"»"_s, 400, this);
  DropBox *employee =
      form->addDrop(u"employee"_s, u"الموظف المستلم"_s, custody::employees(custody_), {});
  QLineEdit *purpose = form->addField(u"purpose"_s, u"الغرض / الاستخدام"_s, {});
  form->addNote(u"الحالة عند التسليم: "_s + custody::conditionLabel(text(item.value("cond"_L1))));
  form->setButtons(u"إلغاء"_s, u"تسليم"_s);
  // Only the employee is required; the purpose may be left blank and is sent as it stands.
  form->setCheck([employee] {
    return CustodyForm::keyOf(employee).isEmpty() ? u"اختر الموظف"_s : QString();
  });
  const QJsonValue id = item.value("id"_L1);
  const BusyRunner::Action action = [id, employee, purpose]() -> QCoro::Task<void> {
    const QString employeeId = CustodyForm::keyOf(employee);
    const QString why = purpose->text();
    co_await CustodyService::assign(id, employeeId, why);
  };
  co_await submit(form, action, u"تم التسليم، بانتظار إقرار الموظف"_s);
}

QCoro::Task<void> HotelCustodyScreen::takeBack(QJsonObject item) {
  const QString cond = text(item.value("cond"_L1));
  // Returning to the store is a choice with an empty key, placed first and selected at the start.
  // The action turns that key into an empty optional, so the service gets an employee only when
  // one was picked.
  custody::Choices receivers{{QString(), u"إلى المخزن"_s}};
  receivers.append(custody::employees(custody_));
  QPointer<CustodyForm> form =
      new CustodyForm(u"سند إرجاع «"_s + text(item.value("name"_L1)) + u"»"_s, 420, this);
  form->addNote(u"من الموظف: "_s + text(item.value("employee"_L1)));
  // An item handed over as "new" is suggested as "used" when it comes back. Other conditions are
  // kept, so "damaged" stays "damaged" until the inspector changes it.
  DropBox *after = form->addDrop(u"cond"_s, u"الحالة الفنية بعد الفحص"_s, custody::conditions(),
                                 cond == "new"_L1 ? u"used"_s : cond);
  DropBox *receiver = form->addDrop(u"receiver"_s, u"يُسلَّم إلى"_s, receivers, QString());
  QLineEdit *note = form->addField(u"note"_s, u"ملاحظات الفحص"_s, {});
  form->setButtons(u"إلغاء"_s, u"اعتماد الإرجاع"_s);
  // The return is addressed to the assignment and not to the item, whereas assign() sends the
  // item's own id.
  const QJsonValue assignId = item.value("assign_id"_L1);
  const BusyRunner::Action action = [assignId, after, receiver, note]() -> QCoro::Task<void> {
    QString condIn = CustodyForm::keyOf(after);
    if (condIn.isEmpty()) condIn = u"used"_s;
    const QString to = CustodyForm::keyOf(receiver);
    const std::optional<QString> toEmployee = to.isEmpty() ? std::nullopt : std::optional(to);
    const QString inspection = note->text();
    co_await CustodyService::takeBack(assignId, condIn, inspection, toEmployee);
  };
  co_await submit(form, action, u"تم الإرجاع"_s);
}
