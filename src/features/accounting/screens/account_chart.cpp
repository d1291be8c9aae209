#include "features/accounting/screens/account_chart.h"

#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/dialogs.h"
#include "core/ui/drop_box.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "core/ui/view_kit.h"
#include "features/accounting/screens/hotel_accounting_screen.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Column widths of the chart's rows; the name takes what is left.
constexpr int kCodeW = 70, kChipsW = 150, kStateW = 70, kBalanceW = 130, kActionW = 50;

// A chart row that answers a click on its free space.
class AccountRow : public QFrame {
public:
  explicit AccountRow(std::function<void()> onClick) : onClick_(std::move(onClick)) {
    if (onClick_) setCursor(Qt::PointingHandCursor);
  }

protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (onClick_ && event->button() == Qt::LeftButton && rect().contains(event->pos())) onClick_();
    QFrame::mouseReleaseEvent(event);
  }

private:
  std::function<void()> onClick_;
};

QLabel *cell(const QString &text, int width, const QString &style, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  if (width > 0) l->setFixedWidth(width);
  l->setStyleSheet(style);
  return l;
}

QHBoxLayout *rowLayout(QWidget *w) {
  auto *line = new QHBoxLayout(w);
  line->setContentsMargins(10, 6, 10, 6);
  line->setSpacing(10);
  return line;
}

QWidget *columnHeads() {
  auto *w = new QWidget;
  QHBoxLayout *line = rowLayout(w);
  const QString style =
      QStringLiteral("color:%1;font-weight:700;font-size:12px;").arg(HsC::muted.name());
  line->addWidget(cell(QStringLiteral("الرمز"), kCodeW, style, w));
  line->addWidget(cell(QStringLiteral("اسم الحساب"), 0, style, w), 1);
  line->addWidget(cell(QStringLiteral("التصنيف"), kChipsW, style, w));
  line->addWidget(cell(QStringLiteral("الحالة"), kStateW, style, w));
  line->addWidget(cell(QStringLiteral("الرصيد"), kBalanceW, style, w));
  line->addWidget(cell(QStringLiteral("إجراء"), kActionW, style, w));
  return w;
}

QWidget *chips(const HAccount &a, QWidget *parent) {
  auto *w = new QWidget(parent);
  w->setFixedWidth(kChipsW);
  auto *line = new QHBoxLayout(w);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(4);
  if (a.isGroup)
    line->addWidget(new Chip(QStringLiteral("رئيسي"), HsC::muted, w));
  else if (a.isSystem)
    line->addWidget(new Chip(QStringLiteral("نظام"), HsC::blue, w));
  else
    line->addWidget(new Chip(QStringLiteral("مخصص"), HsC::green, w));
  if (a.isContra) line->addWidget(new Chip(QStringLiteral("مقابل"), HsC::amber, w));
  line->addStretch(1);
  return w;
}

