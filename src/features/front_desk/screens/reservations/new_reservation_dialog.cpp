/*
 * Takes a reservation of one room with its guests and payment and hands it to the front desk
 * controller as one HsNewReservation. The setters change the stored choices and call refresh(),
 * which derives the selections, prices, guest chips and payment area from them; typed texts stay
 * in their fields until validate() and save() read them. A change of guests_ also needs
 * syncComp(), because validation and saving go through the companion fields that exist. save()
 * checks the fields, then the payment, then the credit limit of an agency, and writes last. busy_
 * is set during its waits and turns both buttons off.
 */
#include "features/front_desk/screens/reservations/new_reservation_dialog.h"

#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/front_desk/screens/reservations/res_logic.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/payment_methods.h"
#include "features/stays/hs_controller.h"
#include "features/stays/hs_data.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The starting value of nights_ has to be in this list, as refresh() selects it with findData().
const QList<int> kNights = {1, 2, 3, 5, 7};
// Key of the payment method that charges an agency's account. It switches on the agency drop-down,
// the agency checks and the credit limit in save().
const QString kAgencyCredit = QStringLiteral("agency_credit");

// Safe to describe as a two-step removal: the item is deleted at once, its widget hidden now and
// deleted by the event loop, since the caller may be running inside a click of that widget. It
// handles direct items only, and an item without a widget, such as a stretch, is just deleted.
void clearLayout(QLayout *layout) {
  while (QLayoutItem *item = layout->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

} // namespace

// The order matters: build() creates the container that syncComp() fills and the widgets that
// refresh() writes to.
NewReservationDialog::NewReservationDialog(HotelSystemScreen *host, QList<HotelCompany> companies,
                                           QList<GuestCategory> categories)
    : FormDialog(QStringLiteral("حجز جديد (استقبال / هاتف)"), host), host_(host),
      companies_(std::move(companies)), categories_(std::move(categories)) {
  setObjectName(QStringLiteral("newReservationDialog"));
  // The first type in the order read: the cheapest.
  const QStringList types = HsData::types();
  type_ = types.isEmpty() ? QString() : types.first();
  // The booking starts with a full room: a type for 3 guests opens with 2 companions to name.
  guests_ = resv::capOf(type_);
  build();
  syncComp();
  refresh();
  resize(560, 760);
}

// Looks up the booking's company for the price and, in save(), the agency that is charged, so
// agency ids are matched against the same list.
std::optional<HotelCompany>
NewReservationDialog::companyOf(const std::optional<QString> &id) const {
  if (!id) return std::nullopt;
  for (const HotelCompany &c : companies_)
    if (c.id == *id) return c;
  return std::nullopt;
}

// A missing id and an id that is not in the list both give no category, and the price is then
// worked out without one.
std::optional<GuestCategory> NewReservationDialog::catOf(const std::optional<QString> &id) const {
  if (!id) return std::nullopt;
  for (const GuestCategory &g : categories_)
    if (g.id == *id) return g;
  return std::nullopt;
}

// Price of the one room for the whole stay. refresh() and save() both use it, so the displayed and
// the stored amount come from the same calculation.
StayPrice NewReservationDialog::priceNow() const {
  return resv::priceNow(host_->controller(), type_, arrival_, nights_, catOf(category_),
                        companyOf(company_));
}

// Builds the form once. Widgets that depend on the type, the guests or the payment method get only
// an empty container here and are filled by refresh() and syncComp().
void NewReservationDialog::build() {
  QVBoxLayout *form = body();

  name_ = resf::field(QStringLiteral("اسم صاحب الحجز (ثلاثي) *"), QStringLiteral("name"),
                      QStringLiteral("مثال: محمد علي الورفلي"));
  form->addWidget(name_.box);
  phone_ = resf::field(QStringLiteral("رقم الهاتف *"), QStringLiteral("phone"),
                       QStringLiteral("09XXXXXXXX"));
  // The hint only chooses the on-screen keyboard and does not filter the text; validate() does the
  // checking.
  phone_.edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  form->addWidget(phone_.box);
  require(name_.edit);
  require(phone_.edit);

  docType_ = resf::newCombo(QStringLiteral("docType"));
  docType_->addItem(QStringLiteral("بطاقة شخصية"), QStringLiteral("id_card"));
  docType_->addItem(QStringLiteral("جواز سفر"), QStringLiteral("passport"));
  // Connected after the items are added: the first item added to an empty drop-down changes its
  // index, and refresh() would then run while most widgets are still null. refresh() does not set
  // this drop-down, so there is no loop.
  connect(docType_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
  docNumber_ = resf::field(QStringLiteral("رقم الهوية *"), QStringLiteral("docNumber"));
  auto *docRow =
      resf::sideBySide(resf::combo(QStringLiteral("نوع الوثيقة *"), docType_), docNumber_.box);
  form->addWidget(docRow);
  require(docNumber_.edit);

  typeBox_ = resf::newCombo(QStringLiteral("roomType"));
  for (const QString &type : HsData::types())
    typeBox_->addItem(type, type);
  // activated reports the user's choice only, so the setCurrentIndex() calls in refresh() do not
  // trigger the setters again.
  connect(typeBox_, &QComboBox::activated, this,
          [this](int i) { setType(typeBox_->itemData(i).toString()); });
  form->addWidget(resf::combo(QStringLiteral("نوع الغرفة"), typeBox_));

  // With no companies the drop-down is left out and companyBox_ stays null; the same goes for the
  // categories below. refresh() checks both pointers.
  if (!companies_.isEmpty()) {
    companyBox_ = resf::pickCombo(QStringLiteral("company"), QStringLiteral("بدون شركة"),
                                  resv::companyItems(companies_),
                                  [this](std::optional<QString> id) { setCompany(id); });
    form->addWidget(resf::combo(QStringLiteral("الشركة (اختياري)"), companyBox_));
  }
  if (!categories_.isEmpty()) {
    categoryBox_ = resf::pickCombo(QStringLiteral("category"), QStringLiteral("عادي"),
                                   resv::categoryItems(categories_),
                                   [this](std::optional<QString> id) { setCategory(id); });
    form->addWidget(resf::combo(QStringLiteral("فئة النزيل (اختياري)"), categoryBox_));
  }

  auto *priceBox = new QFrame;
  priceBox->setObjectName(QStringLiteral("priceBox"));
  // The rule is tied to the object name because the labels inside are QFrames too and would
  // otherwise get the border as well.
  priceBox->setStyleSheet(QStringLiteral("QFrame#priceBox{background:%1;border:1px solid %2;"
                                         "border-radius:10px;}")
                              .arg(HsC::soft.name(), HsC::line.name()));
  auto *pcol = new QVBoxLayout(priceBox);
  pcol->setContentsMargins(14, 10, 14, 10);
  pcol->setSpacing(4);
  price1_ = resf::text({}, 13, HsC::ink.name());
  price1_->setObjectName(QStringLiteral("priceList"));
  price2_ = resf::text({}, 12, QStringLiteral("#B45309"));
  price2_->setObjectName(QStringLiteral("priceSeason"));
  price3_ = resf::text({}, 15, HsC::navy.name(), true);
  price3_->setObjectName(QStringLiteral("priceNet"));
  pcol->addWidget(price1_);
  pcol->addWidget(price2_);
  pcol->addWidget(price3_);
  form->addWidget(priceBox);

  auto *guestsHead = new QHBoxLayout;
  guestsHead->addWidget(
      resf::text(QStringLiteral("عدد النزلاء في الغرفة"), 13, HsC::ink.name(), true), 1);
  capacity_ = resf::text({}, 12, HsC::muted.name());
  guestsHead->addWidget(capacity_);
  form->addLayout(guestsHead);
  guestChips_ = new QHBoxLayout;
  guestChips_->setSpacing(6);
  form->addLayout(guestChips_);
  companionsBox_ = new QWidget;
  auto *ccol = new QVBoxLayout(companionsBox_);
  ccol->setContentsMargins(0, 0, 0, 0);
  ccol->setSpacing(8);
  form->addWidget(companionsBox_);

  arrivalBox_ = resf::newCombo(QStringLiteral("arrival"));
  const QStringList arrivals = {QStringLiteral("اليوم"), QStringLiteral("غداً"),
                                QStringLiteral("بعد يومين"), QStringLiteral("بعد 3 أيام")};
  // Here the position is the number of days from today: index 2 is the day after tomorrow.
  for (int i = 0; i < arrivals.size(); ++i)
    arrivalBox_->addItem(arrivals[i], i);
  connect(arrivalBox_, &QComboBox::activated, this,
          [this](int i) { setArrival(arrivalBox_->itemData(i).toInt()); });
  nightsBox_ = resf::newCombo(QStringLiteral("nights"));
  for (int n : kNights)
    nightsBox_->addItem(QString::number(n), n);
  connect(nightsBox_, &QComboBox::activated, this,
          [this](int i) { setNights(nightsBox_->itemData(i).toInt()); });
  form->addWidget(resf::sideBySide(resf::combo(QStringLiteral("الوصول"), arrivalBox_),
                                   resf::combo(QStringLiteral("عدد الليالي"), nightsBox_)));

  auto *timing = new QHBoxLayout;
  timing->setSpacing(6);
  const QList<std::pair<QString, QString>> timings = {
      {"now", QStringLiteral("دفع كامل الآن")},
      {"deposit", QStringLiteral("عربون")},
      {"later", QStringLiteral("الدفع عند المغادرة")}};
  for (const auto &[key, label] : timings) {
    // A copy for the handler, because the list that key refers to ends with build() while the chip
    // lives on.
    const QString k = key;
    auto *b = resf::chip(label, timing_ == key, [this, k] { setTiming(k); });
    // The key is part of the object name, and refresh() compares that name to find the chosen
    // chip. Renaming the chips breaks the marking.
    b->setObjectName(QStringLiteral("timing_") + key);
    timingChips_ << b;
    timing->addWidget(b);
  }
  timing->addStretch(1);
  form->addLayout(timing);

  // Holds whatever concerns paying, so that payment on departure can hide it in one step.
  payBox_ = new QWidget;
  auto *paycol = new QVBoxLayout(payBox_);
  paycol->setContentsMargins(0, 0, 0, 0);
  paycol->setSpacing(8);
  deposit_ =
      resf::field(QStringLiteral("مبلغ العربون (د.ل)"), QStringLiteral("deposit"), {}, payBox_);
  deposit_.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // Keeps the figures of the amount in left-to-right order within the Arabic form.
  deposit_.edit->setLayoutDirection(Qt::LeftToRight);
  require(deposit_.edit);
  paycol->addWidget(deposit_.box);
  picker_ = new HotelPayPicker(
      method_, [this](const QString &key) { setMethod(key); }, payBox_);
  paycol->addWidget(picker_);
  agencyBox_ = new QWidget(payBox_);
  // Constructing the layout with the widget installs it there; rebuildPayment() gets it back
  // through layout().
  new QVBoxLayout(agencyBox_);
  agencyBox_->layout()->setContentsMargins(0, 0, 0, 0);
  paycol->addWidget(agencyBox_);
  form->addWidget(payBox_);

  form->addStretch(1);
  problemLine()->setObjectName(QStringLiteral("generalError"));
  setButtons(QStringLiteral("إلغاء"), QStringLiteral("حفظ الحجز"));
  confirmButton()->setObjectName(QStringLiteral("save"));
}

// Returns as soon as save() waits for the first time; the coroutine finishes on its own.
void NewReservationDialog::confirm() {
  save();
}

// Brings the widgets in line with the stored choices. It does not touch typed texts or the errors
// under single fields, which belong to validate().
void NewReservationDialog::refresh() {
  const bool passport = docType_->currentData().toString() == QLatin1String("passport");
  docNumber_.label->setText(passport ? QStringLiteral("رقم الجواز *")
                                     : QStringLiteral("رقم الهوية *"));
  typeBox_->setCurrentIndex(typeBox_->findData(type_));
  arrivalBox_->setCurrentIndex(arrivalBox_->findData(arrival_));
  nightsBox_->setCurrentIndex(nightsBox_->findData(nights_));
  if (companyBox_)
    companyBox_->setCurrentIndex(companyBox_->findData(company_.value_or(QString())));
  if (categoryBox_)
    categoryBox_->setCurrentIndex(categoryBox_->findData(category_.value_or(QString())));

  const StayPrice p = priceNow();
  const double list = p.base;
  const double net = p.final;
  // list is the price before the discount and net the one after it. The discount's label is added
  // only when it really lowers the price.
  if (list - net > 0)
    price1_->setText(QStringLiteral("قبل الخصم ") + Money::fromUnits(list).desk() +
                     QStringLiteral(" — ") + p.label);
  else
    price1_->setText(QStringLiteral("السعر ") + Money::fromUnits(list).desk());
  const int basePrice = HsData::prices.value(type_);
  // Compares the price before the discount with the plain nightly price times the nights, so a
  // company's discount does not count as a seasonal price. With 100 a night, 3 nights and a list
  // price of 360, the difference of 60 shows an average of 120 instead of 100. A difference up to
  // 0.5 is taken as rounding. The test for nights comes first because the average divides by it.
  const bool seasonal = nights_ > 0 && std::fabs(list - double(basePrice) * nights_) > 0.5;
  price2_->setVisible(seasonal);
  if (seasonal)
    price2_->setText(QStringLiteral("تسعير موسمي/إشغال: متوسط الليلة ") +
                     Money::fromUnits(list / nights_).desk() + QStringLiteral(" بدل ") +
                     Money::fromUnits(basePrice).deskFigure());
  price3_->setText(QStringLiteral("الصافي ") + Money::fromUnits(net).desk());

  rebuildGuests();
  for (QPushButton *b : timingChips_)
    resf::setChip(b, b->objectName() == QStringLiteral("timing_") + timing_);
  rebuildPayment();
  // generalError_ is the stored form of the message at the problem line. Code that wants to show
  // or remove it changes the string and calls refresh().
  if (generalError_.isEmpty())
    clearProblem();
  else
    refuse(generalError_);
  confirmButton()->setEnabled(!busy_);
  cancelButton()->setEnabled(!busy_);
}

// Rebuilds the chips from 1 to the capacity, as that depends on the type. It also runs from a
// chip's own click, which is why clearLayout() must not delete the widgets at once.
void NewReservationDialog::rebuildGuests() {
  const int cap = resv::capOf(type_);
  capacity_->setText(QStringLiteral("السعة ") + QString::number(cap));
  clearLayout(guestChips_);
  for (int n = 1; n <= cap; ++n) {
    auto *b = resf::chip(QString::number(n), n == guests_, [this, n] { setGuests(n); });
    b->setObjectName(QStringLiteral("guests_") + QString::number(n));
    guestChips_->addWidget(b);
  }
  guestChips_->addStretch(1);
}

// Matches the companion fields to the guests, one fewer than guests_ because the booker has fields
// of their own. It adds and removes at the end, so the others keep what was typed: going from 4
// guests to 2 drops companions 3 and 2 and leaves the first untouched.
void NewReservationDialog::syncComp() {
  auto *col = static_cast<QVBoxLayout *>(companionsBox_->layout());
  while (companions_.size() < guests_ - 1) {
    // Numbers start at 1 in the labels and object names, while companions_ starts at 0.
    const QString i = QString::number(companions_.size() + 1);
    Companion c;
    c.name = resf::field(QStringLiteral("اسم المرافق ") + i + QStringLiteral(" (ثلاثي) *"),
                         QStringLiteral("compName_") + i, {}, companionsBox_);
    c.doc = resf::field(QStringLiteral("بطاقة / جواز المرافق ") + i + QStringLiteral(" (اختياري)"),
                        QStringLiteral("compDoc_") + i, {}, companionsBox_);
    col->addWidget(c.name.box);
    col->addWidget(c.doc.box);
    require(c.name.edit);
    companions_.append(c);
  }
  // The lower bound of 0 matters when guests_ is 0: the target would be -1, and takeLast() would
  // be called on an empty list.
  while (companions_.size() > std::max(0, guests_ - 1)) {
    const Companion c = companions_.takeLast();
    for (QWidget *w : {c.name.box, c.doc.box}) {
      w->hide();
      w->deleteLater();
    }
  }
}

// Shows the parts of the payment area that fit the timing and the method. The agency drop-down is
// made anew each time, so a changed list or choice needs no separate update.
void NewReservationDialog::rebuildPayment() {
  const bool paying = timing_ != QLatin1String("later");
  payBox_->setVisible(paying);
  deposit_.box->setVisible(timing_ == QLatin1String("deposit"));
  picker_->setSelected(method_);
  clearLayout(agencyBox_->layout());
  // method_ survives a change of timing. Credit can therefore still be selected while payment is
  // on departure, which is why paying is tested as well.
  const bool credit = method_ && *method_ == kAgencyCredit;
  agencyBox_->setVisible(paying && credit);
  if (!credit) return;
  if (agencies_.isEmpty()) {
    auto *none = resf::text(QStringLiteral("لا توجد وكالات مسجّلة. أضف وكالة من التقارير ← الذمم."),
                            13, HsC::red.name(), false, agencyBox_);
    none->setObjectName(QStringLiteral("noAgencies"));
    agencyBox_->layout()->addWidget(none);
    return;
  }
  auto *box = resf::newCombo(QStringLiteral("agency"));
  box->setPlaceholderText(QStringLiteral("اختر الوكالة"));
  for (const HotelAgency &a : agencies_)
    box->addItem(a.name, a.id);
  // Index -1 selects nothing and lets the placeholder show. findData() gives the same for an
  // agency that is not in the list.
  box->setCurrentIndex(agency_ ? box->findData(*agency_) : -1);
  connect(box, &QComboBox::activated, this, [this, box](int i) {
    const QString id = box->itemData(i).toString();
    // Later: the drop-down is rebuilt by the change.
    QMetaObject::invokeMethod(
        this, [this, id] { setAgency(id); }, Qt::QueuedConnection);
  });
  agencyBox_->layout()->addWidget(resf::combo(QStringLiteral("الوكالة"), box, agencyBox_));
}

// A new type sets the guests back to its full capacity, even if fewer were chosen before. Changing
// from a room for 2 to one for 4 adds two companions.
void NewReservationDialog::setType(const QString &type) {
  type_ = type;
  guests_ = resv::capOf(type);
  syncComp();
  refresh();
}

// Keeps the number between 1 and the capacity: in a room for 3, 5 becomes 3 and 0 becomes 1.
void NewReservationDialog::setGuests(int guests) {
  guests_ = std::clamp(guests, 1, resv::capOf(type_));
  syncComp();
  refresh();
}

void NewReservationDialog::setCompany(const std::optional<QString> &id) {
  company_ = id;
  // While credit is the method, the agency to charge follows the chosen company. Taking the
  // company off leaves the agency as it was.
  if (method_ && *method_ == kAgencyCredit && id) agency_ = id;
  refresh();
}

void NewReservationDialog::setCategory(const std::optional<QString> &id) {
  category_ = id;
  refresh();
}

void NewReservationDialog::setArrival(int days) {
  arrival_ = days;
  refresh();
}

void NewReservationDialog::setNights(int nights) {
  nights_ = nights;
  refresh();
}

// The general message may be about the old way of paying, so it is dropped with the change.
void NewReservationDialog::setTiming(const QString &timing) {
  timing_ = timing;
  generalError_.clear();
  refresh();
}

void NewReservationDialog::setMethod(const QString &key) {
  method_ = key;
  generalError_.clear();
  // The booking's company is the first suggestion for the agency; an agency already chosen is
  // kept.
  if (key == kAgencyCredit && !agency_) agency_ = company_;
  refresh();
  // The agencies are read only once credit is asked for. refresh() has already run, so the choice
  // shows without waiting for the read.
  if (key == kAgencyCredit && agencies_.isEmpty()) loadAgencies();
}

void NewReservationDialog::setAgency(const std::optional<QString> &id) {
  agency_ = id;
  generalError_.clear();
  refresh();
}

// Only one read runs at a time. After a failed one the list stays empty, and choosing credit again
// starts another.
QCoro::Task<void> NewReservationDialog::loadAgencies() {
  if (agenciesLoading_ || !host_) co_return;
  agenciesLoading_ = true;
  QPointer<NewReservationDialog> self = this;
  const QString pid = host_->providerId();
  QList<HotelAgency> list;
  try {
    list = co_await HotelReportsService::fetchAgencies(pid);
  } catch (...) {
  }
  // The dialog may have been closed during the read, so no member is used before this check.
  if (!self) co_return;
  agenciesLoading_ = false;
  agencies_ = list;
  refresh();
}

// Checks all fields without stopping at the first error, so the messages appear together and the
// ones of corrected fields go away. Only the first field in error is brought into view.
bool NewReservationDialog::validate() {
  const resf::Field *first = nullptr; // the first field in error
  const auto check = [&first](const resf::Field &f, bool good, const QString &message) {
    resf::setError(f, good ? QString() : message);
    if (!good && !first) first = &f;
  };
  // A name needs at least three parts: a first and a last name alone are refused.
  check(name_, resv::parts(name_.edit->text()).size() >= 3, QStringLiteral("الاسم الثلاثي إلزامي"));
  check(phone_, resv::phoneOk(phone_.edit->text()),
        QStringLiteral("أدخل رقم هاتف صحيحاً (9 إلى 15 رقماً)"));
  const bool passport = docType_->currentData().toString() == QLatin1String("passport");
  check(docNumber_, docNumber_.edit->text().trimmed().size() >= 5,
        passport ? QStringLiteral("رقم الجواز إلزامي") : QStringLiteral("رقم الهوية إلزامي"));
  // Only the companion's name is required; the document may stay empty and is not checked.
  for (int i = 0; i < companions_.size(); ++i)
    check(companions_[i].name, resv::parts(companions_[i].name.edit->text()).size() >= 3,
          QStringLiteral("الاسم الثلاثي للمرافق ") + QString::number(i + 1) +
              QStringLiteral(" إلزامي"));
  if (first) showField(first->edit, first->error);
  return !first;
}

// A refusal on the way leaves the form open with its reason. Nothing is written before the last
// wait, so the earlier returns have nothing to undo.
QCoro::Task<void> NewReservationDialog::save() {
  if (busy_ || !host_) co_return;
  QPointer<NewReservationDialog> self = this;
  if (!validate()) co_return;
  // Worked out once and kept in the coroutine, so the deposit check, the credit check and the
  // stored total use the same amount.
  const StayPrice price = priceNow();
  const double net = price.final;
  double paid = 0;
  const bool paying = timing_ != QLatin1String("later");
  if (paying) {
    QString error;
    if (!method_) {
      error = QStringLiteral("اختر طريقة الدفع");
    } else if (*method_ == kAgencyCredit && !agency_) {
      error = QStringLiteral("اختر الوكالة");
    } else if (timing_ == QLatin1String("now")) {
      paid = net;
    } else {
      // Text that is not an amount becomes 0 and is refused like an empty field. With a net of
      // 300, a deposit of 300 is accepted, while 0 and 301 are not.
      paid = Money::parse(deposit_.edit->text()).value_or(Money()).units();
      if (paid <= 0 || paid > net) error = QStringLiteral("أدخل مبلغ العربون بشكل صحيح");
    }
    if (!error.isEmpty()) {
      generalError_ = error;
      refresh();
      // In deposit mode the deposit field is brought into view for any of these payment errors; in
      // the other mode it is hidden and has to be left alone.
      if (deposit_.box->isVisibleTo(this)) showField(deposit_.edit);
      co_return;
    }
  }
  const bool credit = paying && method_ && *method_ == kAgencyCredit;
  if (credit && paid > 0) {
    const std::optional<HotelCompany> agency = companyOf(agency_);
    // Only a limit above 0 is checked. At 0 the balance is not read and the booking goes straight
    // on to the write.
    if (agency && agency->creditLimit > 0) {
      // The balance read is a wait of its own, and the buttons must be off during it so that the
      // amounts cannot be submitted twice.
      busy_ = true;
      refresh();
      std::optional<double> balance;
      try {
        const QString pid = host_->providerId();
        const QString aid = agency->id;
        balance = co_await HotelContractsService::balance(pid, aid);
      } catch (...) {
      }
      if (!self) co_return;
      // Cleared before the checks below, since both of their refusals have to leave the buttons
      // usable.
      busy_ = false;
      // An unknown debt is not a debt of 0: the limit cannot be checked, so
      // nothing is charged to the account.
      if (!balance) {
        generalError_ = QStringLiteral("تعذّرت قراءة المستحق على ") + agency->name +
                        QStringLiteral("، فلا يمكن التحقق من سقف الدين. حاول مرة أخرى أو اختر "
                                       "طريقة دفع أخرى.");
        refresh();
        co_return;
      }
      // The limit may be reached but not passed: with a limit of 1000 and a balance of 800, paying
      // 200 is accepted and 201 is refused.
      if (*balance + paid > agency->creditLimit) {
        generalError_ = QStringLiteral("يتجاوز سقف دين ") + agency->name + QStringLiteral(" (") +
                        Money::fromUnits(agency->creditLimit).desk() +
                        QStringLiteral("، المستحق ") + Money::fromUnits(*balance).deskFigure() +
                        QStringLiteral("). سدّد جزءًا أو اطلب رفع السقف.");
        refresh();
        co_return;
      }
    }
  }

  HsNewReservation r;
  // The agency that is charged and the booking's company below are separate values and may differ.
  // This one is set only when credit is really used.
  if (credit) r.paymentAgencyId = agency_;
  r.categoryId = category_;
  for (const Companion &c : companions_)
    r.companions.append(
        {c.doc.edit->text().trimmed(), resv::parts(c.name.edit->text()).join(QLatin1Char(' '))});
  r.agencyId = company_;
  r.discountNote = price.label;
  r.discountPercent = price.percent;
  r.total = net;
  r.paidNow = paid;
  r.docNumber = docNumber_.edit->text().trimmed();
  r.docType = docType_->currentData().toString();
  // Joining the parts with one space removes uneven spacing from the typed name; the companions'
  // names get the same treatment.
  r.guestName = resv::parts(name_.edit->text()).join(QLatin1Char(' '));
  r.checkInDay = arrival_;
  r.nights = nights_;
  // A method chosen before switching to payment on departure is still in method_, so it is stored
  // only with money actually paid.
  if (paid > 0) r.payMethod = method_;
  r.phone = phone_.edit->text().trimmed();
  r.typeName = type_;

  // The old message is cleared along with the start of the write, so only a new failure can show
  // one.
  busy_ = true;
  generalError_.clear();
  refresh();
  // A separate guarded pointer, because the code after the wait uses the screen and must see
  // whether it still exists.
  QPointer<HotelSystemScreen> host = host_;
  const bool stored = co_await host_->controller().addReservation(r);
  if (!self) co_return;
  busy_ = false;
  if (!stored) {
    // Nothing of it was stored: the form stays as typed, with the reason.
    const QString why = host ? host->controller().lastMessage() : QString();
    generalError_ = why.isEmpty() ? HsController::kFailMsg : why;
    refresh();
    co_return;
  }
  if (host) {
    // A reference, so the assignment changes the screen's own state. Only the filter \"in\" is
    // replaced; another filter stays as the user set it.
    QString &filter = host->viewState().resFilter;
    if (filter == QLatin1String("in")) filter = QStringLiteral("all");
  }
  // After this only the local host is used, so the message does not rely on the dialog.
  accept();
  if (host) host->toast(QStringLiteral("تم حفظ الحجز"));
}

QCoro::Task<void> hsNewReservation(QPointer<HotelSystemScreen> host) {
  if (!host) co_return;
  // Without a room type there is nothing to choose or price, so the user is told where to add one
  // and the dialog is not opened.
  if (HsData::prices.isEmpty()) {
    host->toast(QStringLiteral("أضف أنواع الغرف أولاً من «العقار والغرف» في الصفحة الرئيسية."));
    co_return;
  }
  const QString pid = host->providerId();
  QList<HotelCompany> companies;
  QList<GuestCategory> categories;
  // Companies and categories are optional in the form, so a failed read is let go and the
  // reservation can still be made. A failure at the companies skips the categories too.
  try {
    companies = co_await HotelContractsService::companies(pid, true);
    categories = co_await HotelContractsService::categories(pid, true);
  } catch (...) {
  }
  // The screen can close during the reads, and the dialog needs it as its parent.
  if (!host) co_return;
  auto *dialog = new NewReservationDialog(host, companies, categories);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  co_await Dialogs::await(dialog);
}
