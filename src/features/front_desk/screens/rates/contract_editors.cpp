/*
 * Two modal forms turn stored records into editable fields and back: one for a company with its
 * price contract, one for a guest category. Each keeps the record it was opened with, fills its
 * fields from a copy, and builds the result by writing the fields over that original, so members
 * without a field survive an edit. On confirm the first problem found decides whether the form
 * proceeds or refuses and points at a field. Nothing is saved here: the caller reads the typed
 * record and passes it on. In the company form, the price type decides which price fields are
 * visible.
 */
#include "features/front_desk/screens/rates/contract_editors.h"

#include "core/ui/drop_box.h"
#include "core/ui/date_pick.h"
#include "core/ui/hs_style.h"
#include "features/front_desk/screens/rates/rates_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The range handed to both contract date pickers.
const QDate kFirstDay(2024, 1, 1), kLastDay(2035, 1, 1);

// Absent and empty text look alike in a field. On the way back the field's text is stored as it
// is, so an absent phone returns as an empty string rather than as no value.
QString optionalText(const std::optional<QString> &t) {
  return t.value_or(QString());
}

} // namespace

// The title reads company before original_ takes it over: the base class is initialised first, so
// the move in the member list comes late enough.
CompanyEditor::CompanyEditor(std::optional<HotelCompany> company, QMap<QString, int> listPrices,
                             const QDate &today, QWidget *parent)
    : FormDialog(company ? QStringLiteral("تعديل ") + company->name : QStringLiteral("إضافة شركة"),
                 parent, 440),
      original_(std::move(company)), listPrices_(std::move(listPrices)) {
  setObjectName(QStringLiteral("companyEditor"));
  // A new company starts from the defaults of HotelCompany, so the fields below are filled the
  // same way for adding and editing.
  const HotelCompany c = original_.value_or(HotelCompany{});
  name_ = addLine(QStringLiteral("companyName"), QStringLiteral("اسم الشركة *"), false, c.name);
  phone_ = addLine(QStringLiteral("companyPhone"), QStringLiteral("الهاتف"), true,
                   optionalText(c.phone));
  contact_ =
      addLine(QStringLiteral("companyContact"), QStringLiteral("المسؤول"), false, optionalText(c.contact));

  type_ = new DropBox;
  type_->setObjectName(QStringLiteral("companyType"));
  type_->addItem(QStringLiteral("بلا عقد (حساب آجل فقط)"), QStringLiteral("none"));
  type_->addItem(QStringLiteral("نسبة خصم من سعر القائمة"), QStringLiteral("percent"));
  type_->addItem(QStringLiteral("سعر ثابت لكل نوع غرفة"), QStringLiteral("fixed"));
  // findData gives -1 for a type that is not in the list; max turns that into 0, the entry without
  // a contract.
  type_->setCurrentIndex(std::max(0, type_->findData(c.type)));
  addField(QStringLiteral("نوع السعر"), type_);

  // Zero is shown as a blank field, and company() reads a blank back as 0, so the two agree. The
  // debt ceiling below works the same way.
  percent_ = addLine(QStringLiteral("companyPercent"), QStringLiteral("نسبة الخصم %"), true,
                     c.percent == 0 ? QString() : rates::number(c.percent, 2));
  // The widget around the input is what showType() hides, not the bare input.
  percentField_ = percent_->parentWidget();

  fixedBox_ = new QWidget;
  auto *fixedCol = new QVBoxLayout(fixedBox_);
  fixedCol->setContentsMargins(0, 0, 0, 0);
  fixedCol->setSpacing(6);
  // One field per listed room type, in key order as QMap iterates. The label carries the list
  // price for comparison, while the field stays blank unless the contract has its own price.
  for (auto it = listPrices_.cbegin(); it != listPrices_.cend(); ++it) {
    auto *label = new QLabel(QStringLiteral("سعر ") + it.key() + QStringLiteral(" لليلة (القائمة ") +
                             QString::number(it.value()) + QLatin1Char(')'));
    label->setObjectName(QStringLiteral("fieldLabel"));
    auto *edit = new QLineEdit(c.fixed.contains(it.key()) ? rates::number(c.fixed.value(it.key()), 2)
                                                          : QString());
    edit->setObjectName(QStringLiteral("fixedPrice"));
    edit->setProperty("roomType", it.key());
    edit->setLayoutDirection(Qt::LeftToRight);
    fixedCol->addWidget(label);
    fixedCol->addWidget(edit);
    fixed_.insert(it.key(), edit);
  }
  // Prices of room types the desk no longer lists are kept as they are.
  QStringList unseen;
  for (auto it = c.fixed.cbegin(); it != c.fixed.cend(); ++it)
    if (!listPrices_.contains(it.key()))
      unseen << it.key() + QLatin1Char(' ') + rates::amount(it.value());
  // These prices have no field to edit them in, so they are spelled out here for the user to know
  // they still belong to the contract.
  if (!unseen.isEmpty()) {
    auto *kept = new QLabel(QStringLiteral("أسعار محفوظة لا تطابق نوع غرفة حاليًا (تبقى كما هي): ") +
                            unseen.join(QStringLiteral(" • ")));
    kept->setObjectName(QStringLiteral("keptPrices"));
    kept->setWordWrap(true);
    HsStyle::sheet(kept, QStringLiteral("color:%1;").arg(HsC::amber.name()));
    fixedCol->addWidget(kept);
  }
  body()->addWidget(fixedBox_);

  limit_ = addLine(QStringLiteral("companyLimit"), QStringLiteral("سقف الدين (د.ل)"), true,
                   c.creditLimit == 0 ? QString() : rates::number(c.creditLimit, 2));
  addNote(QStringLiteral("فارغ = بلا سقف"));
  payDays_ = addLine(QStringLiteral("companyPayDays"), QStringLiteral("أيام السداد"), true,
                     QString::number(c.payDays));

  from_ = new DatePickButton(QStringLiteral("من "), c.validFrom, kFirstDay, kLastDay);
  from_->setObjectName(QStringLiteral("companyFrom"));
  from_->setEmptyText(QStringLiteral("من تاريخ"));
  from_->setStartDay(today);
  to_ = new DatePickButton(QStringLiteral("إلى "), c.validTo, kFirstDay, kLastDay);
  to_->setObjectName(QStringLiteral("companyTo"));
  to_->setEmptyText(QStringLiteral("إلى تاريخ"));
  to_->setStartDay(today);
  body()->addWidget(rates::dateRow(from_, to_));
  noEnd_ = HsStyle::button(QStringLiteral("بلا تاريخ انتهاء"), HsStyle::Button::Text);
  noEnd_->setObjectName(QStringLiteral("companyNoEnd"));
  // Clearing the date in code is followed by showNoEnd() by hand, so the button's visibility does
  // not depend on the picker reporting the change.
  connect(noEnd_, &QPushButton::clicked, this, [this] {
    to_->setDate(std::nullopt);
    showNoEnd();
  });
  body()->addWidget(noEnd_, 0, Qt::AlignLeading);
  connect(from_, &DatePickButton::picked, this, [this] { showNoEnd(); });
  connect(to_, &DatePickButton::picked, this, [this] { showNoEnd(); });

  notes_ = addLine(QStringLiteral("companyNotes"), QStringLiteral("ملاحظات"), false,
                   optionalText(c.notes));
  active_ = new QCheckBox(QStringLiteral("الحساب نشط"));
  active_->setObjectName(QStringLiteral("companyActive"));
  active_->setChecked(c.active);
  body()->addWidget(active_);

  // The connection is made after the stored type was selected, so the first showType() has to be
  // called by hand; without it both price parts would start visible.
  connect(type_, &QComboBox::currentIndexChanged, this, [this] { showType(); });
  showType();
  showNoEnd();
  setButtons(QStringLiteral("إلغاء"), QStringLiteral("حفظ"));
}