QWidget *accountRow(HotelAccountingScreen &screen, const HAccount &a, const AccountType &type,
                    qint64 balance, bool tinted) {
  QPointer<HotelAccountingScreen> s = &screen;
  std::function<void()> open;
  if (!a.isSystem)
    open = [s, a] {
      if (s) auto opening = accountDialog(*s, a);
    };
  auto *w = new AccountRow(open);
  w->setObjectName(QStringLiteral("acc_") + a.code);
  w->setStyleSheet(
      QStringLiteral("QFrame#%1{background:%2;border-radius:8px;}")
          .arg(w->objectName(), tinted ? HsC::bg.name() : QStringLiteral("transparent")));
  QHBoxLayout *line = rowLayout(w);
  line->addWidget(cell(a.code, kCodeW, QStringLiteral("color:%1;").arg(HsC::muted.name()), w));
  auto *name = new Text(a.name, w);
  name->setObjectName(QStringLiteral("accName"));
  name->setElided(true);
  name->setStyleSheet(QStringLiteral("color:%1;font-weight:%2;")
                          .arg(a.isActive ? HsC::ink.name() : HsC::muted.name())
                          .arg(a.isGroup ? 800 : 400));
  line->addWidget(name, 1);
  line->addWidget(chips(a, w));
  QLabel *state = cell(
      a.isActive ? QStringLiteral("نشط") : QStringLiteral("غير نشط"), kStateW,
      QStringLiteral("color:%1;font-weight:600;").arg((a.isActive ? HsC::green : HsC::red).name()),
      w);
  state->setObjectName(QStringLiteral("accState"));
  line->addWidget(state);
  QLabel *money = cell(Money(balance).screen(), kBalanceW,
                       QStringLiteral("color:%1;font-weight:700;").arg(type.color.name()), w);
  money->setObjectName(QStringLiteral("accBalance"));
  money->setLayoutDirection(Qt::LeftToRight);
  money->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
  line->addWidget(money);
  if (a.isSystem) {
    QLabel *none =
        cell(QStringLiteral("—"), kActionW, QStringLiteral("color:%1;").arg(HsC::muted.name()), w);
    none->setObjectName(QStringLiteral("accAction"));
    line->addWidget(none);
  } else {
    const bool active = a.isActive;
    const QString id = a.id;
    auto *toggle = new QPushButton(active ? QStringLiteral("⏸") : QStringLiteral("▶"), w);
    toggle->setObjectName(QStringLiteral("accAction"));
    toggle->setToolTip(active ? QStringLiteral("تعطيل") : QStringLiteral("تفعيل"));
    toggle->setFixedWidth(kActionW);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;color:%1;font-size:15px;}"
                       "QPushButton:disabled{color:#3314213d;}")
            .arg((active ? HsC::red : HsC::green).name()));
    screen.followBusy(toggle);
    QObject::connect(toggle, &QPushButton::clicked, toggle, [s, id, active] {
      if (!s) return;
      auto running = s->run([id, active] { return HotelAccountingService::setActive(id, !active); },
                            active ? QStringLiteral("تم التعطيل") : QStringLiteral("تم التفعيل"));
    });
    line->addWidget(toggle);
  }
  return w;
}

QWidget *typeCard(HotelAccountingScreen &screen, const AccountType &type,
                  const QHash<QString, qint64> &balances) {
  const AcctBundle &books = screen.bundle();
  QList<const HAccount *> shown;
  for (const HAccount &a : books.accounts)
    if (a.type == type.key) shown << &a;

  auto *head = new QWidget;
  head->setObjectName(QStringLiteral("type_") + type.key);
  auto *line = new QHBoxLayout(head);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto *bar = new QFrame(head);
  bar->setFixedSize(4, 20);
  bar->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(type.color.name()));
  line->addWidget(bar);
  QLabel *title = vk::bold(type.label, head);
  title->setObjectName(QStringLiteral("typeTitle"));
  line->addWidget(title);
  QLabel *count = cell(QString::number(shown.size()) + QStringLiteral(" حساب"), 0,
                       QStringLiteral("color:%1;").arg(HsC::muted.name()), head);
  count->setObjectName(QStringLiteral("typeCount"));
  line->addWidget(count);
  line->addStretch(1);
  QLabel *total =
      cell(Money(typeTotal(books, balances, type.key)).screen(), 0,
           QStringLiteral("color:%1;font-weight:800;font-size:15px;").arg(type.color.name()), head);
  total->setObjectName(QStringLiteral("typeTotal"));
  total->setLayoutDirection(Qt::LeftToRight);
  line->addWidget(total);

  QList<QWidget *> content{head, columnHeads()};
  for (qsizetype i = 0; i < shown.size(); ++i)
    content << accountRow(screen, *shown[i], type, balances.value(shown[i]->id), i % 2 == 1);
  Card *card = vk::card(content);
  card->column()->setSpacing(2);
  return card;
}

} // namespace

const QList<AccountType> &accountTypes() {
  static const QList<AccountType> types = {
      {QStringLiteral("asset"), QStringLiteral("أصول"), HsC::blue},
      {QStringLiteral("liab"), QStringLiteral("التزامات"), HsC::amber},
      {QStringLiteral("equity"), QStringLiteral("حقوق ملكية"), QColor::fromRgba(0xFF3D2FA0)},
      {QStringLiteral("rev"), QStringLiteral("إيرادات"), HsC::green},
      {QStringLiteral("exp"), QStringLiteral("مصروفات"), HsC::red},
  };
  return types;
}

