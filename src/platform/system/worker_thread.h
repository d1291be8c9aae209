#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

// Runs work on a thread of its own and resumes the caller on the caller's
// thread once it has ended; what the work throws comes out of the await.
// A work that ends before the caller waits is seen as ended; one that ends
// later resumes the caller through its event loop. (Waiting for a QThread's
// finished signal can miss a thread that ends just before the wait begins.)
//
// The work is taken by reference: pass a named local and await at once (GCC 12
// destroys a class temporary of an awaited call twice).
QCoro::Task<void> onWorkerThread(const std::function<void()> &work);
