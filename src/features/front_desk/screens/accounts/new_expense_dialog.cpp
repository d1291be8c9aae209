#include "features/front_desk/screens/accounts/new_expense_dialog.h"

#include "core/ui/card.h"
#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"
#include "features/stays/hs_controller.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/hotel_common/hotel_profile.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

const QStringList &defaultExpenseCategories() {
  static const QStringList categories = {QStringLiteral("كهرباء"), QStringLiteral("رواتب"),
                                         QStringLiteral("صيانة"), QStringLiteral("مشتريات")};
  return categories;
}

bool canExpense(const HsController &controller) {
  return controller.access.isOwner || controller.access.can(QStringLiteral("close"));
}

std::optional<double> readExpenseAmount(const QString &text) {
  static const QRegularExpression number(
      QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
  const QString t = text.trimmed();
  if (!number.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = t.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

namespace {

QLabel *fieldLabel(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  HsStyle::sheet(l,
                 QStringLiteral("color:%1;font-size:9pt;font-weight:700;").arg(HsC::muted.name()));
  return l;
}

const char *kDialogCss = R"(
  QDialog { background: white; }
  QLineEdit, QComboBox { border: 1px solid $line; border-radius: 8px; padding: 7px 9px; background: white; color: $ink; }
  QLineEdit:focus, QComboBox:focus { border-color: $blue; }
  QLabel#amountError { color: $red; }
)";

} // namespace

NewExpenseDialog::NewExpenseDialog(HotelSystemScreen &host, QWidget *parent)
    : QDialog(parent), host_(host) {
  setObjectName(QStringLiteral("newExpenseDialog"));
  setWindowTitle(QStringLiteral("تسجيل مصروف"));
  setLayoutDirection(Qt::RightToLeft);
  setStyleSheet(HsStyle::withPalette(QString::fromUtf8(kDialogCss)));

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 18, 20, 14);
  outer->setSpacing(12);
  auto *title = new QLabel(QStringLiteral("تسجيل مصروف"), this);
  HsStyle::sheet(title,
                 QStringLiteral("font-size:15pt;font-weight:800;color:%1;").arg(HsC::ink.name()));
  outer->addWidget(title);

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *body = new QWidget;
  body->setFixedWidth(380);
  auto *col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);

  col->addWidget(fieldLabel(QStringLiteral("البند"), body));
  category_ = new QComboBox(body);
  category_->setObjectName(QStringLiteral("category"));
  for (const QString &c : defaultExpenseCategories())
    category_->addItem(c, c);
  category_->addItem(QStringLiteral("بند آخر (اكتبه بنفسك)…"), kOther);
  col->addWidget(category_);

  otherRow_ = new QWidget(body);
  auto *otherCol = new QVBoxLayout(otherRow_);
  otherCol->setContentsMargins(0, 6, 0, 0);
  otherCol->setSpacing(6);
  otherCol->addWidget(
      fieldLabel(QStringLiteral("اسم البند (مثال: وقود، نظافة، إنترنت)"), otherRow_));
  otherName_ = new QLineEdit(otherRow_);
  otherName_->setObjectName(QStringLiteral("otherName"));
  otherCol->addWidget(otherName_);
  otherRow_->hide();
  col->addWidget(otherRow_);
  connect(category_, &QComboBox::currentIndexChanged, this,
          [this] { otherRow_->setVisible(category_->currentData().toString() == kOther); });

  col->addSpacing(6);
  col->addWidget(fieldLabel(
      QStringLiteral("المبلغ (") + HotelProfile::currencySymbol() + QLatin1Char(')'), body));
  amount_ = new QLineEdit(body);
  amount_->setObjectName(QStringLiteral("amount"));
  amount_->setLayoutDirection(Qt::LeftToRight);
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  col->addWidget(amount_);
  error_ = new QLabel(body);
  error_->setObjectName(QStringLiteral("amountError"));
  error_->hide();
  col->addWidget(error_);

  col->addSpacing(6);
  col->addWidget(fieldLabel(QStringLiteral("ملاحظة"), body));
  note_ = new QLineEdit(body);
  note_->setObjectName(QStringLiteral("note"));
  col->addWidget(note_);
  col->addStretch(1);
  scroll->setWidget(body);
  scroll->setMinimumWidth(384);
  outer->addWidget(scroll, 1);

  auto *cancel = HsStyle::button(QStringLiteral("إلغاء"), HsStyle::Button::Text, this);
  cancel->setObjectName(QStringLiteral("cancel"));
  auto *ok = HsStyle::button(QStringLiteral("حفظ المصروف"), HsStyle::Button::Primary, this);
  ok->setObjectName(QStringLiteral("save"));
  ok->setDefault(true);
  outer->addLayout(actionRow({cancel, ok}, RowAlign::End));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &NewExpenseDialog::save);
}

QString NewExpenseDialog::error() const {
  return error_->isHidden() ? QString() : error_->text();
}

void NewExpenseDialog::showError(const QString &text) {
  error_->setText(text);
  error_->show();
}

void NewExpenseDialog::save() {
  const auto value = readExpenseAmount(amount_->text());
  const bool other = category_->currentData().toString() == kOther;
  const QString name = otherName_->text().trimmed();
  if (other && name.isEmpty()) return showError(QStringLiteral("اكتب اسم البند"));
  if (!value || *value <= 0) return showError(QStringLiteral("أدخل المبلغ"));
  const QString category = other ? name : category_->currentData().toString();
  // The controller reloads and tells of a failure itself; the toast below
  // shows first.
  host_.controller().addExpense(category, note_->text().trimmed(), *value);
  accept();
  host_.viewState().accView = QStringLiteral("exp");
  host_.setSection(QStringLiteral("acc"));
  host_.toast(kSaved);
}

QCoro::Task<void> openNewExpense(HotelSystemScreen &host) {
  auto *dlg = new NewExpenseDialog(host, &host);
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  co_await Dialogs::await(dlg);
}
