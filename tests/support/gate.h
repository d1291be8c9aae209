#pragma once

#include <QObject>

namespace test {

// Holds an awaited step until the test lets it go:
// `co_await qCoro(&gate, &test::Gate::opened);` waits for `gate.open()`.
class Gate : public QObject {
  Q_OBJECT
public:
  void open() { emit opened(); }
signals:
  void opened();
};

} // namespace test
