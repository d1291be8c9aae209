#pragma once

#include <QLayout>
#include <QList>

// Items side by side, wrapping onto the next line when the width runs out;
// right to left, the first item stands at the right.
class FlowLayout : public QLayout {
public:
  explicit FlowLayout(QWidget *parent = nullptr, int hGap = 6, int vGap = 6);
  ~FlowLayout() override;

  void addItem(QLayoutItem *item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem *itemAt(int index) const override { return items_.value(index); }
  QLayoutItem *takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), true); }
  QSize minimumSize() const override;
  QSize sizeHint() const override { return minimumSize(); }
  void setGeometry(const QRect &rect) override;

private:
  int place(const QRect &rect, bool measureOnly) const;

  QList<QLayoutItem *> items_;
  int hGap_;
  int vGap_;
};