QHash<QString, qint64> accountBalances(const AcctBundle &books) {
  QHash<QString, qint64> balances;
  for (const TbRow &r : HotelAccountingService::trialBalance(books))
    balances.insert(r.account.id,
                    r.account.debitNature() ? r.debit - r.credit : r.credit - r.debit);
  return balances;
}

qint64 typeTotal(const AcctBundle &books, const QHash<QString, qint64> &balances,
                 const QString &type) {
  HAccount plain;
  plain.type = type;
  const bool typeDebit = plain.debitNature();
  qint64 total = 0;
  for (const HAccount &a : books.accounts) {
    if (a.type != type || a.isGroup) continue;
    const qint64 own = balances.value(a.id);
    total += a.debitNature() == typeDebit ? own : -own;
  }
  return total;
}

QWidget *chartSection(HotelAccountingScreen &screen) {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  QPointer<HotelAccountingScreen> s = &screen;
  QPushButton *add = vk::btn(QStringLiteral("＋ حساب جديد"), [s] {
    if (s) auto opening = accountDialog(*s, std::nullopt);
  });
  add->setObjectName(QStringLiteral("newAccount"));
  col->addWidget(add, 0, Qt::AlignLeading);
  const QHash<QString, qint64> balances = accountBalances(screen.bundle());
  for (const AccountType &t : accountTypes())
    col->addWidget(typeCard(screen, t, balances));
  return w;
}

// --- The account dialog ---

AccountDialog::AccountDialog(const QList<HAccount> &chart, std::optional<HAccount> edit,
                             QWidget *parent)
    : QDialog(parent), edit_(std::move(edit)) {
  setObjectName(QStringLiteral("accountDialog"));
  setLayoutDirection(Qt::RightToLeft);
  setWindowTitle(edit_ ? QStringLiteral("تعديل اسم الحساب") : QStringLiteral("حساب جديد"));
  setMinimumWidth(440);
  for (const HAccount &a : chart)
    if (a.isGroup && a.isActive) parents_ << a;

  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(22, 20, 22, 16);
  col->setSpacing(10);
  auto *title = new QLabel(windowTitle(), this);
  title->setObjectName(QStringLiteral("dialogTitle"));
  title->setStyleSheet(
      QStringLiteral("font-size:17px;font-weight:800;color:%1;").arg(HsC::ink.name()));
  col->addWidget(title);
  auto *hint = new QLabel(
      QStringLiteral("• الرمز رقم فريد داخل فندقك (مثل 5105).\n• الحساب الأب اختياري: إن اخترت "
                     "حساباً رئيسياً يرث الحساب الجديد نوعه منه تلقائياً، وإن لم تختر أباً فحدّد "
                     "النوع بنفسك.\n• لا يمكن تغيير الرمز أو النوع لاحقاً."),
      this);
  hint->setWordWrap(true);
  hint->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:8px;padding:8px 10px;")
                          .arg(HsC::soft.name(), HsC::navy.name()));
  col->addWidget(hint);

  const auto label = [this, col](const QString &text) {
    auto *l = new QLabel(text, this);
    l->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(HsC::muted.name()));
    col->addWidget(l);
    return l;
  };
  label(QStringLiteral("رمز الحساب"));
  code_ = new QLineEdit(edit_ ? edit_->code : QString(), this);
  code_->setObjectName(QStringLiteral("accCode"));
  code_->setEnabled(!edit_);
  col->addWidget(code_);
  label(QStringLiteral("اسم الحساب"));
  name_ = new QLineEdit(edit_ ? edit_->name : QString(), this);
  name_->setObjectName(QStringLiteral("accName"));
  col->addWidget(name_);

  if (!edit_) {
    label(QStringLiteral("الحساب الأب (اختياري)"));
    parent_ = new DropBox(this);
    parent_->setObjectName(QStringLiteral("accParent"));
    parent_->addItem(QStringLiteral("بدون أب"), QString());
    for (const HAccount &a : parents_)
      parent_->addItem(a.code + QLatin1Char(' ') + a.name, a.id);
    col->addWidget(parent_);
    typeLabel_ = label(QStringLiteral("نوع الحساب"));
    type_ = new DropBox(this);
    type_->setObjectName(QStringLiteral("accType"));
    for (const AccountType &t : accountTypes())
      type_->addItem(t.label, t.key);
    type_->setCurrentIndex(type_->findData(QStringLiteral("exp")));
    col->addWidget(type_);
    group_ =
        new QCheckBox(QStringLiteral("حساب رئيسي (يجمع حسابات فرعية ولا تُرحَّل عليه حركات)"), this);
    group_->setObjectName(QStringLiteral("accGroup"));
    col->addWidget(group_);
    contra_ = new QCheckBox(QStringLiteral("حساب مقابل (طبيعته مدينة، مثل الخصومات)"), this);
    contra_->setObjectName(QStringLiteral("accContra"));
    col->addWidget(contra_);
    connect(parent_, &QComboBox::currentIndexChanged, this, &AccountDialog::follow);
    connect(type_, &QComboBox::currentIndexChanged, this, &AccountDialog::follow);
    follow();
  }

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton *cancel = HsStyle::button(QStringLiteral("إلغاء"), HsStyle::Button::Text, this);
  cancel->setObjectName(QStringLiteral("cancel"));
  QPushButton *ok = HsStyle::button(QStringLiteral("حفظ"), HsStyle::Button::Primary, this);
  ok->setObjectName(QStringLiteral("save"));
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  col->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &AccountDialog::save);
  setStyleSheet(QStringLiteral("AccountDialog{background:white;}"));
}

