/*
 * Stands in for the books screen: tests write books and choices directly, sections read them
 * through the interface, and rebuild only counts.
 */
#pragma once

#include "features/accounting/screens/books_sections.h"

// A books screen that only holds what the sections read and counts rebuilds.
class FakeStatementsHost : public BooksScreenHost {
public:
  AcctBundle books;
  BooksView choices;
  int rebuilds = 0;

  QString pid() const override { return QStringLiteral("h1"); }
  bool isOwner() const override { return true; }
  const AcctBundle &bundle() const override { return books; }
  const std::optional<BooksHealth> &health() const override { return health_; }
  BooksView &view() override { return choices; }
  bool busy() const override { return false; }
  // The action is held by value in this coroutine's frame, so its captures live until the awaited
  // task ends.
  QCoro::Task<void> run(std::function<QCoro::Task<void>()> action, QString) override {
    co_await action();
  }
  void rebuild() override { ++rebuilds; }
  void toast(const QString &) override {}

private:
  std::optional<BooksHealth> health_;
};
