#pragma once

#include <QList>
#include <QString>

// A QR code as a square of modules (true = dark).
struct QrCode {
  int size = 0;
  QList<bool> modules; // row by row

  bool isNull() const { return size == 0; }
  bool dark(int x, int y) const { return modules.at(y * size + x); }

  enum class Level { Low, Medium };

  // Encodes UTF-8 text in byte mode (medium error correction unless told); null when it cannot.
  static QrCode encode(const QString &text, Level level = Level::Medium);
};
