/*
 * Collects one booking of several rooms under a single leader and hands it to the front desk
 * controller as one HsGroupBooking. The setters store a choice and call refresh(), which writes
 * the stored state back into the widgets, prices the room types again and rebuilds their count
 * rows. The text fields work the other way: they hold their own text, and save() reads it. save()
 * checks the form, keeps busy_ set while the write is awaited and closes the dialog only after a
 * stored booking. hsNewGroup() reads the companies and categories first, because the dialog takes
 * both lists at construction and does not load them itself.
 */
#include "features/hotel_common/money.h"
#include "features/front_desk/screens/reservations/group_booking_dialog.h"

#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/front_desk/screens/reservations/res_logic.h"
#include "features/stays/hs_controller.h"
#include "features/stays/hs_data.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// refresh() finds the stored value here with findData(), so the starting value of nights_, 1, has
// to stay in the list. A value that is not listed, such as 6, would show as no selection.
const QList<int> kNights = {1, 2, 3, 4, 5, 7, 10, 14, 30};
// The first number is the days from today and is kept as the item's data. Position and day differ
// at the end, where index 4 stands for day 7, so handlers must read the data and not the index.
const QList<std::pair<int, QString>> kArrivals = {{0, QStringLiteral("اليوم")},
                                                  {1, QStringLiteral("غداً")},
                                                  {2, QStringLiteral("بعد يومين")},
                                                  {3, QStringLiteral("بعد 3 أيام")},
                                                  {7, QStringLiteral("بعد أسبوع")}};

// The radius of 16 is half of the fixed 32 pixels, which makes the button a circle; change both
// together. The object names repeat in every type row, so a lookup by name has to start from its
// row.
QPushButton *stepper(const QString &text, const QString &name) {
  auto *b = new QPushButton(text);
  b->setObjectName(name);
  b->setFixedSize(32, 32);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;"
                                  "border-radius:16px;font-size:16px;font-weight:700;}"
                                  "QPushButton:disabled{background:#F1F3F8;color:#B8C0CC;}")
                       .arg(HsC::soft.name(), HsC::blue.name()));
  return b;
}

} // namespace

// types_ is read once, so the set and order of types stay the same for as long as the dialog
// lives. build() must run before refresh(), which uses the widgets without checking most of them
// for null.
GroupBookingDialog::GroupBookingDialog(HotelSystemScreen *host, QList<HotelCompany> companies,
                                       QList<GuestCategory> categories)
    : FormDialog(QStringLiteral("حجز جماعي"), host), host_(host), companies_(std::move(companies)),
      categories_(std::move(categories)), types_(HsData::types()) {
  setObjectName(QStringLiteral("groupBookingDialog"));
  // The zero entries also define which types exist for setCount(), which ignores a type that has
  // no entry.
  for (const QString &t : types_)
    counts_.insert(t, 0);
  build();
  refresh();
  resize(580, 760);
}

// Gives a copy of the company, or nothing both when no id is set and when the id is not in the
// list. Either way prices() then passes no company on.
std::optional<HotelCompany> GroupBookingDialog::companyOf(const std::optional<QString> &id) const {
  if (!id) return std::nullopt;
  for (const HotelCompany &c : companies_)
    if (c.id == *id) return c;
  return std::nullopt;
}

// Works like companyOf(): an id that is not in the list counts as no category.
std::optional<GuestCategory> GroupBookingDialog::catOf(const std::optional<QString> &id) const {
  if (!id) return std::nullopt;
  for (const GuestCategory &g : categories_)
    if (g.id == *id) return g;
  return std::nullopt;
}

// The amounts cover one room for the whole stay, not one night: refresh() divides by nights_ to
// show a nightly price and multiplies by the room count for the totals.
QMap<QString, StayPrice> GroupBookingDialog::prices() const {
  QMap<QString, StayPrice> out;
  const auto company = companyOf(company_);
  const auto category = catOf(category_);
  for (const QString &t : types_)
    out.insert(t, resv::priceNow(host_->controller(), t, arrival_, nights_, category, company));
  return out;
}

