/*
 * Builds the treasury page's forms and turns typed text into the values that are sent to the
 * backend, with money held as whole thousandths. The forms follow two patterns. The treasury and
 * bank account editors check their fields in confirm() and store a result_ that request() hands
 * back. The transfer, move and count dialogs have no stored result: request() reads the controls
 * live, and refresh() reruns after an edit that matters to redraw warnings or previews and to
 * switch the confirm button. Since refresh() touches many widgets, the constructors create them
 * all before connecting signals and calling it.
 */
#include "features/treasury/treasury_dialogs.h"

#include "core/ui/card.h"
#include "core/ui/drop_box.h"
#include "core/ui/hs_style.h"
#include "core/ui/view_kit.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Turns blank optional text into "none", so a field holding just spaces is sent as absent and not
// as an empty string; " abc " becomes "abc".
std::optional<QString> trimmedOrNone(const QString &text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

QString withSymbol(const QString &label) {
  return label + u" ("_s + HotelProfile::currencySymbol() + u")"_s;
}

// A full-width box in bold, centred.
QLabel *box(const QString &objectName, QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setObjectName(objectName);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  return l;
}

// The parameters come as ink then fill, but the template takes the background first, so arg()
// receives them in the opposite order. Keep the two in step when changing the sheet.
void paintBox(QLabel *l, const QColor &ink, const QColor &fill) {
  HsStyle::sheet(l, u"QLabel{background:%1;color:%2;border-radius:10px;padding:10px;"
                    u"font-weight:700;font-size:11pt;}"_s.arg(fill.name(), ink.name()));
}

// Starts explicitly hidden, so it stays out of sight when the dialog opens; a refresh() shows it
// once there is something to warn about.
QLabel *warningLabel(QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setObjectName(u"warning"_s);
  l->setWordWrap(true);
  l->setStyleSheet(u"color:%1;font-weight:700;"_s.arg(HsC::red.name()));
  l->hide();
  return l;
}

// The visible text joins name and balance, while the id travels as item data. Selections are read
// back and looked up by that id, so the wording can change freely.
void fillTreasuries(QComboBox *box, const QList<HTre> &list) {
  for (const HTre &t : list)
    box->addItem(t.name + u" — "_s + Money(t.balance).screen(), t.id);
}

} // namespace

// --- The frame ---

TreasuryDialog::TreasuryDialog(const QString &title, const QString &confirm, QWidget *parent)
    : FormDialog(title, parent) {
  setButtons(u"إلغاء"_s, confirm);
}

// --- Create and edit ---

QStringList TreasuryEditDialog::palette() {
  // The order matters: paintPalette() matches entry i here with button i in swatches_, which the
  // constructor fills by walking this same list.
  return {u"#1E4FD8"_s, u"#C8962E"_s, u"#16A34A"_s, u"#7C3AED"_s,
          u"#0EA5E9"_s, u"#F97316"_s, u"#EC4899"_s, u"#14B8A6"_s};
}

