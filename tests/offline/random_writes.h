#pragma once

#include "offline/local_db.h"

#include <QRandomGenerator>

#include <functional>
#include <stdexcept>

namespace test {

// Documents "0".."59" of the table, then rounds of random puts and removes of
// documents "0".."79", one transaction a round, every failEvery-th one rolled
// back; check runs after the first puts and after every round.
inline void writeInRounds(const QString &table, QRandomGenerator &rnd, int rounds, int failEvery,
                          const std::function<Row(int)> &makeDoc,
                          const std::function<void(const char *when)> &check) {
  LocalDb::tx([&] {
    for (int i = 0; i < 60; ++i)
      LocalDb::put(table, QString::number(i), makeDoc(i));
  });
  check("after puts");
  for (int round = 0; round < rounds; ++round) {
    const bool fail = round % failEvery == 0;
    try {
      LocalDb::tx([&] {
        for (int j = 0; j < 6; ++j) {
          const int i = int(rnd.bounded(80));
          if (rnd.bounded(4) == 0)
            LocalDb::remove(table, QString::number(i));
          else
            LocalDb::put(table, QString::number(i), makeDoc(i));
        }
        if (fail) throw std::runtime_error("rolled back");
      });
    } catch (const std::runtime_error &) {
    }
    check(fail ? "after a rollback" : "after a commit");
  }
}

} // namespace test
