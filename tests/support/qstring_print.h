#pragma once

#include <QString>

#include <ostream>

// Failed expectations show texts as text, Arabic included.
inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}