TreasuryEditDialog::TreasuryEditDialog(std::optional<HTre> treasury, QWidget *parent)
    : TreasuryDialog(treasury ? u"تعديل "_s + treasury->name : u"＋ خزينة جديدة"_s,
                     treasury ? u"حفظ"_s : u"إنشاء الخزينة"_s, parent),
      treasury_(std::move(treasury)) {
  setObjectName(u"treasuryEditDialog"_s);
  // From here on treasury_ must be used, as the parameter has been moved from. The title and
  // button text could still read it because the base class is initialised before the members.
  const bool custom = treasury_ && treasury_->kind == "custom"_L1;
  // The fallback colour is the fifth palette entry, so a new treasury, or one stored without a
  // colour, opens with that swatch ringed.
  color_ = treasury_ ? treasury_->color.value_or(u"#0EA5E9"_s) : u"#0EA5E9"_s;
  name_ = addLine(u"name"_s, u"اسم الخزينة (مثال: خزينة المطعم، خزينة الصيانة)"_s);
  owner_ = addLine(u"owner"_s, u"المسؤول عنها (نص حر)"_s);
  // The opening balance field exists just for a new treasury. When editing, opening_ stays null,
  // which confirm() uses to skip parsing and leave the opening amount at 0.
  if (treasury_) {
    name_->setText(treasury_->name);
    owner_->setText(treasury_->owner.value_or(QString()));
  } else {
    opening_ = addLine(u"opening"_s, withSymbol(u"الرصيد الافتتاحي"_s), true);
  }
  auto *swatchRow = new QWidget;
  auto *swatches = new QHBoxLayout(swatchRow);
  swatches->setContentsMargins(0, 4, 0, 4);
  for (const QString &c : palette()) {
    auto *s = new QPushButton(swatchRow);
    s->setObjectName(u"swatch"_s + c);
    s->setFixedSize(28, 28);
    s->setCursor(Qt::PointingHandCursor);
    // The colour is captured by value because c refers into a temporary list that is gone once the
    // loop ends, long before a click.
    connect(s, &QPushButton::clicked, this, [this, c] { pickColor(c); });
    swatches->addWidget(s);
    swatches_ << s;
  }
  swatches->addStretch(1);
  body()->addWidget(swatchRow);
  paintPalette();
  // A new treasury or one of kind "custom" gets the assignable box, and an existing custom one
  // also gets the active box. For other kinds both pointers stay null, and confirm() carries over
  // the stored flags.
  if (!treasury_ || custom) {
    assignable_ = new QCheckBox(u"يمكن إسنادها لموظفين (الاستقبال وغيرهم)"_s);
    assignable_->setObjectName(u"assignable"_s);
    assignable_->setChecked(treasury_ && treasury_->receptionOk);
    body()->addWidget(assignable_);
  }
  if (custom) {
    active_ = new QCheckBox(u"الخزينة فعّالة"_s);
    active_->setObjectName(u"active"_s);
    active_->setChecked(treasury_->active);
    body()->addWidget(active_);
  }
  body()->addWidget(vk::note(
      treasury_ ? u"لا تُوقَف خزينة رصيدها غير صفر. الخزائن الأساسية لا تُوقَف."_s
                : u"يُنشأ لها حساب فرعي تلقائيًا في دليل الحسابات. الرصيد الافتتاحي قيد: مدين "
                  u"الخزينة / دائن رأس المال."_s));
  body()->addStretch(1);
  name_->setFocus();
}

void TreasuryEditDialog::pickColor(const QString &color) {
  color_ = color;
  paintPalette();
}

// Restyles all swatches from color_, so the previous ring disappears without being tracked. The
// comparison is exact text: a stored colour outside the palette, or the same one in lower case,
// rings no swatch, yet it is kept and sent unchanged unless the user picks another.
void TreasuryEditDialog::paintPalette() {
  const QStringList colors = palette();
  for (qsizetype i = 0; i < swatches_.size(); ++i) {
    const bool chosen = colors.at(i) == color_;
    swatches_.at(i)->setStyleSheet(
        u"QPushButton{background:%1;border-radius:14px;border:%2;}"_s.arg(
            colors.at(i), chosen ? u"3px solid %1"_s.arg(HsC::ink.name()) : u"2px solid white"_s));
  }
}

// Checks run before result_ is assigned, so a refused attempt leaves the earlier result untouched.
// The values are collected in a local and copied over at the end, just before proceed(); anything
// added here that can refuse belongs above that assignment.
void TreasuryEditDialog::confirm() {
  Result r;
  r.name = name_->text().trimmed();
  if (r.name.isEmpty()) return refuse(u"اسم الخزينة مطلوب"_s);
  r.owner = trimmedOrNone(owner_->text());
  if (opening_) {
    const std::optional<Money> opening = Money::parse(opening_->text());
    if (!opening) return refuse(u"الرصيد الافتتاحي غير صالح"_s);
    r.opening = opening->millis();
  }
  r.color = color_;
  // Controls that are not shown leave their values as they were.
  r.active = active_ ? active_->isChecked() : (treasury_ ? treasury_->active : true);
  r.receptionOk =
      assignable_ ? assignable_->isChecked() : (treasury_ ? treasury_->receptionOk : false);
  result_ = r;
  proceed();
}

