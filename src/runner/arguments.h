#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The longest argument handed over, in UTF-16 units; longer ones are cut there.
inline constexpr int kMaxArgumentUnits = 32767;

// One raw argument as strict UTF-8: text that is not valid UTF-8 (or that
// becomes invalid when cut) is handed over as empty text.
QByteArray utf8Argument(QByteArrayView raw);

// The process's arguments without the program name, in order and number.
QList<QByteArray> commandLineArguments(int argc, const char *const *argv);
