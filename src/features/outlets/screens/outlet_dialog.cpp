/*
 * Builds the form for a service outlet and turns its state into the record that saving sends. The
 * constructor lays out the fields once. The kind, icon and colour choices are kept as plain
 * strings whose setters store the value and call refresh(), which redraws the choices and decides
 * whether the cash box list shows. edit() reads the fields and those strings at the moment it is
 * called. An existing outlet gets no kind chips and no automatic cash box switch, so kindRow_,
 * auto_ and autoNote_ stay null and are tested before use.
 */
#include "features/outlets/screens/outlet_dialog.h"

#include "core/ui/drop_box.h"
#include "core/ui/flow_layout.h"
#include "core/ui/hs_style.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"
#include "features/outlets/outlet_rules.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// An outlet may hold an icon or colour that is not in these lists. No choice is then marked, but
// the value stays in icon_ or color_ and edit() sends it back unchanged until another is picked.
const QStringList kIcons = {u"🍽️"_s, u"☕"_s, u"💈"_s, u"🧖"_s, u"🏊"_s, u"🍔"_s,
                            u"🥪"_s, u"🛍️"_s, u"🧺"_s, u"🎱"_s, u"🏷️"_s};
const QStringList kColors = {u"#D97706"_s, u"#7C4A2D"_s, u"#0E7490"_s, u"#7C3AED"_s,
                             u"#16A34A"_s, u"#1E4FD8"_s, u"#EC4899"_s, u"#475569"_s};

// Empties a row before refresh() fills it again. takeAt(0) hands over the layout item, which is
// deleted here, but the widget is still a child of the row and needs its own removal.
// deleteLater() matters because refresh() often runs inside the click of one of these very
// buttons, which must outlive its own signal.
void clearFlow(QWidget *row) {
  while (QLayoutItem *item = row->layout()->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
}

QWidget *flowRow() {
  auto *row = new QWidget;
  new FlowLayout(row, 6, 6);
  return row;
}

QCheckBox *switchBox(const QString &text) {
  auto *box = new QCheckBox(text);
  HsStyle::sheet(box, u"QCheckBox{font-weight:700;color:#14213D;spacing:8px;}"
                      "QCheckBox::indicator{width:34px;height:18px;border-radius:9px;"
                      "background:#CBD5E1;}"
                      "QCheckBox::indicator:checked{background:#16A34A;}"_s);
  return box;
}

} // namespace

// The base class is initialised first, so the title can still test the parameter. After the moves
// only outlet_ and taken_ may be read, which is why the body uses the members.
OutletDialog::OutletDialog(std::optional<HOutlet> outlet, QSet<QString> taken,
                           QList<CashBox> boxes, QWidget *parent)
    : FormDialog(outlet ? u"تعديل النقطة"_s : u"نقطة خدمة جديدة"_s, parent, 420),
      outlet_(std::move(outlet)), taken_(std::move(taken)) {
  setObjectName(u"outletDialog"_s);
  kind_ = outlet_ ? outlet_->kind : u"items"_s;
  icon_ = outlet_ ? outlet_->icon : u"🍽️"_s;
  // An outlet stored without a colour starts on the same default as a new one, and saving then
  // sends that default.
  color_ = outlet_ && outlet_->color ? *outlet_->color : u"#D97706"_s;
  codeByHand_ = bool(outlet_);

  name_ = addLine(u"name"_s, u"اسم النقطة (مطعم، كافيه، حلاق…)"_s, false,
                  outlet_ ? outlet_->name : QString());
  code_ = addLine(u"code"_s, u"رمز الإيصال بالإنجليزية (مثل REST)"_s, false,
                  outlet_ ? outlet_->code : QString());
  code_->setLayoutDirection(Qt::LeftToRight);
  if (!outlet_) addNote(u"يُقترح تلقائيًا من الاسم ويمكنك تعديله"_s);
  connect(name_, &QLineEdit::textChanged, this, &OutletDialog::nameChanged);
  // textEdited fires for the user's typing only, not for setText(), so the codes suggested by
  // nameChanged() do not count as typed by hand and the upper-casing below does not call itself.
  // setText() moves the cursor to the end, hence the saved position: typing "b" between A and C
  // keeps the cursor after the B.
  connect(code_, &QLineEdit::textEdited, this, [this](const QString &typed) {
    codeByHand_ = true;
    const int at = code_->cursorPosition();
    code_->setText(typed.toUpper());
    code_->setCursorPosition(at);
  });

  if (!outlet_) {
    kindRow_ = flowRow();
    addField(u"النوع"_s, kindRow_);
  } else {
    addNote(u"النوع: "_s + (kind_ == u"items"_s ? u"أصناف"_s : u"مواعيد"_s) +
            u" (لا يتغير بعد الإنشاء)"_s);
  }
  iconRow_ = flowRow();
  addField(u"الأيقونة"_s, iconRow_);
  colorRow_ = flowRow();
  addField(u"اللون"_s, colorRow_);

  if (!outlet_) {
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto_ = switchBox(u"إنشاء خزينة باسم النقطة تلقائيًا"_s);
    auto_->setObjectName(u"autoTreasury"_s);
    auto_->setChecked(true);
    autoNote_ = new Text;
    autoNote_->setObjectName(u"autoNote"_s);
    HsStyle::sheet(autoNote_, u"color:#6B7794;font-size:9pt;"_s);
    v->addWidget(auto_);
    v->addWidget(autoNote_);
    body()->addWidget(box);
    // Connected after setChecked(true), so that first change does not run refresh() while
    // boxesField_ is still unset.
    connect(auto_, &QCheckBox::toggled, this, &OutletDialog::refresh);
  }

  boxes_ = new DropBox;
  boxes_->setObjectName(u"cashBoxes"_s);
  boxes_->addItem(u"صندوق الاستقبال الرئيسي"_s, QString());
  for (const CashBox &b : boxes)
    boxes_->addItem(b.name, b.id);
  // A cash box that is no longer active stays the outlet's until another is chosen.
  if (outlet_ && outlet_->treasuryId && boxes_->findData(*outlet_->treasuryId) < 0)
    boxes_->addItem(outlet_->treasury.value_or(*outlet_->treasuryId) + u" (غير فعّالة)"_s,
                    *outlet_->treasuryId);
  // Index 0 is the main reception box, whose data is an empty string. It stays selected when the
  // outlet has no cash box of its own, and max() falls back to it if the id is not found.
  if (outlet_ && outlet_->treasuryId)
    boxes_->setCurrentIndex(std::max(0, boxes_->findData(*outlet_->treasuryId)));
  boxesField_ = addField(u"خزينة النقطة (النقد)"_s, boxes_);

  footer_ = new QPlainTextEdit(outlet_ ? outlet_->footer.value_or(QString()) : QString());
  footer_->setObjectName(u"footer"_s);
  footer_->setFixedHeight(footer_->fontMetrics().lineSpacing() * 2 + 18);
  addField(u"سطر أسفل الإيصال (اختياري)"_s, footer_);

  active_ = switchBox(u"النقطة فعّالة"_s);
  active_->setObjectName(u"active"_s);
  active_->setChecked(outlet_ ? outlet_->active : true);
  body()->addWidget(active_);
  addNote(u"كل نقاط الخدمة تتبع الفندق، ولا يوجد مخزون. يُنشأ حساب إيراد مستقل لكل نقطة تلقائيًا."_s);

  setButtons(u"إلغاء"_s, u"حفظ"_s);
  setCheck([this] {
    return name_->text().trimmed().isEmpty() || code_->text().trimmed().isEmpty()
               ? u"الاسم والرمز مطلوبان"_s
               : QString();
  });
  // The first fill has to wait until here, since refresh() uses the icon and colour rows, the name
  // field and boxesField_.
  refresh();
}

