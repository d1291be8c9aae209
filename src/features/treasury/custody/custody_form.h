#pragma once

#include "features/treasury/custody/custody_records.h"

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class DropBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The custody dialogs' frame: a title, a scrolling column of labelled fields,
// and the buttons. Nothing is sent from here: the screen reads the fields once
// the dialog has closed.
class CustodyForm : public QDialog {
  Q_OBJECT
public:
  CustodyForm(const QString &title, int width, QWidget *parent);

  // A grey 12 pt line.
  QLabel *addNote(const QString &text);
  // A labelled drop-down of the choices; the current key is selected only when
  // it is one of them.
  DropBox *addDrop(const QString &name, const QString &label, const custody::Choices &choices,
                   const QString &current);
  // A labelled one-line field; ltr writes left to right, num asks for a number pad.
  QLineEdit *addField(const QString &name, const QString &label, const QString &text,
                      bool ltr = false, bool num = false);
  QCheckBox *addCheck(const QString &name, const QString &label, bool on);
  void addWidget(QWidget *widget);
  // The dismissing button (none when empty) and the confirming one.
  void setButtons(const QString &cancel, const QString &ok);
  // Asked when the confirming button is pressed: a sentence keeps the dialog
  // open and shows it; the empty text lets it close.
  void setCheck(std::function<QString()> check) { check_ = std::move(check); }

  // The key of the chosen entry; empty when nothing is chosen.
  static QString keyOf(const DropBox *box);
  // Shows the dialog and waits for it to close: true when confirmed, nothing
  // when the dialog went with its parent (then nothing of it may be touched).
  // A closed dialog deletes itself once the event loop runs again, so its
  // fields can still be read right after.
  QCoro::Task<std::optional<bool>> ask();

private:
  void confirm();

  QVBoxLayout *fields_;
  QVBoxLayout *buttons_;
  QLabel *error_;
  std::function<QString()> check_;
};
