#pragma once

#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The pieces both booking dialogs are built of, inside the kit's FormDialog.
namespace resf {

// A labelled one-line field and the red line under it for its error.
struct Field {
  QWidget *box = nullptr;
  QLineEdit *edit = nullptr;
  QLabel *label = nullptr;
  QLabel *error = nullptr;
};
Field field(const QString &label, const QString &name, const QString &hint = {},
            QWidget *parent = nullptr);
void setError(const Field &f, const QString &error);

// Two fields sharing a line in equal widths, tops aligned.
QWidget *sideBySide(QWidget *a, QWidget *b);

// A labelled drop-down (the kit's DropBox, drawn as the form's fields are).
QWidget *combo(const QString &label, QComboBox *box, QWidget *parent = nullptr);
QComboBox *newCombo(const QString &name, QWidget *parent = nullptr);
// A drop-down of records (label, id) after a first item that picks none;
// onPick gets the chosen id, or none for the first item.
QComboBox *pickCombo(const QString &name, const QString &none,
                     const QList<std::pair<QString, QString>> &items,
                     std::function<void(std::optional<QString>)> onPick);

// A choice chip; checked when chosen.
QPushButton *chip(const QString &label, bool on, std::function<void()> tap,
                  QWidget *parent = nullptr);
void setChip(QPushButton *chip, bool on);

QLabel *text(const QString &s, int px, const QString &color, bool bold = false,
             QWidget *parent = nullptr);

// The text marked right to left, so that a drop-down shows "خصم 10%" with
// the percent after the number.
inline QString rtl(const QString &text) {
  return text + QChar(0x200F);
}

} // namespace resf
