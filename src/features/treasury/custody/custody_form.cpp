#include "features/treasury/custody/custody_form.h"

#include "core/ui/card.h"
#include "core/ui/dialogs.h"
#include "core/ui/drop_box.h"
#include "core/ui/hs_style.h"
#include "core/ui/view_kit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const char *kCss = R"(
  QDialog { background: white; }
  QLineEdit, QComboBox { border: 1px solid $line; border-radius: 8px; padding: 7px 9px; background: white; color: $ink; }
  QLineEdit:focus, QComboBox:focus { border-color: $blue; }
  QComboBox::drop-down { border: none; }
  QScrollArea, #formBody { background: white; border: none; }
  QLabel#fieldLabel { color: $muted; font-size: 9pt; font-weight: 700; }
  QLabel#formNote { color: $muted; font-size: 12px; }
  QLabel#formError { color: $red; font-weight: 700; }
  QCheckBox { color: $ink; spacing: 8px; }
)";
} // namespace

CustodyForm::CustodyForm(const QString &title, int width, QWidget *parent) : QDialog(parent) {
  setObjectName(u"custodyForm"_s);
  setWindowTitle(title);
  setLayoutDirection(Qt::RightToLeft);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 18, 20, 14);
  outer->setSpacing(12);
  auto *head = new QLabel(title, this);
  head->setObjectName(u"dialogTitle"_s);
  head->setWordWrap(true);
  head->setStyleSheet(u"font-size:15pt;font-weight:800;color:%1;"_s.arg(HsC::ink.name()));
  outer->addWidget(head);

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *body = new QWidget;
  body->setObjectName(u"formBody"_s);
  body->setMinimumWidth(width);
  fields_ = new QVBoxLayout(body);
  fields_->setContentsMargins(0, 0, 0, 0);
  fields_->setSpacing(10);
  scroll->setWidget(body);
  scroll->setMinimumWidth(width + 24); // room for the scroll bar
  outer->addWidget(scroll, 1);

  error_ = new QLabel(this);
  error_->setObjectName(u"formError"_s);
  error_->setWordWrap(true);
  error_->hide();
  outer->addWidget(error_);
  buttons_ = new QVBoxLayout;
  outer->addLayout(buttons_);
  // One sheet over the finished tree, not one per field.
  HsStyle::sheet(this, HsStyle::withPalette(QString::fromUtf8(kCss)));
}

QLabel *CustodyForm::addNote(const QString &text) {
  auto *l = new QLabel(text);
  l->setObjectName(u"formNote"_s);
  l->setWordWrap(true);
  fields_->addWidget(l);
  return l;
}

namespace {
// A field under its label, in one widget so that both hide together.
QWidget *labelled(const QString &label, QWidget *field) {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(5);
  auto *l = new QLabel(label, w);
  l->setObjectName(u"fieldLabel"_s);
  l->setWordWrap(true);
  col->addWidget(l);
  col->addWidget(field);
  return w;
}
} // namespace

DropBox *CustodyForm::addDrop(const QString &name, const QString &label,
                              const custody::Choices &choices, const QString &current) {
  auto *box = new DropBox;
  box->setObjectName(name);
  for (const auto &[key, text] : choices)
    box->addItem(text, key);
  box->setCurrentIndex(box->findData(current));
  fields_->addWidget(labelled(label, box));
  return box;
}

QLineEdit *CustodyForm::addField(const QString &name, const QString &label, const QString &text,
                                 bool ltr, bool num) {
  auto *edit = new QLineEdit(text);
  edit->setObjectName(name);
  if (ltr || num) edit->setLayoutDirection(Qt::LeftToRight);
  if (num) edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  fields_->addWidget(labelled(label, edit));
  return edit;
}

QCheckBox *CustodyForm::addCheck(const QString &name, const QString &label, bool on) {
  auto *box = new QCheckBox(label);
  box->setObjectName(name);
  box->setChecked(on);
  fields_->addWidget(box);
  return box;
}

void CustodyForm::addWidget(QWidget *widget) {
  fields_->addWidget(widget);
}

void CustodyForm::setButtons(const QString &cancel, const QString &ok) {
  QList<QWidget *> row;
  if (!cancel.isEmpty()) {
    auto *c = HsStyle::button(cancel, HsStyle::Button::Text, this);
    c->setObjectName(u"cancel"_s);
    connect(c, &QPushButton::clicked, this, &QDialog::reject);
    row << c;
  }
  auto *o = vk::btn(
      ok, [this] { confirm(); }, {}, this);
  o->setObjectName(u"ok"_s);
  o->setDefault(true);
  row << o;
  buttons_->addLayout(actionRow(row, RowAlign::End));
}

void CustodyForm::confirm() {
  const QString problem = check_ ? check_() : QString();
  if (problem.isEmpty()) return accept();
  error_->setText(problem);
  error_->show();
}

QString CustodyForm::keyOf(const DropBox *box) {
  return box->currentIndex() < 0 ? QString() : box->currentData().toString();
}

QCoro::Task<std::optional<bool>> CustodyForm::ask() {
  auto gone = std::make_shared<bool>(false);
  connect(this, &QObject::destroyed, [gone] { *gone = true; });
  auto waiting = Dialogs::await(this);
  const int result = co_await std::move(waiting);
  if (*gone) co_return std::nullopt;
  deleteLater();
  co_return result == QDialog::Accepted;
}
