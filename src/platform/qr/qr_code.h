#pragma once

#include <QList>
#include <QString>

// A QR code as a square of modules (true = dark).
struct QrCode {
  int size = 0;
  QList<bool> modules; // row by row

  bool isNull() const { return size == 0; }
  bool dark(int x, int y) const { return modules.at(y * size + x); }

  // Encodes UTF-8 text with medium error correction; null when it cannot.
  static QrCode encode(const QString &text);
};