// --- Transfers ---

TransferDialog::TransferDialog(const HTreSummary &summary, const QString &selectedId,
                               QWidget *parent)
    : TreasuryDialog(u"⇄ تحويل بين الخزائن"_s, u"تنفيذ التحويل"_s, parent),
      sources_(tre::sources(summary)), dests_(tre::destinations(summary)),
      banks_(tre::bankAccounts(summary)) {
  setObjectName(u"transferDialog"_s);
  // The first source is the default, and selectedId replaces it just when it is among the allowed
  // sources. An id the user may not transfer from is thus ignored, and with no sources the id
  // stays empty.
  sourceId_ = sources_.isEmpty() ? QString() : sources_.first().id;
  for (const HTre &t : sources_)
    if (t.id == selectedId) sourceId_ = t.id;
  // Takes the first destination that differs from the source. With source A and destinations A, B,
  // C this gives B; if A is the sole entry, destId_ stays unset.
  for (const tre::Dest &d : dests_)
    if (d.id != sourceId_) {
      destId_ = d.id;
      break;
    }
  from_ = new DropBox;
  from_->setObjectName(u"from"_s);
  fillTreasuries(from_, sources_);
  from_->setCurrentIndex(from_->findData(sourceId_));
  addField(u"من خزينة"_s, from_);
  to_ = new DropBox;
  to_->setObjectName(u"to"_s);
  addField(u"إلى خزينة"_s, to_);
  auto *methodHolder = new QWidget;
  // A fixed slot for the method buttons. paintMethods() replaces the row inside it on each switch,
  // so the row keeps its place in the form.
  methodSlot_ = new QVBoxLayout(methodHolder);
  methodSlot_->setContentsMargins(0, 0, 0, 0);
  addField(u"طريقة التحويل"_s, methodHolder);
  amount_ = addLine(u"amount"_s, withSymbol(u"المبلغ"_s), true);

  // Holds the bank-specific controls in one widget, so a single setVisible() in paintMethods()
  // shows or hides them together with their labels.
  bankPart_ = new QWidget;
  auto *bankCol = new QVBoxLayout(bankPart_);
  bankCol->setContentsMargins(0, 0, 0, 0);
  bankCol->setSpacing(8);
  const auto fieldIn = [bankCol](const QString &label, QWidget *field) {
    auto *l = new QLabel(label);
    l->setObjectName(u"fieldLabel"_s);
    l->setWordWrap(true);
    bankCol->addWidget(l);
    bankCol->addWidget(field);
  };
  ref_ = new QLineEdit;
  ref_->setObjectName(u"ref"_s);
  fieldIn(u"رقم إيصال التحويل"_s, ref_);
  fee_ = new QLineEdit;
  fee_->setObjectName(u"fee"_s);
  fee_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  fee_->setLayoutDirection(Qt::LeftToRight);
  fieldIn(u"رسوم التحويل ("_s + HotelProfile::currencySymbol() +
              u") — تُخصم من المرسِلة وتُسجَّل مصروفًا"_s,
          fee_);
  // bank_ stays null when no bank account is registered and a note takes its place, so code
  // reading it must check the pointer first, as request() does.
  if (!banks_.isEmpty()) {
    bank_ = new DropBox;
    bank_->setObjectName(u"bank"_s);
    for (const HTre &b : banks_)
      bank_->addItem(b.name, b.id);
    fieldIn(u"المصرف المستخدم"_s, bank_);
  } else {
    bankCol->addWidget(vk::note(u"لم تُسجَّل حسابات مصرفية بعد (تبويب «الحسابات المصرفية»)."_s));
  }
  body()->addWidget(bankPart_);
  note_ = addLine(u"note"_s, u"البيان (مثال: تسليم وردية، توريد للإدارة)"_s);
  line_ = box(u"line"_s, this);
  paintBox(line_, HsC::ink, HsC::soft);
  body()->addWidget(line_);
  preview_ = vk::note({});
  preview_->setObjectName(u"preview"_s);
  body()->addWidget(preview_);
  warning_ = warningLabel(this);
  body()->addWidget(warning_);
  body()->addWidget(vk::note(u"بحسب صلاحيتك قد يبقى التحويل «بانتظار قبول المستلم»."_s));
  body()->addStretch(1);

  // activated fires for a choice made by the user, not for changes made in code, so refilling to_
  // does not call back into these handlers. The destinations must be refilled before refresh(),
  // which reads the resulting pair.
  connect(from_, &QComboBox::activated, this, [this](int i) {
    sourceId_ = from_->itemData(i).toString();
    fillDestinations();
    refresh();
  });
  connect(to_, &QComboBox::activated, this, [this](int i) {
    destId_ = to_->itemData(i).toString();
    refresh();
  });
  connect(amount_, &QLineEdit::textChanged, this, [this] { refresh(); });
  connect(fee_, &QLineEdit::textChanged, this, [this] { refresh(); });
  // First state, in order: paintMethods() builds the buttons and hides the bank part for cash,
  // fillDestinations() fills the second list, and refresh() then judges the whole form.
  paintMethods();
  fillDestinations();
  refresh();
  amount_->setFocus();
}

