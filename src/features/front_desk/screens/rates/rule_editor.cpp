/*
 * A dialog that edits one price rule, or a new one when none is given. The constructor fills the
 * fields from the rule, confirm() lets the form proceed only when firstProblem() finds nothing,
 * and rule() then builds the result from the fields. Deleting takes a separate way out: it sets a
 * flag and accepts without checking the form.
 */
#include "features/front_desk/screens/rates/rule_editor.h"

#include "core/ui/drop_box.h"
#include "core/ui/date_pick.h"
#include "core/ui/hs_style.h"
#include "features/front_desk/screens/rates/rates_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QDate kFirstDay(2020, 1, 1), kLastDay(2100, 1, 1);

QString valueLabel(const QString &kind) {
  return kind == QLatin1String("pct") ? QStringLiteral("النسبة % (مثال 15 أو -10)")
                                      : QStringLiteral("السعر لليلة");
}

} // namespace

// The base class is initialised before original_, so the title is chosen while rule has not yet
// been moved from. From then on an empty original_ means a new rule.
RuleEditor::RuleEditor(std::optional<PriceRule> rule, QList<std::pair<QString, QString>> types,
                       const QDate &today, QWidget *parent)
    : FormDialog(rule ? QStringLiteral("تعديل القاعدة") : QStringLiteral("قاعدة تسعير جديدة"),
                 parent, 420),
      original_(std::move(rule)) {
  setObjectName(QStringLiteral("ruleEditor"));
  const PriceRule r = original_.value_or(PriceRule{});
  name_ = addLine(QStringLiteral("ruleName"), QStringLiteral("الاسم (مثال: رمضان)"), false, r.name);

  // A new rule starts today and ends 14 days later, such as 1 to 15 March.
  const QDate from = original_ ? r.from : today;
  const QDate to = original_ ? r.to : today.addDays(14);
  from_ = new DatePickButton(QStringLiteral("من "), from, kFirstDay, kLastDay);
  from_->setObjectName(QStringLiteral("ruleFrom"));
  to_ = new DatePickButton(QStringLiteral("إلى "), to, kFirstDay, kLastDay);
  to_->setObjectName(QStringLiteral("ruleTo"));
  body()->addWidget(rates::dateRow(from_, to_));
  // The range never runs backwards: a later start moves the end with it, an
  // earlier end stops at the start.
  connect(from_, &DatePickButton::picked, this, [this](const QDate &d) {
    // With 1 to 15 March on view, picking 20 March as the start gives 20 to 20 March.
    if (to_->date() && *to_->date() < d) to_->setDate(d);
  });
  connect(to_, &DatePickButton::picked, this, [this](const QDate &d) {
    if (from_->date() && d < *from_->date()) to_->setDate(*from_->date());
  });

  days_ = new DropBox;
  days_->setObjectName(QStringLiteral("ruleDays"));
  days_->addItem(QStringLiteral("كل الأيام"), QStringLiteral("all"));
  days_->addItem(QStringLiteral("الجمعة والسبت"), QStringLiteral("we"));
  days_->addItem(QStringLiteral("أيام العمل"), QStringLiteral("wd"));
  // findData() gives -1 for an unknown value, which max() turns into the first entry, all days.
  days_->setCurrentIndex(std::max(0, days_->findData(r.days)));
  addField(QStringLiteral("الأيام"), days_);

  type_ = new DropBox;
  type_->setObjectName(QStringLiteral("ruleType"));
  // The empty id stands for all room types; rule() leaves roomTypeId unset for it.
  type_->addItem(QStringLiteral("كل الأنواع"), QString());
  for (const auto &[id, name] : types)
    type_->addItem(name, id);
  if (r.roomTypeId) {
    // A room type no longer loaded stays the rule's own, not all of them.
    if (type_->findData(*r.roomTypeId) < 0) type_->addItem(QStringLiteral("نوع محذوف"), *r.roomTypeId);
    type_->setCurrentIndex(type_->findData(*r.roomTypeId));
  }
  addField(QStringLiteral("نوع الغرفة"), type_);

  kind_ = new DropBox;
  kind_->setObjectName(QStringLiteral("ruleKind"));
  kind_->addItem(QStringLiteral("نسبة % (+ زيادة / − خصم)"), QStringLiteral("pct"));
  kind_->addItem(QStringLiteral("سعر ثابت لليلة"), QStringLiteral("fix"));
  // The indexes follow the order of the two addItem() calls above. A kind other than "pct" shows
  // as a fixed price, the same test valueLabel() uses, so list and label agree.
  kind_->setCurrentIndex(r.kind == QLatin1String("pct") ? 0 : 1);
  addField(QStringLiteral("طريقة التعديل"), kind_);

  // A new rule opens with no value, and firstProblem() refuses the form until one is typed.
  value_ = addLine(QStringLiteral("ruleValue"), valueLabel(r.kind), true,
                   original_ ? rates::number(r.value, 1) : QString());
  valueField_ = value_->parentWidget();
  // Connected only after the initial index is set and valueField_ exists, so relabelValue() runs
  // for later changes alone.
  connect(kind_, &QComboBox::currentIndexChanged, this, [this] { relabelValue(); });

  priority_ = addLine(QStringLiteral("rulePriority"), QStringLiteral("الأولوية 1-99"), true,
                      QString::number(original_ ? r.priority : 3));
  active_ = new QCheckBox(QStringLiteral("مفعّلة"));
  active_->setObjectName(QStringLiteral("ruleActive"));
  active_->setChecked(original_ ? r.active : true);
  body()->addWidget(active_);

  if (original_) {
    auto *del = HsStyle::button(QStringLiteral("حذف القاعدة"), HsStyle::Button::DangerOutline);
    del->setObjectName(QStringLiteral("ruleDelete"));
    connect(del, &QPushButton::clicked, this, [this] {
      // The flag is set before accept(), so it is already there when the dialog closes. confirm()
      // is not called, so a rule can be deleted even while its form is incomplete.
      deleteAsked_ = true;
      accept();
    });
    body()->addWidget(del, 0, Qt::AlignLeading);
  }
  setButtons(QStringLiteral("إلغاء"), QStringLiteral("حفظ"));
}

