/*
 * Turns the raw command line into length-limited UTF-8 arguments. Text that fails conversion
 * becomes an empty entry instead of being dropped, so later arguments keep their positions.
 */
#include "runner/arguments.h"

#include <QStringDecoder>
#include <QStringEncoder>

QByteArray utf8Argument(QByteArrayView raw) {
  if (raw.isEmpty()) return {};
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decode(raw);
  if (decode.hasError()) return {};
  const qsizetype nul = text.indexOf(QChar(0));
  if (nul >= 0) text.truncate(nul);
  // With a surrogate pair at indexes 32766 and 32767, the cut keeps only the first half, so
  // encoding fails and the result is empty.
  if (text.size() > kMaxArgumentUnits) text.truncate(kMaxArgumentUnits);
  // A cut through a surrogate pair leaves a text that cannot be converted.
  QStringEncoder encode(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
  QByteArray out = encode(text);
  if (encode.hasError()) return {};
  return out;
}

QList<QByteArray> commandLineArguments(int argc, const char *const *argv) {
  QList<QByteArray> out;
  for (int i = 1; i < argc; ++i)
    out.append(utf8Argument(argv[i] ? QByteArrayView(argv[i]) : QByteArrayView()));
  return out;
}
