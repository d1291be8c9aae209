#pragma once

#include <QFrame>
#include <QList>
#include <QMargins>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class Text;

// A white rounded card with a thin border; its content is one column (spacing
// -1: the style's).
class Card : public QFrame {
  Q_OBJECT
public:
  explicit Card(QWidget *parent = nullptr, int radius = 14,
                QMargins margins = QMargins(18, 16, 18, 16), int spacing = 10);

  QVBoxLayout *column() const { return column_; }
  // Puts the heading at the top: the title in the hotel's words (#cardTitle),
  // an optional widget beside it, and an optional subtitle under it (#cardSub).
  // The page's style sheet gives those their looks.
  Text *addHeading(const QString &title, QWidget *side = nullptr, const QString &subtitle = {});

private:
  QVBoxLayout *column_;
};

// The looks of a note: a muted line, or a message in a warning or error box.
enum class NoteTone { Muted, Warn, Error };

// A wrapped line of text shown as written.
QLabel *note(const QString &text, NoteTone tone = NoteTone::Muted, QWidget *parent = nullptr);

// Where the buttons of an action row sit; the rest of the line stays empty.
enum class RowAlign { Start, End };

// Buttons (or other widgets) side by side.
QHBoxLayout *actionRow(const QList<QWidget *> &items, RowAlign align = RowAlign::Start);
