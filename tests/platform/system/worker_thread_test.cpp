#include "test_support.h"

#include "platform/system/worker_thread.h"

#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Work that ends at once is awaited many times in a row: its end is never
// missed, and it ran on a thread of its own.
TEST(WorkerThread, WorkThatEndsAtOnceIsNeverMissed) {
  QThread *caller = QThread::currentThread();
  int onOtherThread = 0;
  const std::function<void()> work = [&] { onOtherThread += QThread::currentThread() != caller; };
  for (int i = 0; i < 500; ++i)
    test::await(onWorkerThread(work));
  EXPECT_EQ(onOtherThread, 500);
}

TEST(WorkerThread, WhatTheWorkThrowsComesOutOfTheAwait) {
  const std::function<void()> work = [] { throw std::runtime_error("no"); };
  EXPECT_THROW(test::await(onWorkerThread(work)), std::runtime_error);
}

} // namespace
