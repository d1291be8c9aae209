/*
 * Builds the fields of the custody dialogs on top of the form dialog. Each add method names its
 * widget, puts it in the form and returns it, so the caller keeps the pointer to read the input
 * later.
 */
#include "features/treasury/custody/custody_form.h"

#include "core/ui/drop_box.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CustodyForm::CustodyForm(const QString &title, int width, QWidget *parent)
    : FormDialog(title, parent, width) {
  setObjectName(u"custodyForm"_s);
}

DropBox *CustodyForm::addDrop(const QString &name, const QString &label,
                              const custody::Choices &choices, const QString &current) {
  auto *box = new DropBox;
  box->setObjectName(name);
  for (const auto &[key, text] : choices)
    box->addItem(text, key);
  // Must follow the loop above, because the lookup searches the entries already added by their
  // key.
  box->setCurrentIndex(box->findData(current));
  addField(label, box);
  return box;
}

QLineEdit *CustodyForm::addField(const QString &name, const QString &label, const QString &text,
                                 bool ltr, bool num) {
  QLineEdit *edit = addLine(name, label, num, text);
  // Set on the field itself, so it no longer inherits the dialog's direction.
  if (ltr) edit->setLayoutDirection(Qt::LeftToRight);
  return edit;
}

QCheckBox *CustodyForm::addCheck(const QString &name, const QString &label, bool on) {
  auto *box = new QCheckBox(label);
  box->setObjectName(name);
  box->setChecked(on);
  body()->addWidget(box);
  return box;
}

void CustodyForm::addWidget(QWidget *widget) {
  body()->addWidget(widget);
}

QString CustodyForm::keyOf(const DropBox *box) {
  // A negative index means no entry is chosen.
  return box->currentIndex() < 0 ? QString() : box->currentData().toString();
}