void RuleEditor::relabelValue() {
  // The label is looked up by object name inside the value's field; when it is not found the text
  // stays as it was.
  if (auto *label = valueField_ ? valueField_->findChild<QLabel *>(QStringLiteral("fieldLabel"))
                                : nullptr)
    label->setText(valueLabel(kind_->currentData().toString()));
}

QString RuleEditor::problemOfForm() const {
  return firstProblem().first;
}

void RuleEditor::confirm() {
  const auto [message, field] = firstProblem();
  if (message.isEmpty()) return proceed();
  refuse(message, field);
}

// Gives the first failing check with the widget it concerns, or an empty message when the form may
// be saved. Priority is not checked here because rule() brings it into range.
std::pair<QString, QWidget *> RuleEditor::firstProblem() const {
  if (name_->text().trimmed().isEmpty()) return {QStringLiteral("اكتب اسم القاعدة"), name_};
  const std::optional<double> value = rates::decimal(value_->text());
  if (!value) return {QStringLiteral("أدخل قيمة صحيحة"), value_};
  if (kind_->currentData().toString() == QLatin1String("pct")) {
    // Both ends are allowed: -90 and 500 pass, -90.5 and 501 do not. A fixed price may be 0.
    if (*value < -90 || *value > 500) return {QStringLiteral("النسبة بين -90 و 500"), value_};
  } else if (*value < 0) {
    return {QStringLiteral("السعر لا يكون سالبًا"), value_};
  }
  return {};
}

PriceRule RuleEditor::rule() const {
  PriceRule r;
  // A new rule carries an empty id; an edited one keeps its own.
  r.id = original_ ? original_->id : QString();
  r.name = name_->text();
  r.from = from_->date().value_or(QDate());
  r.to = to_->date().value_or(QDate());
  r.days = days_->currentData().toString();
  const QString type = type_->currentData().toString();
  if (!type.isEmpty()) r.roomTypeId = type;
  r.kind = kind_->currentData().toString();
  // The fallback to 0 matters only when rule() is called on a form that has not passed
  // firstProblem().
  r.value = rates::decimal(value_->text()).value_or(0);
  // Unreadable text such as "3.5" or an empty field gives 3, while 0 becomes 1 and 150 becomes 99.
  r.priority = std::clamp(rates::whole(priority_->text()).value_or(3), 1, 99);
  r.active = active_->isChecked();
  return r;
}
