/*
 * Runs a stack of pages in which the last one added is on show. pop() and replace() both go
 * through remove(), the one place where a page leaves and is scheduled for deletion. pushAndWait()
 * watches the stack until its own page has gone.
 */
#include "core/navigator.h"

#include "platform/system/signal_wait.h"

namespace {
QPointer<Navigator> g_navigator;
}

Navigator::Navigator(QWidget *parent) : QStackedWidget(parent) {
  g_navigator = this;
}

Navigator::~Navigator() {
  if (g_navigator == this) g_navigator = nullptr;
}

Navigator *Navigator::instance() {
  return g_navigator;
}

void Navigator::push(QWidget *page) {
  addWidget(page);
  setCurrentWidget(page);
}

QCoro::Task<void> Navigator::pushAndWait(QWidget *page) {
  QPointer<QWidget> guard = page;
  push(page);
  // Pages removed together in one turn each tell it; the wait ends at the first.
  const std::chrono::milliseconds noLimit(-1);
  while (guard && indexOf(guard) >= 0)
    co_await SignalWait::within(this, &QStackedWidget::widgetRemoved, noLimit);
}

void Navigator::pop() {
  if (count() <= 1) return;
  remove(top());
}

void Navigator::remove(QWidget *page) {
  if (!page || indexOf(page) < 0) return;
  removeWidget(page);
  if (count() > 0) setCurrentIndex(count() - 1);
  page->hide();
  // Deletion is deferred, so direct receivers of pagePopped still get a live pointer.
  page->deleteLater();
  emit pagePopped(page);
}

void Navigator::replace(QWidget *page) {
  // Taken before push(), since afterwards top() is the new page.
  QWidget *old = top();
  push(page);
  if (old) remove(old);
}

QWidget *Navigator::top() const {
  return count() ? widget(count() - 1) : nullptr;
}