void AccountDialog::follow() {
  const bool noParent = parent_->currentData().toString().isEmpty();
  type_->setVisible(noParent);
  typeLabel_->setVisible(noParent);
  contra_->setVisible(noParent && type_->currentData().toString() == QLatin1String("rev"));
}

void AccountDialog::save() {
  if (code_->text().trimmed().isEmpty() || name_->text().trimmed().isEmpty()) {
    hs::toast(this, QStringLiteral("أدخل الرمز والاسم"));
    return;
  }
  accept();
}

HotelAccountingService::AccountEdit AccountDialog::values() const {
  HotelAccountingService::AccountEdit v;
  v.code = code_->text().trimmed();
  v.name = name_->text().trimmed();
  if (edit_) {
    v.id = edit_->id;
    v.isContra = edit_->isContra;
    v.isGroup = edit_->isGroup;
    v.parentId = edit_->parentId;
    v.type = edit_->type;
    return v;
  }
  const QString parentId = parent_->currentData().toString();
  v.type = type_->currentData().toString();
  if (!parentId.isEmpty()) {
    v.parentId = parentId;
    for (const HAccount &a : parents_)
      if (a.id == parentId) v.type = a.type;
  }
  v.isGroup = group_->isChecked();
  // A hidden box's leftover tick is not what the user sees, so it is not saved.
  v.isContra = parentId.isEmpty() && v.type == QLatin1String("rev") && contra_->isChecked();
  return v;
}

QCoro::Task<void> accountDialog(HotelAccountingScreen &screen, std::optional<HAccount> edit) {
  QPointer<HotelAccountingScreen> s = &screen;
  QPointer<AccountDialog> dialog = new AccountDialog(screen.bundle().accounts, edit, &screen);
  const int result = co_await Dialogs::await(dialog);
  if (!dialog) co_return;
  const HotelAccountingService::AccountEdit values = dialog->values();
  dialog->deleteLater();
  if (!s || result != QDialog::Accepted) co_return;
  const QString pid = s->pid();
  const std::function<QCoro::Task<void>()> save = [pid, values] {
    return HotelAccountingService::saveAccount(pid, values);
  };
  const QString message = QStringLiteral("تم الحفظ");
  co_await s->run(save, message);
}
