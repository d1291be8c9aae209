#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

// Runs read on another thread, where LocalDb's reads of documents (all,
// candidates, columns) go through a read-only connection of its own, all in
// one snapshot of the file: for reads of years of documents that would hold
// the window. Nothing read there is kept in LocalDb's memory of documents, and
// read checks the filters on what it gets back itself (the local query client
// waits on the window's event loop). read's error comes out of the task.
//
// read is taken by reference: pass a named local and await at once.
QCoro::Task<void> readApart(const std::function<void()> &read);

// Reads apart started and not yet ended (the window's thread only); they
// count in LocalQuery::inFlight too.
int readsApartInFlight();
