/*
 * Turns text into a grid of modules through libqrencode, which chooses the symbol size itself when
 * given version 0.
 */
#include "platform/qr/qr_code.h"

#include <qrencode.h>

#include <memory>

QrCode QrCode::encode(const QString &text, Level level) {
  const QByteArray utf8 = text.toUtf8();
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString8bit(utf8.constData(), 0,
                              level == Level::Low ? QR_ECLEVEL_L : QR_ECLEVEL_M),
      &QRcode_free);
  QrCode out;
  if (!code) return out;
  out.size = code->width;
  out.modules.reserve(out.size * out.size);
  // The library packs flags into each byte; the lowest bit marks a dark module.
  for (int i = 0; i < out.size * out.size; ++i)
    out.modules.append(code->data[i] & 1);
  return out;
}
