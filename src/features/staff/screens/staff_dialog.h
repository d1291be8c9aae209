#pragma once

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The staff page's dialogs: right to left, a fixed width, a title, and a body
// drawn again from the dialog's values after every choice (typing in a field
// does not redraw it, so the field keeps its focus).
class StaffDialog : public QDialog {
  Q_OBJECT
public:
  StaffDialog(QWidget *parent, const QString &title, int width);

  using Build = std::function<void(QVBoxLayout *body)>;
  void setBuild(Build build);
  // Draws the body again (later, when called from inside the body's own handlers).
  void rebuild();
  void rebuildNow();

  // Shows it and waits: the result code (Accepted, Rejected), Rejected when
  // the dialog went with its parent.
  QCoro::Task<int> ask();

  // Pieces of a body.
  static QLabel *title(const QString &text);
  static QLabel *grey(const QString &text);
  static QLabel *red(const QString &text, const QString &name = {});
  // A labelled line field written left to right.
  static QLineEdit *line(QVBoxLayout *body, const QString &label, const QString &value,
                         const QString &name);
  // "cancel" closes as rejected; the main button runs `main`.
  static void buttons(QVBoxLayout *body, QDialog *dialog, const QString &cancel,
                      const QString &main, std::function<void()> onMain, QWidget *extra = nullptr);

private:
  QVBoxLayout *outer_;
  QScrollArea *scroll_;
  QPointer<QWidget> inner_;
  Build build_;
  bool pending_ = false;
};