// The suggested code follows the name only for a new outlet and only until the code is edited. The
// refresh keeps the cash box name quoted in the note in step with the name being typed.
void OutletDialog::nameChanged(const QString &name) {
  if (!outlet_ && !codeByHand_) code_->setText(outlet::autoCode(name, taken_));
  if (autoNote_) refresh();
}

void OutletDialog::setKind(const QString &kind) {
  kind_ = kind;
  refresh();
}

void OutletDialog::setIcon(const QString &icon) {
  icon_ = icon;
  refresh();
}

void OutletDialog::setColor(const QString &color) {
  color_ = color;
  refresh();
}

void OutletDialog::refresh() {
  if (kindRow_) {
    clearFlow(kindRow_);
    for (const auto &[kind, label] : QList<std::pair<QString, QString>>{
             {u"items"_s, u"أصناف (مطعم/كافيه)"_s}, {u"appt"_s, u"مواعيد (حلاق/جلسات)"_s}}) {
      QPushButton *chip = oChip(label, kind_ == kind, [this, kind] { setKind(kind); });
      chip->setProperty("kind", kind);
      kindRow_->layout()->addWidget(chip);
    }
  }
  clearFlow(iconRow_);
  for (const QString &icon : kIcons)
    iconRow_->layout()->addWidget(oChip(icon, icon_ == icon, [this, icon] { setIcon(icon); }));
  clearFlow(colorRow_);
  for (const QString &color : kColors) {
    auto *swatch = new QPushButton;
    swatch->setFixedSize(30, 30);
    swatch->setCursor(Qt::PointingHandCursor);
    swatch->setProperty("color", color);
    swatch->setStyleSheet(u"QPushButton{background:%1;border-radius:15px;border:%2;}"_s.arg(
        color, color_ == color ? u"3px solid #14213D"_s : u"none"_s));
    connect(swatch, &QPushButton::clicked, this, [this, color] { setColor(color); });
    colorRow_->layout()->addWidget(swatch);
  }
  if (auto_) {
    const QString name = name_->text().trimmed();
    autoNote_->setData(auto_->isChecked()
                           ? u"ستُنشأ «صندوق "_s + (name.isEmpty() ? u"اسم النقطة"_s : name) +
                                 u"» وتُربط بالنقطة"_s
                           : u"اختر خزينة موجودة من القائمة"_s);
  }
  // The list is hidden only while a new outlet is to get its own cash box. An existing outlet has
  // no switch, so its list stays visible.
  boxesField_->setVisible(!auto_ || !auto_->isChecked());
}

HotelOutletService::OutletEdit OutletDialog::edit() const {
  HotelOutletService::OutletEdit e;
  if (outlet_) e.id = outlet_->id;
  e.name = name_->text().trimmed();
  e.code = code_->text().trimmed().toUpper();
  e.kind = kind_;
  e.icon = icon_;
  e.color = color_;
  const bool autoBox = auto_ && auto_->isChecked();
  // A choice left in the hidden list must not be sent, so the switch overrides it. With the switch
  // on, treasuryId stays unset and autoTreasury is true. With it off and the main reception box
  // chosen, treasuryId is also unset but autoTreasury is false, and that flag alone tells the two
  // cases apart.
  const QString chosen = autoBox ? QString() : boxes_->currentData().toString();
  if (!chosen.isEmpty()) e.treasuryId = chosen;
  const QString footer = footer_->toPlainText().trimmed();
  if (!footer.isEmpty()) e.footer = footer;
  e.active = active_->isChecked();
  e.autoTreasury = !outlet_ && autoBox && !e.treasuryId;
  return e;
}
