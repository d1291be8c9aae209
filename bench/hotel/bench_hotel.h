#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The benchmark hotel: 150 rooms on five floors, four room types, and the
// given years of history up to thirty days ahead (stays with payments,
// charges and some adjustments, ten marketplace bookings a day, three
// expenses a day), stored in the open replica.
namespace BenchHotel {
inline const QString kHotel = QStringLiteral("5a1f0c3e-8b2d-4e6f-9a7c-1d3b5e7f9a20");
// The tables the front desk's first load reads.
const QStringList &loadTables();

struct Made {
  int stays = 0;
  int docs = 0;
  QString reservedRoom; // a room whose confirmed guest arrives today
  QString reservedStay;
};
Made make(int years);

// A replica in a temporary folder holding the one-year hotel, filled by the
// first call and kept for the run; every call opens it again when another
// replica was opened since.
struct OneYear {
  QTemporaryDir dir;
  Made made;
};
OneYear &oneYear();

// Opens the replica in the folder, unless it is the one open. A benchmark
// opens the replica it reads on each run: an earlier one may have pointed the
// store at a folder of its own, since deleted.
void openAt(const QString &folder);

// The hotel with the given years of history in a replica of its own, made by
// the first call for that number and kept for the run; every call opens it.
const Made &openYears(int years);

// Measures the longest wait of the event loop between two turns while work
// runs through it: a beat every 2 ms notes each turn. Made on the window's thread.
class StallMeter {
public:
  StallMeter();
  ~StallMeter();
  // The longest wait so far, in milliseconds, up to now.
  qint64 longestMs();
  // The most CPU time the window's thread used between two turns, in milliseconds, up to now:
  // the part of a wait that is the program's own work, whatever else keeps the machine's
  // cores busy (a wait on a loaded machine is also the time the thread waited for a core).
  double longestBusyMs();

private:
  struct State;
  State *state_;
};

// This process's private (anonymous) resident memory, from /proc/self/status
// ("RssAnon"), in MiB: the pages of the mapped database file are not in it.
double privateMiB();
} // namespace BenchHotel
