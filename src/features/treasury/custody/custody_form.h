#pragma once

#include "features/treasury/custody/custody_records.h"

#include "core/ui/form_dialog.h"

#include <QString>

class DropBox;
class QCheckBox;
class QLineEdit;

// The custody dialogs' frame: the kit's form dialog, with the custody
// drop-downs and check boxes.
class CustodyForm : public FormDialog {
  Q_OBJECT
public:
  CustodyForm(const QString &title, int width, QWidget *parent);

  // A labelled drop-down of the choices; the current key is selected only when
  // it is one of them.
  DropBox *addDrop(const QString &name, const QString &label, const custody::Choices &choices,
                   const QString &current);
  // A labelled one-line field; ltr writes left to right, num asks for a number pad.
  QLineEdit *addField(const QString &name, const QString &label, const QString &text,
                      bool ltr = false, bool num = false);
  using FormDialog::addField;
  QCheckBox *addCheck(const QString &name, const QString &label, bool on);
  void addWidget(QWidget *widget);

  // The key of the chosen entry; empty when nothing is chosen.
  static QString keyOf(const DropBox *box);
};
