#include "core/ui/form_dialog.h"

#include "core/ui/card.h"
#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {
const char *kCss = R"(
  QDialog { background: white; }
  QLineEdit, QComboBox { border: 1px solid $line; border-radius: 8px; padding: 6px 10px;
                         min-height: 22px; background: white; color: $ink; }
  QLineEdit:focus, QComboBox:focus { border-color: $blue; }
  QComboBox::drop-down { border: none; }
  QScrollArea, QWidget#dialogBody { background: white; border: none; }
  QLabel#dialogTitle { font-size: 14pt; font-weight: 800; color: $ink; }
  QLabel#fieldLabel { color: $muted; font-size: 9pt; font-weight: 700; }
  QLabel#formNote { color: $muted; font-size: 12px; }
  QLabel#problem { color: $red; font-weight: 700; }
  QCheckBox { color: $ink; spacing: 8px; }
)";
} // namespace

FormDialog::FormDialog(const QString &title, QWidget *parent, int bodyWidth) : QDialog(parent) {
  setLayoutDirection(Qt::RightToLeft);
  setWindowTitle(title);
  setMinimumWidth(400);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(22, 18, 22, 14);
  outer->setSpacing(10);
  auto *head = new QLabel(title, this);
  head->setObjectName(QStringLiteral("dialogTitle"));
  head->setWordWrap(true);
  outer->addWidget(head);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *inner = new QWidget(scroll_);
  inner->setObjectName(QStringLiteral("dialogBody"));
  body_ = new QVBoxLayout(inner);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(10);
  scroll_->setWidget(inner);
  if (bodyWidth > 0) {
    inner->setMinimumWidth(bodyWidth);
    scroll_->setMinimumWidth(bodyWidth + 24); // room for the scroll bar
  }
  outer->addWidget(scroll_, 1);
  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("problem"));
  problem_->setWordWrap(true);
  problem_->hide();
  outer->addWidget(problem_);
  buttons_ = new QVBoxLayout;
  outer->addLayout(buttons_);
  // One sheet over the whole tree, not one per field.
  HsStyle::sheet(this, HsStyle::withPalette(QString::fromUtf8(kCss)));
}

void FormDialog::setButtons(const QString &cancel, const QString &confirm, bool danger) {
  QList<QWidget *> row;
  if (!cancel.isEmpty()) {
    auto *c = HsStyle::button(cancel, HsStyle::Button::Text, this);
    c->setObjectName(QStringLiteral("cancel"));
    connect(c, &QPushButton::clicked, this, &QDialog::reject);
    row << c;
  }
  if (danger) {
    confirm_ = HsStyle::button(confirm, HsStyle::Button::Danger, this);
  } else {
    confirm_ = new QPushButton(confirm, this);
    HsC::primaryBtn().applyTo(confirm_);
  }
  confirm_->setObjectName(QStringLiteral("confirm"));
  confirm_->setDefault(true);
  connect(confirm_, &QPushButton::clicked, this, [this] { this->confirm(); });
  row << confirm_;
  buttons_->addLayout(actionRow(row, RowAlign::End));
}

void FormDialog::confirm() {
  const QString message = check_ ? check_() : QString();
  if (message.isEmpty()) return proceed();
  refuse(message);
}

void FormDialog::setSubmit(Submit submit, Explain explain) {
  submit_ = std::move(submit);
  explain_ = std::move(explain);
}

void FormDialog::proceed() {
  if (!submit_) return accept();
  if (!submitting_) submit();
}

QCoro::Task<void> FormDialog::submit() {
  QPointer<FormDialog> self = this;
  submitting_ = true;
  problem_->hide();
  if (confirm_) confirm_->setEnabled(false);
  // Held here: the action's own state lives as long as it runs.
  const Submit action = submit_;
  std::exception_ptr failed;
  try {
    co_await action();
  } catch (...) {
    failed = std::current_exception();
  }
  if (!self) co_return;
  submitting_ = false;
  if (confirm_) confirm_->setEnabled(true);
  if (failed) {
    refuse(explain_ ? explain_(failed) : QString());
    co_return;
  }
  accept();
}

void FormDialog::reject() {
  // Not while the action runs: its end decides.
  if (!submitting_) QDialog::reject();
}

void FormDialog::refuse(const QString &message) {
  problem_->setText(message);
  problem_->show();
}

QString FormDialog::problem() const {
  return problem_->isHidden() ? QString() : problem_->text();
}

QWidget *FormDialog::addField(const QString &label, QWidget *field) {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(5);
  auto *l = new QLabel(label, w);
  l->setObjectName(QStringLiteral("fieldLabel"));
  l->setWordWrap(true);
  col->addWidget(l);
  col->addWidget(field);
  body_->addWidget(w);
  return w;
}

QLineEdit *FormDialog::addLine(const QString &objectName, const QString &label, bool number,
                               const QString &text) {
  auto *e = new QLineEdit(text);
  e->setObjectName(objectName);
  if (number) {
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    e->setLayoutDirection(Qt::LeftToRight);
  }
  addField(label, e);
  return e;
}

QLabel *FormDialog::addNote(const QString &text) {
  auto *l = new QLabel(text);
  l->setObjectName(QStringLiteral("formNote"));
  l->setWordWrap(true);
  body_->addWidget(l);
  return l;
}

void FormDialog::showEvent(QShowEvent *event) {
  // Tall enough for its content, up to most of the screen; beyond that it scrolls.
  const int want = scroll_->widget()->sizeHint().height() + 4;
  const QScreen *screen = this->screen();
  const int most = screen ? screen->availableGeometry().height() * 3 / 4 : 640;
  scroll_->setMinimumHeight(std::min(want, most - 140));
  QDialog::showEvent(event);
}

QCoro::Task<std::optional<bool>> FormDialog::ask() {
  auto gone = std::make_shared<bool>(false);
  connect(this, &QObject::destroyed, [gone] { *gone = true; });
  auto waiting = Dialogs::await(this);
  const int result = co_await std::move(waiting);
  if (*gone) co_return std::nullopt;
  deleteLater();
  co_return result == QDialog::Accepted;
}
