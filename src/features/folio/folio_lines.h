#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

// One line of a folio list: a title (and an optional grey line under it) at the
// start, a value at the end.
struct FolioLine {
  QString title;
  QString sub;
  QString value;
  QColor color; // title and value; invalid: the page's ink
  bool bold = false;
};

// A list of folio lines painted in one widget, so that a stay with hundreds of
// charges opens as fast as one with three.
class FolioLines : public QWidget {
  Q_OBJECT
public:
  explicit FolioLines(QWidget *parent = nullptr);

  void setLines(QList<FolioLine> lines);
  const QList<FolioLine> &lines() const { return lines_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int heightOf(const FolioLine &line) const;

  QList<FolioLine> lines_;
  int total_ = 0;
};
