#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

// Runs read on another thread, where LocalDb's reads of documents (all,
// candidates, columns) go through a read-only connection of its own, all in
// one snapshot of the file: for reads of years of documents that would hold
// the window. Nothing read there is kept in LocalDb's memory of documents, and
// read checks the filters on what it gets back itself (the local query client
// waits on the window's event loop). read's error comes out of the task.
//
// read is taken by reference: pass a named local and await at once.
QCoro::Task<void> readApart(const std::function<void()> &read);

// Inside a read apart: runs the reads at the same time, the first on the
// calling thread with its connection, each other one on a thread with a
// read-only connection of its own, and returns when all have ended (the
// first error thrown again). A read on a connection of its own sees the file
// as it is when that read starts, which may be newer than what the caller
// reads.
void readAlongside(const std::vector<std::function<void()>> &reads);

// Reads apart started and not yet ended (the window's thread only); they
// count in LocalQuery::inFlight too.
int readsApartInFlight();