void TransferDialog::paintMethods() {
  // Deletion is deferred because this can run from a click on a button inside the old row;
  // deleting the row at once would destroy the button while its signal is still being handled.
  if (methods_) methods_->deleteLater();
  methods_ = vk::choiceRow({{u"cash"_s, u"💵 نقدي (يدًا بيد)"_s}, {u"bank"_s, u"🏦 تحويل مصرفي"_s}},
                           method_, [this](const QString &key) { setMethod(key); });
  // Two segments sharing the width.
  if (auto *row = qobject_cast<QHBoxLayout *>(methods_->layout())) {
    // takeAt() hands over ownership of the layout item, hence the delete. This relies on the row
    // ending in an item that is not one of the buttons, which then expand to fill the width.
    delete row->takeAt(row->count() - 1);
    for (QPushButton *b : methods_->findChildren<QPushButton *>())
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  methodSlot_->addWidget(methods_);
  bankPart_->setVisible(method_ == "bank"_L1);
}

void TransferDialog::setMethod(const QString &method) {
  // What was typed in the bank fields stays for a switch back.
  method_ = method;
  paintMethods();
  refresh();
}

// Points into sources_, which is not changed after construction, so the pointer holds for the
// dialog's lifetime. Null means no source is selected, and refresh() then keeps confirming
// disabled.
const HTre *TransferDialog::source() const {
  for (const HTre &t : sources_)
    if (t.id == sourceId_) return &t;
  return nullptr;
}

// Also returns null when the remembered destination equals the current source. fillDestinations()
// relies on this to notice that a change of source has made the old choice invalid.
const tre::Dest *TransferDialog::destination() const {
  if (!destId_) return nullptr;
  for (const tre::Dest &d : dests_)
    if (d.id == *destId_ && d.id != sourceId_) return &d;
  return nullptr;
}

// Keeps the chosen destination while it is still valid and otherwise takes the first other one.
// With A to B selected, switching the source to B makes destination() null, so the loop picks A;
// the list is then rebuilt without B. If nothing is left, index -1 shows no selection.
void TransferDialog::fillDestinations() {
  // The destination follows the source: never the source itself.
  if (!destination()) {
    destId_.reset();
    for (const tre::Dest &d : dests_)
      if (d.id != sourceId_) {
        destId_ = d.id;
        break;
      }
  }
  to_->clear();
  for (const tre::Dest &d : dests_)
    if (d.id != sourceId_) to_->addItem(d.name, d.id);
  to_->setCurrentIndex(destId_ ? to_->findData(*destId_) : -1);
}

// Works from request(), so the summary, preview and warning describe the same values that would be
// sent. Confirming needs a source, a different destination, an amount above 0 and no warning.
// Hidden labels keep their old text, which is why warning() and preview() look at visibility
// before returning it.
void TransferDialog::refresh() {
  const HotelTreasuryService::TransferAsk ask = request();
  const HTre *src = source();
  const tre::Dest *dest = destination();
  line_->setText((src ? src->name : u"—"_s) + u"  ⟵  "_s +
                 (ask.amount > 0 ? Money(ask.amount).screenSymbol() : u"—"_s) + u"  ⟵  "_s +
                 (dest ? dest->name : u"—"_s));
  const bool previewShown = src && dest && ask.amount > 0;
  preview_->setVisible(previewShown);
  if (previewShown) preview_->setText(tre::postingPreview(*src, *dest, ask.amount, ask.fee));
  const std::optional<QString> warn =
      src ? tre::transferWarning(*src, ask.amount, ask.fee) : std::nullopt;
  warning_->setVisible(warn.has_value());
  if (warn) warning_->setText(u"⚠ "_s + *warn);
  confirmButton()->setEnabled(src && dest && ask.amount > 0 && !warn);
}

HotelTreasuryService::TransferAsk TransferDialog::request() const {
  const bool bank = method_ == "bank"_L1;
  HotelTreasuryService::TransferAsk ask;
  ask.from = sourceId_;
  const tre::Dest *dest = destination();
  ask.to = dest ? dest->id : QString();
  // Unreadable text falls back to Money() so that the form can be read while someone is still
  // typing; refresh() enables confirming just for amounts above 0.
  ask.amount = Money::parse(amount_->text()).value_or(Money()).millis();
  ask.note = trimmedOrNone(note_->text());
  ask.method = method_;
  // A cash transfer carries neither a bank, a fee nor a bank receipt.
  ask.bank = bank && bank_ ? std::optional<QString>(bank_->currentData().toString()) : std::nullopt;
  // The hidden bank fields may still hold text from an earlier switch to "bank", so the method
  // decides what is sent, not whether a field is filled.
  ask.fee = bank ? Money::parse(fee_->text()).value_or(Money()).millis() : 0;
  ask.ref = bank ? trimmedOrNone(ref_->text()) : std::nullopt;
  return ask;
}

QString TransferDialog::warning() const {
  // isHidden() reports the label's own state. isVisible() would also be false while the dialog
  // itself is not on screen, and the text would then be lost to a caller.
  return warning_->isHidden() ? QString() : warning_->text();
}

QString TransferDialog::preview() const {
  return preview_->isHidden() ? QString() : preview_->text();
}

QString TransferDialog::line() const {
  return line_->text();
}

// --- Deposits and withdrawals ---

MoveDialog::MoveDialog(const HTreSummary &summary, bool deposit, const QString &selectedId,
                       QWidget *parent)
    : TreasuryDialog(deposit ? u"＋ إيداع نقدي"_s : u"－ سحب / مصروف"_s, u"حفظ"_s, parent),
      deposit_(deposit), eligible_(tre::movable(summary)) {
  setObjectName(u"moveDialog"_s);
  treasury_ = new DropBox;
  treasury_->setObjectName(u"treasury"_s);
  fillTreasuries(treasury_, eligible_);
  // findData() gives -1 when the requested treasury is not among those the user may move money in;
  // the first entry is chosen then.
  const int chosen = treasury_->findData(selectedId);
  treasury_->setCurrentIndex(chosen >= 0 ? chosen : 0);
  addField(u"الخزينة"_s, treasury_);
  amount_ = addLine(u"amount"_s, withSymbol(u"المبلغ"_s), true);
  reason_ = new DropBox;
  reason_->setObjectName(u"reason"_s);
  // These entries carry no item data: the displayed text itself is what request() returns as the
  // reason, so rewording an entry changes the value handed on.
  reason_->addItems(deposit ? tre::depositSources() : tre::withdrawCategories());
  addField(deposit ? u"المصدر"_s : u"التصنيف"_s, reason_);
  note_ = addLine(u"note"_s, u"البيان"_s);
  body()->addWidget(vk::note(deposit ? u"القيد: مدين الخزينة / دائن رأس المال (3010)."_s
                                     : u"يُسجَّل مصروفًا في المصروفات والمحاسبة، ويُخصم من هذه "
                                       u"الخزينة تحديدًا."_s));
  warning_ = warningLabel(this);
  body()->addWidget(warning_);
  body()->addStretch(1);
  // Connected after the selection and the amount field are set up. currentIndexChanged also fires
  // for changes made in code, so an earlier connection would run refresh() before amount_ exists.
  connect(treasury_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
  connect(amount_, &QLineEdit::textChanged, this, [this] { refresh(); });
  refresh();
  amount_->setFocus();
}

MoveDialog::Result MoveDialog::request() const {
  // The values are matched to Result by position: tid, amount, reason, note. Reordering the fields
  // there means reordering them here.
  return {treasury_->currentData().toString(),
          Money::parse(amount_->text()).value_or(Money()).millis(), reason_->currentText(),
          trimmedOrNone(note_->text())};
}

// Finds the selected record by id, because the warning depends on the treasury itself as well as
// on the amount and direction. The button needs a positive amount and no warning.
void MoveDialog::refresh() {
  const Result r = request();
  std::optional<QString> warn;
  for (const HTre &t : eligible_)
    if (t.id == r.tid) warn = tre::moveWarning(t, deposit_, r.amount);
  warning_->setVisible(warn.has_value());
  if (warn) warning_->setText(u"⚠ "_s + *warn);
  confirmButton()->setEnabled(r.amount > 0 && !warn);
}

QString MoveDialog::warning() const {
  return warning_->isHidden() ? QString() : warning_->text();
}

// --- Counts and hand-overs ---

CountDialog::CountDialog(const HTre &treasury, bool handover, QWidget *parent)
    : TreasuryDialog((handover ? u"تسليم "_s : u"جرد "_s) + treasury.name,
                     handover ? u"تسليم"_s : u"تسجيل الجرد"_s, parent),
      treasury_(treasury) {
  setObjectName(handover ? u"handoverDialog"_s : u"countDialog"_s);
  // This balance, like the difference shown below, comes from the copy taken when the dialog
  // opened. It is a preview; the amount booked is worked out by the backend.
  body()->addWidget(vk::note(u"الرصيد في النظام: "_s + Money(treasury.balance).screenIsolated()));
  amount_ = addLine(
      u"amount"_s, withSymbol(handover ? u"المبلغ الذي ستسلّمه فعليًا"_s : u"المبلغ المعدود فعليًا"_s),
      true);
  note_ = addLine(u"note"_s, u"ملاحظة (اختياري)"_s);
  diff_ = box(u"difference"_s, this);
  body()->addWidget(diff_);
  body()->addWidget(vk::note(
      handover ? u"يُحوَّل المبلغ المعدود إلى الصندوق الرئيسي ويصبح الدرج صفرًا، والفرق يُسجَّل في "
                 u"«فروقات الصندوق»."_s
               : u"الفرق يُرحَّل تلقائيًا إلى «فروقات الصندوق» (5090) ويُسجَّل في تقرير الجرد."_s));
  body()->addStretch(1);
  connect(amount_, &QLineEdit::textChanged, this, [this] { refresh(); });
  refresh();
  amount_->setFocus();
}

CountDialog::Result CountDialog::request() const {
  // An empty or unreadable field also falls back to Money() here, so this result is a real count
  // just when refresh() has enabled the confirm button.
  return {Money::parse(amount_->text()).value_or(Money()).millis(), trimmedOrNone(note_->text())};
}

void CountDialog::refresh() {
  // An empty field is no count: it would book the whole balance as a shortage.
  const QString typed = amount_->text().trimmed();
  const std::optional<Money> counted = typed.isEmpty() ? std::nullopt : Money::parse(typed);
  // A typed 0 is a valid count, for an empty drawer, and enables confirming, unlike in the
  // transfer and move dialogs. What matters is whether the text can be read, not whether it is
  // above 0.
  diff_->setVisible(counted.has_value());
  confirmButton()->setEnabled(counted.has_value());
  if (!counted) return;
  // Counted minus book, in thousandths: with a balance of 150000 and "148.5" typed, 148500 -
  // 150000 = -1500, shown as a shortage of 1.5. The sign picks the wording and colours, and the
  // shortage branch negates it so that the amount reads as positive.
  const qint64 diff = counted->millis() - treasury_.balance;
  if (diff == 0) {
    diff_->setText(u"مطابق ✔"_s);
    paintBox(diff_, QColor(0x0D, 0x6B, 0x30), QColor(0xE7, 0xF7, 0xEC));
  } else if (diff < 0) {
    diff_->setText(u"عجز "_s + Money(-diff).screenSymbol());
    paintBox(diff_, HsC::red, QColor(0xFD, 0xEC, 0xEC));
  } else {
    diff_->setText(u"زيادة "_s + Money(diff).screenSymbol());
    paintBox(diff_, QColor(0x8A, 0x4B, 0x00), QColor(0xFF, 0xF4, 0xE0));
  }
}

QString CountDialog::difference() const {
  return diff_->isHidden() ? QString() : diff_->text();
}

// --- Bank accounts ---

BankDialog::BankDialog(std::optional<HTre> account, QWidget *parent)
    : TreasuryDialog(account ? u"تعديل الحساب المصرفي"_s : u"＋ حساب مصرفي جديد"_s,
                     account ? u"حفظ"_s : u"إضافة الحساب"_s, parent),
      account_(std::move(account)) {
  setObjectName(u"bankDialog"_s);
  bank_ = addLine(u"bankName"_s, u"اسم المصرف (مثال: مصرف الجمهورية)"_s);
  branch_ = addLine(u"branch"_s, u"الفرع"_s);
  holder_ = addLine(u"holder"_s, u"اسم صاحب الحساب"_s);
  number_ = addLine(u"accountNo"_s, u"رقم الحساب"_s);
  iban_ = addLine(u"iban"_s, u"IBAN (اختياري)"_s);
  iban_->setLayoutDirection(Qt::LeftToRight);
  // Absent details become empty fields, and confirm() turns fields left empty back into "none". A
  // system account gets no active box, so active_ stays null and its stored flag is kept. The
  // opening balance is offered for a new account alone.
  if (account_) {
    bank_->setText(account_->bankName.value_or(QString()));
    branch_->setText(account_->branch.value_or(QString()));
    holder_->setText(account_->holder.value_or(QString()));
    number_->setText(account_->accountNo.value_or(QString()));
    iban_->setText(account_->iban.value_or(QString()));
    if (!account_->system) {
      active_ = new QCheckBox(u"الحساب فعّال"_s);
      active_->setObjectName(u"active"_s);
      active_->setChecked(account_->active);
      body()->addWidget(active_);
    }
  } else {
    opening_ = addLine(u"opening"_s, withSymbol(u"الرصيد الافتتاحي"_s), true);
  }
  body()->addWidget(vk::note(account_ ? u"الحساب المصرفي الأساسي لا يُوقَف."_s
                                      : u"يُنشأ له حساب فرعي تلقائيًا في دليل الحسابات. الرصيد "
                                        u"الافتتاحي قيد: مدين الحساب / دائن رأس المال."_s));
  body()->addStretch(1);
  bank_->setFocus();
}

// The bank name is the one required text; the other details may be blank. As in the treasury
// editor, result_ is written after the checks have passed.
void BankDialog::confirm() {
  HotelTreasuryService::BankEdit r;
  r.bankName = bank_->text().trimmed();
  if (r.bankName.isEmpty()) return refuse(u"اسم المصرف مطلوب"_s);
  if (opening_) {
    const std::optional<Money> opening = Money::parse(opening_->text());
    if (!opening) return refuse(u"الرصيد الافتتاحي غير صالح"_s);
    r.opening = opening->millis();
  }
  r.branch = trimmedOrNone(branch_->text());
  r.holder = trimmedOrNone(holder_->text());
  r.accountNo = trimmedOrNone(number_->text());
  r.iban = trimmedOrNone(iban_->text());
  // Setting the id is what marks this as an edit. For a new account it stays unset and active
  // keeps its default of true, while for an edit the opening amount stays 0 because opening_ is
  // null.
  if (account_) {
    r.id = account_->id;
    r.active = active_ ? active_->isChecked() : account_->active;
  }
  result_ = r;
  proceed();
}
