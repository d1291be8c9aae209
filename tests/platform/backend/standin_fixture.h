#pragma once

#include "test_support.h"

#include "backend_standin.h"
#include "platform/backend/http_backend_client.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace test {

// A stand-in started in-process on a free loopback port (test mode), with one
// owner account, and the real HTTP client pointed at it.
class StandInFixture : public ::testing::Test {
protected:
  static constexpr const char *kOwnerEmail = "owner@example.test";
  static constexpr const char *kOwnerPhone = "+218910000001";
  static constexpr const char *kOwnerPassword = "Owner-pass-1";

  void SetUp() override;
  void TearDown() override;

  // A fresh client; storageKey empty keeps the session in memory only.
  std::unique_ptr<BackendClient> makeClient(const QString &storageKey = {}) const;
  void signInOwner();

  TempFolder folder;
  std::unique_ptr<BackendStandIn> standIn;
  std::unique_ptr<BackendClient> client;
  QString ownerId;
};

// QCoro::waitFor never returns when the task throws, so errors are caught
// inside a coroutine and raised again once the loop is back.
template <typename T>
QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> settle(QCoro::Task<T> task) {
  try {
    co_return std::pair{std::optional<T>(co_await std::move(task)), std::exception_ptr()};
  } catch (...) {
    co_return std::pair{std::optional<T>(), std::current_exception()};
  }
}
struct Settled {
  std::exception_ptr error;
};
inline QCoro::Task<Settled> settle(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    co_return Settled{std::current_exception()};
  }
  co_return Settled{};
}

// Runs the task to its end; its error, if any, is raised here.
template <typename T> T run(QCoro::Task<T> &&task) {
  auto [value, error] = QCoro::waitFor(settle(std::move(task)));
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}
inline void run(QCoro::Task<void> &&task) {
  if (auto s = QCoro::waitFor(settle(std::move(task))); s.error) std::rethrow_exception(s.error);
}

// Runs the task and gives the error it raised; fails the test when it raised
// none or another type.
template <typename E, typename T> E errorOf(QCoro::Task<T> &&task) {
  try {
    run(std::move(task));
  } catch (const E &e) {
    return e;
  } catch (const std::exception &e) {
    ADD_FAILURE() << "unexpected error type: " << e.what();
    throw;
  }
  ADD_FAILURE() << "no error raised";
  throw std::runtime_error("no error raised");
}

QStringList idsOf(const QJsonValue &rows);

} // namespace test