// Asking for exactly as many rooms as exist is accepted: with 5 rooms of a type, 5 passes and 6
// puts the type in the result. A type without rooms counts as 0, so even one room of it is too
// many.
QStringList GroupBookingDialog::over() const {
  // Every room of the type counts, whatever its status or bookings.
  QHash<QString, int> rooms;
  for (const HsRoom &r : host_->controller().rooms)
    ++rooms[r.type];
  QStringList out;
  for (const QString &t : types_)
    if (counts_.value(t) > rooms.value(t)) out << t;
  return out;
}

// Creates the fixed widgets once and leaves their changing texts and selections to refresh().
void GroupBookingDialog::build() {
  QVBoxLayout *form = body();

  groupName_ = resf::field(QStringLiteral("اسم المجموعة *"), QStringLiteral("groupName"),
                           QStringLiteral("مثال: وفد مؤتمر الطاقة"));
  form->addWidget(groupName_.box);
  leader_ = resf::field(QStringLiteral("اسم المسؤول عن المجموعة *"), QStringLiteral("leader"));
  form->addWidget(leader_.box);
  phone_ = resf::field(QStringLiteral("هاتف المسؤول *"), QStringLiteral("leaderPhone"));
  phone_.edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  doc_ = resf::field(QStringLiteral("رقم هوية المسؤول *"), QStringLiteral("leaderDoc"));
  auto *pair = resf::sideBySide(phone_.box, doc_.box);
  form->addWidget(pair);
  for (const resf::Field *f : {&groupName_, &leader_, &phone_, &doc_})
    require(f->edit);

  companyBox_ = resf::pickCombo(QStringLiteral("company"), QStringLiteral("بدون شركة"),
                                resv::companyItems(companies_),
                                [this](std::optional<QString> id) { setCompany(id); });
  form->addWidget(resf::combo(QStringLiteral("الشركة (العقد)"), companyBox_));
  // Without categories the drop-down is not created and categoryBox_ stays null, which refresh()
  // checks for.
  if (!categories_.isEmpty()) {
    categoryBox_ = resf::pickCombo(QStringLiteral("category"), QStringLiteral("عادي"),
                                   resv::categoryItems(categories_),
                                   [this](std::optional<QString> id) { setCategory(id); });
    form->addWidget(resf::combo(QStringLiteral("فئة النزلاء"), categoryBox_));
  }

  arrivalBox_ = resf::newCombo(QStringLiteral("arrival"));
  for (const auto &[days, label] : kArrivals)
    arrivalBox_->addItem(label, days);
  // activated fires on the user's choice only, not on setCurrentIndex(). refresh() can therefore
  // set the selection without coming back through the setter and looping.
  connect(arrivalBox_, &QComboBox::activated, this,
          [this](int i) { setArrival(arrivalBox_->itemData(i).toInt()); });
  nightsBox_ = resf::newCombo(QStringLiteral("nights"));
  for (int n : kNights)
    nightsBox_->addItem(QString::number(n), n);
  connect(nightsBox_, &QComboBox::activated, this,
          [this](int i) { setNights(nightsBox_->itemData(i).toInt()); });
  form->addWidget(resf::sideBySide(resf::combo(QStringLiteral("الوصول"), arrivalBox_),
                                   resf::combo(QStringLiteral("عدد الليالي"), nightsBox_)));

  form->addWidget(resf::text(QStringLiteral("عدد الغرف من كل نوع"), 13, HsC::ink.name(), true));
  // Stays empty here; refresh() fills it with one row per type.
  typeRows_ = new QVBoxLayout;
  typeRows_->setSpacing(6);
  form->addLayout(typeRows_);
  overLine_ = resf::text({}, 13, HsC::red.name());
  overLine_->setObjectName(QStringLiteral("overLine"));
  form->addWidget(overLine_);

  // refresh() does not write this drop-down, so its first item has to match the starting value of
  // billMode_.
  auto *bill = resf::newCombo(QStringLiteral("billMode"));
  bill->addItem(QStringLiteral("فاتورة واحدة على الشركة / المسؤول"), QStringLiteral("single"));
  bill->addItem(QStringLiteral("فاتورة لكل غرفة"), QStringLiteral("per_room"));
  connect(bill, &QComboBox::activated, this,
          [this, bill](int i) { setBillMode(bill->itemData(i).toString()); });
  form->addWidget(resf::combo(QStringLiteral("الفوترة"), bill));

  auto *sum = new QFrame;
  sum->setObjectName(QStringLiteral("summaryBox"));
  // The selector names the box because QLabel is itself a QFrame: a plain QFrame rule would put
  // the border around the labels inside as well.
  sum->setStyleSheet(QStringLiteral("QFrame#summaryBox{background:%1;border:1px solid %2;"
                                    "border-radius:10px;}")
                         .arg(HsC::soft.name(), HsC::line.name()));
  auto *scol = new QVBoxLayout(sum);
  scol->setContentsMargins(14, 10, 14, 10);
  scol->setSpacing(4);
  sum1_ = resf::text({}, 13, HsC::ink.name());
  sum1_->setObjectName(QStringLiteral("sumRooms"));
  sum2_ = resf::text({}, 13, HsC::green.name());
  sum2_->setObjectName(QStringLiteral("sumSaved"));
  sum3_ = resf::text({}, 15, HsC::navy.name(), true);
  sum3_->setObjectName(QStringLiteral("sumNet"));
  scol->addWidget(sum1_);
  scol->addWidget(sum2_);
  scol->addWidget(sum3_);
  form->addWidget(sum);
  form->addWidget(resf::text(QStringLiteral("تُنشأ إقامة مستقلة لكل غرفة. تُعيَّن الغرف وتُسجَّل "
                                            "أسماء النزلاء عند الوصول."),
                             12, HsC::muted.name()));
  form->addStretch(1);
  setButtons(QStringLiteral("إلغاء"), QStringLiteral("تأكيد الحجز الجماعي"));
  confirmButton()->setObjectName(QStringLiteral("save"));
}