// Hiding a field does not clear it, and company() reads hidden fields too. Trying another type and
// coming back therefore loses nothing that was typed.
void CompanyEditor::showType() {
  const QString type = type_->currentData().toString();
  percentField_->setVisible(type == QLatin1String("percent"));
  fixedBox_->setVisible(type == QLatin1String("fixed"));
}

void CompanyEditor::showNoEnd() {
  noEnd_->setVisible(from_->date() || to_->date());
}

QString CompanyEditor::problemOfForm() const {
  return firstProblem().first;
}

// An empty message means the form is sound. Otherwise refuse() gets the field along with the
// message, and the form stays open.
void CompanyEditor::confirm() {
  const auto [message, field] = firstProblem();
  if (message.isEmpty()) return proceed();
  refuse(message, field);
}

// Checks run from the top of the form down and stop at the first failure, so one message is shown
// at a time. The percentage is checked just for the percent type, since it is hidden for the
// others.
std::pair<QString, QWidget *> CompanyEditor::firstProblem() const {
  if (name_->text().trimmed().isEmpty()) return {QStringLiteral("اسم الشركة إلزامي"), name_};
  if (type_->currentData().toString() == QLatin1String("percent")) {
    // A blank percentage counts as 0 and is refused here. 100 passes and 100.5 does not.
    const double p = rates::decimal(percent_->text()).value_or(0);
    if (!(p > 0) || p > 100) return {QStringLiteral("أدخل نسبة خصم بين 1 و100"), percent_};
  }
  if (rates::decimal(limit_->text()).value_or(0) < 0)
    return {QStringLiteral("سقف الدين لا يكون سالبًا"), limit_};
  // A blank falls back to 30 days, the same default company() stores; change both together.
  if (rates::whole(payDays_->text()).value_or(30) < 0)
    return {QStringLiteral("أيام السداد لا تكون سالبة"), payDays_};
  // An open end on either side is accepted, and so are equal dates, which make a contract of one
  // day.
  if (from_->date() && to_->date() && *from_->date() > *to_->date())
    return {kContractDatesMsg, to_};
  return {};
}

