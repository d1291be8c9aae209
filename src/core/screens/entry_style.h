#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QDialog;
class QPushButton;
class QWidget;

// The house colours and button looks of the entry screens (login, sync bar,
// sync centre), which sit below the features layer's shared styles.
namespace EntryStyle {
inline const QColor blue = QColor(0x1E, 0x4F, 0xD8);
inline const QColor navy = QColor(0x0B, 0x1F, 0x5C);
inline const QColor ink = QColor(0x14, 0x21, 0x3D);
inline const QColor muted = QColor(0x6B, 0x77, 0x94);
inline const QColor line = QColor(0xDD, 0xE4, 0xF5);
inline const QColor bg = QColor(0xF5, 0xF7, 0xFC);
inline const QColor soft = QColor(0xEA, 0xF0, 0xFF);
inline const QColor green = QColor(0x16, 0xA3, 0x4A);
inline const QColor amber = QColor(0xD9, 0x77, 0x06);
inline const QColor red = QColor(0xDC, 0x26, 0x26);

// The current interface text scale (1 before the frame exists).
double textScale();
// The style sheet with every "font-size:Npt" multiplied by the text scale;
// sizes written in style sheets do not follow the frame's font by themselves.
QString scaled(const QString &styleSheet);
// Sets the widget's style sheet, scaled.
void sheet(QWidget *widget, const QString &styleSheet);
// Runs fn whenever the frame's text scale changes, while owner lives.
void onTextScale(QObject *owner, std::function<void()> fn);

enum class Button { Primary, Ghost, DangerOutline, Danger, Text };
// Styles the button and gives it back.
QPushButton *style(QPushButton *button, Button kind);
QPushButton *button(const QString &text, Button kind, QWidget *parent = nullptr);
} // namespace EntryStyle

// Tells once that a dialog ended, whether it finished or was destroyed.
class DialogEnd : public QObject {
  Q_OBJECT
public:
  void finish() {
    if (fired_) return;
    fired_ = true;
    emit done();
  }
signals:
  void done();

private:
  bool fired_ = false;
};

// Dialogs of the entry screens, opened without a nested event loop and awaited.
namespace EntryDialogs {
// Title, text, "إلغاء" and the confirming button; true when confirmed.
QCoro::Task<bool> confirm(QWidget *parent, QString title, QString text, QString okText,
                          bool danger);
// Awaits the dialog's end; gives its result code (0 when it was destroyed).
QCoro::Task<int> await(QDialog *dialog);
} // namespace EntryDialogs