// Starts the coroutine and returns at its first wait; the rest of save() runs later from the event
// loop.
void GroupBookingDialog::confirm() {
  save();
}

// Redraws everything that depends on the stored choices. It leaves the typed texts alone, so it
// can run at any moment without losing input.
void GroupBookingDialog::refresh() {
  arrivalBox_->setCurrentIndex(arrivalBox_->findData(arrival_));
  nightsBox_->setCurrentIndex(nightsBox_->findData(nights_));
  if (companyBox_)
    companyBox_->setCurrentIndex(companyBox_->findData(company_.value_or(QString())));
  if (categoryBox_)
    categoryBox_->setCurrentIndex(categoryBox_->findData(category_.value_or(QString())));
  // error_ is the one message of this dialog, whatever it is about, and it has its place under the
  // group's name.
  resf::setError(groupName_, error_);

  const QMap<QString, StayPrice> p = prices();
  // takeAt() hands over the layout item but not its widget, so both need their own removal. The
  // widget goes through deleteLater() because this often runs inside the click of a button in that
  // very row; hiding it keeps the old row from showing until then.
  while (QLayoutItem *item = typeRows_->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  int rooms = 0;
  double list = 0, net = 0;
  for (const QString &t : types_) {
    const int n = counts_.value(t);
    const StayPrice sp = p.value(t);
    rooms += n;
    // base is the price before the discount and final the one after it. Two rooms with base 300
    // and final 270 add 600 to list and 540 to net, which shows as 60 saved.
    list += sp.base * n;
    net += sp.final * n;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("typeRow_") + t);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    // final covers the stay, so 270 for 3 nights is shown as 90 a night.
    auto *label = resf::text(t + QStringLiteral("  (") + Money::fromUnits(sp.final / nights_).desk() +
                                 QStringLiteral(" لليلة × ") + QString::number(nights_) +
                                 QStringLiteral(")"),
                             13, HsC::ink.name(), false, row);
    label->setObjectName(QStringLiteral("typeLabel"));
    h->addWidget(label, 1);
    auto *minus = stepper(QStringLiteral("−"), QStringLiteral("minus"));
    minus->setEnabled(n > 0);
    // The type is captured by value and the count is read at the click. The handler does not
    // depend on the loop's variables, which are gone by then.
    connect(minus, &QPushButton::clicked, this, [this, t] { setCount(t, counts_.value(t) - 1); });
    auto *value = resf::text(QString::number(n), 14, HsC::ink.name(), true, row);
    value->setObjectName(QStringLiteral("count"));
    value->setAlignment(Qt::AlignCenter);
    value->setFixedWidth(30);
    auto *plus = stepper(QStringLiteral("+"), QStringLiteral("plus"));
    // There is no upper stop here: a count beyond the hotel's rooms is shown, named in the red
    // line and refused by save().
    connect(plus, &QPushButton::clicked, this, [this, t] { setCount(t, counts_.value(t) + 1); });
    h->addWidget(minus);
    h->addWidget(value);
    h->addWidget(plus);
    typeRows_->addWidget(row);
  }
  const QStringList beyond = over();
  overLine_->setVisible(!beyond.isEmpty());
  overLine_->setText(QStringLiteral("عدد الغرف المطلوب من (") + beyond.join(QStringLiteral("، ")) +
                     QStringLiteral(") أكبر من عدد غرف هذا النوع في الفندق."));
  sum1_->setText(QString::number(rooms) + QStringLiteral(" غرفة × ") + QString::number(nights_) +
                 QStringLiteral(" ليلة"));
  // The line about the saving appears only when there is one; with equal totals the net line is
  // enough.
  sum2_->setVisible(list > net);
  sum2_->setText(QStringLiteral("قبل الخصم ") + Money::fromUnits(list).desk() +
                 QStringLiteral(" — وفّرت ") + Money::fromUnits(list - net).desk());
  sum3_->setText(QStringLiteral("الصافي ") + Money::fromUnits(net).desk());
  confirmButton()->setEnabled(!busy_);
  cancelButton()->setEnabled(!busy_);
}

