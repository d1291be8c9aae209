#pragma once

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// A form in a dialog: the title, a scrolling column of labelled fields, a
// line for the message of a failed check, and the buttons at the end. A
// failed check keeps the dialog open with what was typed. Its owner reads the
// fields once it was confirmed, or gives it the action the form is for: then
// the dialog runs it when confirmed and closes only when it succeeded; a
// failure keeps it open with what was typed and the reason.
//
// The keys: Enter in a field confirms, unless a required field is still
// empty (then that field is shown and takes the focus); Esc closes an
// untouched form and asks before it discards what was typed.
class FormDialog : public QDialog {
  Q_OBJECT
public:
  // bodyWidth: the least width of the fields' column (0: the dialog's own).
  FormDialog(const QString &title, QWidget *parent, int bodyWidth = 0);

  // The dismissing button ("cancel"; none when its text is empty) and the
  // confirming one ("confirm"), red when what it confirms cannot be undone.
  void setButtons(const QString &cancel, const QString &confirm, bool danger = false);
  QPushButton *confirmButton() const { return confirm_; }
  QPushButton *cancelButton() const { return cancel_; }
  // Asked when the confirming button is pressed: a sentence keeps the dialog
  // open and shows it; the empty text lets it close.
  void setCheck(std::function<QString()> check) { check_ = std::move(check); }
  // What the confirmed form does, run while the dialog stays open (the
  // confirming button disabled meanwhile), and the sentence for its failure.
  using Submit = std::function<QCoro::Task<void>()>;
  using Explain = std::function<QString(std::exception_ptr)>;
  void setSubmit(Submit submit, Explain explain);
  bool submitting() const { return submitting_; }
  // Closes as declined, except while the action runs.
  void reject() override;
  // Shows the message and keeps the dialog open; with a field, the form
  // scrolls to it and gives it the focus.
  void refuse(const QString &message, QWidget *field = nullptr);
  // Hides the message line.
  void clearProblem();
  // The message of the last failed check, or empty.
  QString problem() const;
  // The line under the fields that shows it.
  QLabel *problemLine() const { return problem_; }
  // Scrolls the form so that the field and the message that goes with it
  // (its error line, when it has one) are in sight; the field, when given,
  // takes the focus. A form shows its first field in error this way.
  void showField(QWidget *field, QWidget *message = nullptr);

  // A field that Enter will not pass while it is empty (a drop-down: with
  // nothing chosen); hidden and disabled fields are not asked for.
  void require(QWidget *field);
  // The first required field still empty, or none.
  QWidget *missing() const;
  // Whether anything was typed or chosen since the form was first shown
  // (or since keepAsUntouched()).
  bool touched() const;
  // What the form holds now counts as untouched: a step of it was sent.
  void keepAsUntouched();

  // Shows the dialog and waits for it to close: true when confirmed, nothing
  // when the dialog went with its parent (then nothing of it may be touched).
  // A closed dialog deletes itself once the event loop runs again, so its
  // fields can still be read right after.
  QCoro::Task<std::optional<bool>> ask();

  QVBoxLayout *body() const { return body_; }
  // The field under a grey label, both in one widget (so they hide together).
  QWidget *addField(const QString &label, QWidget *field);
  // A labelled one-line field; a number is written left to right with a number pad.
  QLineEdit *addLine(const QString &objectName, const QString &label, bool number = false,
                     const QString &text = {});
  // A grey explanatory line.
  QLabel *addNote(const QString &text);

protected:
  // Runs when the confirming button is pressed: the check, then proceed or refuse.
  virtual void confirm();
  // The form passed its checks: runs the action when there is one, else closes
  // the dialog as confirmed.
  void proceed();
  void showEvent(QShowEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // The fields' column as tall as its content, up to most of the screen.
  void fit();
  QCoro::Task<void> discardOrStay();
  // The value of every input in the form, by its widget.
  QHash<const QObject *, QString> values() const;

  QVBoxLayout *body_;
  QVBoxLayout *buttons_;
  QScrollArea *scroll_;
  QLabel *problem_;
  QPushButton *confirm_ = nullptr;
  QPushButton *cancel_ = nullptr;
  QCoro::Task<void> submit();

  std::function<QString()> check_;
  Submit submit_;
  Explain explain_;
  bool submitting_ = false;
  QList<QPointer<QWidget>> required_;
  QHash<const QObject *, QString> shown_; // the values as first shown
  bool wasShown_ = false;
  bool asking_ = false;
};
