#pragma once

#include <QList>
#include <QWidget>

// Stands in for the accounting books shown in the accounts view: records what
// the view asks of it.
class FakeBooksPage : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  QList<int> sections;
  int newAccountAsks = 0;

public slots:
  void setSection(int section) { sections << section; }
  void openNewAccount() { ++newAccountAsks; }
};