// Negative counts become 0, so the sums in refresh() and save() can add the counts up directly.
void GroupBookingDialog::setCount(const QString &type, int count) {
  if (!counts_.contains(type)) return;
  counts_[type] = std::max(0, count);
  refresh();
}

// An empty id takes the company off the booking and out of the price.
void GroupBookingDialog::setCompany(const std::optional<QString> &id) {
  company_ = id;
  refresh();
}

void GroupBookingDialog::setCategory(const std::optional<QString> &id) {
  category_ = id;
  refresh();
}

// The arrival day is an input of the price, so the rows and totals have to be worked out again.
void GroupBookingDialog::setArrival(int days) {
  arrival_ = days;
  refresh();
}

void GroupBookingDialog::setNights(int nights) {
  nights_ = nights;
  refresh();
}

void GroupBookingDialog::setBillMode(const QString &mode) {
  billMode_ = mode;
  refresh();
}

// Runs in two parts: the checks, which finish without waiting, and the write. The choices are
// copied into one booking before the wait, so the write does not depend on the widgets.
QCoro::Task<void> GroupBookingDialog::save() {
  // busy_ keeps a second call from storing the group twice while the first write is still waiting.
  if (busy_ || !host_) co_return;
  int rooms = 0;
  for (int n : counts_)
    rooms += n;
  // The first field that is not complete yet, in the form's order.
  QWidget *incomplete = nullptr;
  if (groupName_.edit->text().trimmed().isEmpty())
    incomplete = groupName_.edit;
  else if (leader_.edit->text().trimmed().isEmpty())
    incomplete = leader_.edit;
  else if (!resv::phoneOk(phone_.edit->text()))
    incomplete = phone_.edit;
  else if (doc_.edit->text().trimmed().size() < 5)
    incomplete = doc_.edit;
  // Only the first problem is reported, in the order fields, no rooms, too many rooms. incomplete
  // stays null for the last two, as they have no text field to point at.
  if (incomplete)
    error_ = QStringLiteral("أكمل اسم المجموعة والمسؤول وهاتفه (9 إلى 15 رقمًا) وهويته");
  else if (rooms == 0)
    error_ = QStringLiteral("اختر غرفة واحدة على الأقل");
  else if (!over().isEmpty())
    error_ = QStringLiteral("عدد الغرف يتجاوز المتاح");
  else
    error_.clear();
  if (!error_.isEmpty()) {
    // refresh() puts error_ into the label, so it has to come before showField() brings that label
    // into view.
    refresh();
    // The message shows under the group's name, at the top of the form.
    showField(incomplete, groupName_.error);
    co_return;
  }

  HsGroupBooking g;
  g.billMode = billMode_;
  g.categoryId = category_;
  g.agencyId = company_;
  g.contactName = leader_.edit->text().trimmed();
  g.docNumber = doc_.edit->text().trimmed();
  g.groupName = groupName_.edit->text().trimmed();
  g.checkInDay = arrival_;
  g.nights = nights_;
  g.phone = phone_.edit->text().trimmed();
  const QMap<QString, StayPrice> p = prices();
  // The prices of all types go along, even those with a count of 0, while rooms lists only the
  // types asked for.
  for (const QString &t : types_) {
    const StayPrice sp = p.value(t);
    g.prices.insert(t, HsGroupPrice{sp.final, sp.label, sp.percent});
    if (counts_.value(t) > 0) g.rooms.append({t, counts_.value(t)});
  }

  busy_ = true;
  refresh();
  // The dialog or the screen can be destroyed during the wait. The guarded pointers turn null
  // then, and after the wait no member may be touched before self is checked.
  QPointer<GroupBookingDialog> self = this;
  QPointer<HotelSystemScreen> host = host_;
  const bool stored = co_await host_->controller().addGroupReservation(g);
  if (!self) co_return;
  busy_ = false;
  // The typed values are still in the fields, so after a refusal the user can correct them and
  // save again.
  if (!stored) {
    const QString why = host ? host->controller().lastMessage() : QString();
    error_ = why.isEmpty() ? HsController::kFailMsg : why;
    refresh();
    showField(nullptr, groupName_.error);
    co_return;
  }
  // From here on only the local host and rooms are used, so the message does not depend on the
  // dialog still existing.
  accept();
  if (host)
    host->toast(QStringLiteral("تم حجز ") + QString::number(rooms) +
                QStringLiteral(" غرفة للمجموعة"));
}

// The task completes when the dialog closes, so a caller can wait for it before going on.
QCoro::Task<void> hsNewGroup(QPointer<HotelSystemScreen> host) {
  if (!host) co_return;
  const QString pid = host->providerId();
  QList<HotelCompany> companies;
  QList<GuestCategory> categories;
  // A failed read does not block the booking: the dialog opens with what was read. If the
  // companies fail, the categories are not read either and both lists stay empty.
  try {
    companies = co_await HotelContractsService::companies(pid, true);
    categories = co_await HotelContractsService::categories(pid, true);
  } catch (...) {
  }
  // The screen may have been closed during the two reads, so it is checked again before it becomes
  // the parent.
  if (!host) co_return;
  auto *dialog = new GroupBookingDialog(host, companies, categories);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  co_await Dialogs::await(dialog);
}