// Starting from the original keeps its id and the fixed prices that have no field.
HotelCompany CompanyEditor::company() const {
  HotelCompany c = original_.value_or(HotelCompany{});
  // Only the prices of the room types shown are taken from the form.
  for (auto it = fixed_.cbegin(); it != fixed_.cend(); ++it) {
    // A blank or zero price removes the room type from the contract instead of storing 0. With 120
    // typed for one type and nothing for another, the first is inserted or replaced and the second
    // is dropped.
    const double price = rates::decimal(it.value()->text()).value_or(0);
    if (price > 0)
      c.fixed.insert(it.key(), price);
    else
      c.fixed.remove(it.key());
  }
  c.name = name_->text();
  c.phone = phone_->text();
  c.contact = contact_->text();
  c.notes = notes_->text();
  c.type = type_->currentData().toString();
  c.percent = rates::decimal(percent_->text()).value_or(0);
  c.creditLimit = rates::decimal(limit_->text()).value_or(0);
  c.payDays = rates::whole(payDays_->text()).value_or(30);
  c.validFrom = from_->date();
  c.validTo = to_->date();
  c.active = active_->isChecked();
  return c;
}

// --- Categories ---

CategoryEditor::CategoryEditor(std::optional<GuestCategory> category, QWidget *parent)
    : FormDialog(category ? QStringLiteral("تعديل فئة") : QStringLiteral("إضافة فئة"), parent, 400),
      original_(std::move(category)) {
  setObjectName(QStringLiteral("categoryEditor"));
  const GuestCategory g = original_.value_or(GuestCategory{});
  name_ = addLine(QStringLiteral("catName"), QStringLiteral("اسم الفئة *"), false, g.name);
  name_->setPlaceholderText(QStringLiteral("مثال: موظف المنشأة"));
  // As with a company, 0 is shown blank; the note below tells the user what 0 means here.
  percent_ = addLine(QStringLiteral("catPercent"), QStringLiteral("نسبة الخصم %"), true,
                     g.percent == 0 ? QString() : rates::number(g.percent, 2));
  addNote(QStringLiteral("0 = بلا خصم (فئة للتنبيه والتقارير فقط)"));
  note_ = addLine(QStringLiteral("catNote"), QStringLiteral("شرط / ملاحظة"), false,
                  optionalText(g.note));
  active_ = new QCheckBox(QStringLiteral("مفعّلة"));
  active_->setObjectName(QStringLiteral("catActive"));
  active_->setChecked(g.active);
  body()->addWidget(active_);
  setButtons(QStringLiteral("إلغاء"), QStringLiteral("حفظ"));
}

QString CategoryEditor::problemOfForm() const {
  return firstProblem().first;
}

void CategoryEditor::confirm() {
  const auto [message, field] = firstProblem();
  if (message.isEmpty()) return proceed();
  refuse(message, field);
}

// Unlike a company's percent contract, 0 is accepted: a category may exist without any discount. A
// blank field counts as 0 and passes.
std::pair<QString, QWidget *> CategoryEditor::firstProblem() const {
  if (name_->text().trimmed().isEmpty()) return {QStringLiteral("اسم الفئة إلزامي"), name_};
  const double p = rates::decimal(percent_->text()).value_or(0);
  if (p < 0 || p > 100) return {QStringLiteral("النسبة بين 0 و100"), percent_};
  return {};
}

// Writes the fields over the stored category, so its id stays and the save reaches the same
// record.
GuestCategory CategoryEditor::category() const {
  GuestCategory g = original_.value_or(GuestCategory{});
  g.name = name_->text();
  g.percent = rates::decimal(percent_->text()).value_or(0);
  g.note = note_->text();
  g.active = active_->isChecked();
  return g;
}
