#pragma once

#include <QLabel>
#include <QString>

#include <functional>

// The application's own text element: a label that shows its text through the
// process-wide relabel hook (the hotel area puts its property type's words in),
// and shows it again whenever that hook's source changes. Style, alignment,
// wrapping and direction are the label's own.
//
// Texts that must stay exactly as written (login, sync bar and centre, field
// labels and hints, tooltips, selectable texts, printed documents) use a plain
// QLabel or the control's own text instead.
class Text : public QLabel {
  Q_OBJECT
public:
  using Relabel = std::function<QString(const QString &)>;

  explicit Text(QString data = {}, QWidget *parent = nullptr);

  // Installs the hook every Text shows its text through (none: as written).
  // Texts already shown follow at the next relabelAll().
  static void setRelabel(Relabel relabel);
  static Relabel relabel();
  // Shows every Text again; the hook's owner calls it when its words change.
  static void relabelAll();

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
