#pragma once

#include <QComboBox>

// A drop-down in the style of the kit's text fields (a style sheet that gives
// QComboBox a border and "::drop-down { border: none; }"), with its own chevron
// at the end of the line, since the styled box draws none.
class DropBox : public QComboBox {
  Q_OBJECT
public:
  using QComboBox::QComboBox;

protected:
  void paintEvent(QPaintEvent *event) override;
};
