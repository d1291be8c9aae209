#pragma once

#include <QPointer>
#include <QStackedWidget>

#include <qcoro/qcorotask.h>

// The application's one page stack. Code outside the pages (the sync bar)
// reaches it through instance(); it is null until the frame is built.
class Navigator : public QStackedWidget {
  Q_OBJECT
public:
  explicit Navigator(QWidget *parent = nullptr);
  ~Navigator() override;

  static Navigator *instance();

  void push(QWidget *page);
  // Pushes the page and completes when it has been popped (or destroyed).
  QCoro::Task<void> pushAndWait(QWidget *page);
  // Removes the top page (never the last one) and deletes it.
  void pop();
  // Removes the page from the stack wherever it stands and deletes it.
  void remove(QWidget *page);
  // Puts the page in place of the top page, which is deleted.
  void replace(QWidget *page);
  QWidget *top() const;
  int depth() const { return count(); }

signals:
  void pagePopped(QWidget *page);
};
