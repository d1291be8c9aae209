#pragma once

#include <QLabel>
#include <QString>

// The application's own text element: a label that shows its text in the words
// of the present hotel's property type, and shows it again whenever the hotel
// profile changes. Style, alignment, wrapping and direction are the label's own.
//
// Texts that must stay exactly as written (login, sync bar and centre, field
// labels and hints, tooltips, selectable texts, printed documents) use a plain
// QLabel or the control's own text instead.
class Text : public QLabel {
  Q_OBJECT
public:
  explicit Text(QString data = {}, QWidget *parent = nullptr);

  // The text as written, before relabelling.
  const QString &data() const { return data_; }
  void setData(const QString &data);

  // One line that ends with an ellipsis when the text is wider than the label.
  void setElided(bool elided);
  bool elided() const { return elided_; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void rebuild();

  QString data_;
  bool elided_ = false;
};
