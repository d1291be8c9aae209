#pragma once

#include "support/fake_backend.h"
#include "support/gate.h"

#include <qcoro/qcorosignal.h>

namespace test {

// Holds the answer to the next request of one kind (a read by default) to one table, as the
// backend gave it when asked, until the gate opens: an answer that arrives late.
class LateAnswers : public FakeBackend {
public:
  QString table;
  BackendQuery::Operation op = BackendQuery::Operation::Select;
  int skip = 0; // such requests let through first
  bool armed = false;
  bool holding = false;
  Gate gate;

  QCoro::Task<QJsonValue> runQuery(const BackendQuery &q) override {
    bool hold = false;
    if (armed && q.table() == table && q.operation() == op) {
      if (skip > 0) {
        --skip;
      } else {
        hold = true;
        armed = false;
      }
    }
    const QJsonValue answer = co_await FakeBackend::runQuery(q);
    if (hold) {
      holding = true;
      co_await qCoro(&gate, &Gate::opened);
      holding = false;
    }
    co_return answer;
  }
};

} // namespace test
