#include "demo_logo.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace standin {

namespace {

quint32 crc32(const QByteArray &bytes) {
  static const auto table = [] {
    std::array<quint32, 256> t{};
    for (quint32 n = 0; n < 256; ++n) {
      quint32 c = n;
      for (int k = 0; k < 8; ++k)
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  quint32 c = 0xFFFFFFFFu;
  for (char b : bytes)
    c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void chunk(QByteArray &png, const char *type, const QByteArray &data) {
  char len[4];
  qToBigEndian(quint32(data.size()), len);
  png.append(len, 4);
  const QByteArray body = QByteArray(type, 4) + data;
  png.append(body);
  char crc[4];
  qToBigEndian(crc32(body), crc);
  png.append(crc, 4);
}

struct Rgba {
  double r, g, b, a;
};

// The picture at a point of the unit square: a navy tile with rounded
// corners, a gold ring, and a white hotel of three towers with a gold door.
Rgba paint(double x, double y) {
  const double r = 0.18; // corner radius
  const double cx = std::clamp(x, r, 1 - r), cy = std::clamp(y, r, 1 - r);
  if (std::hypot(x - cx, y - cy) > r) return {0, 0, 0, 0};
  const Rgba navy{0.10, 0.20, 0.48, 1}, gold{0.85, 0.65, 0.18, 1}, white{1, 1, 1, 1};
  const double d = std::hypot(x - 0.5, y - 0.5);
  if (d > 0.36 && d < 0.40) return gold;
  auto in = [&](double x0, double y0, double x1, double y1) {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
  };
  if (in(0.45, 0.62, 0.55, 0.72)) return gold; // the door
  const bool tower =
      in(0.28, 0.42, 0.40, 0.72) || in(0.40, 0.28, 0.60, 0.72) || in(0.60, 0.42, 0.72, 0.72);
  if (tower) {
    // Windows: a grid of small navy squares.
    const double wx = std::fmod(x - 0.28, 0.06), wy = std::fmod(y - 0.28, 0.07);
    if (wx > 0.02 && wx < 0.045 && wy > 0.025 && wy < 0.05 && y < 0.60) return navy;
    return white;
  }
  if (in(0.24, 0.72, 0.76, 0.75)) return gold; // the ground line
  return navy;
}

QByteArray demoPng(int width, int height, const std::function<Rgba(double, double)> &at) {
  constexpr int ss = 3;
  QByteArray raw;
  raw.reserve(height * (width * 4 + 1));
  for (int py = 0; py < height; ++py) {
    raw.append(char(0)); // filter: none
    for (int px = 0; px < width; ++px) {
      Rgba sum{0, 0, 0, 0};
      for (int sy = 0; sy < ss; ++sy)
        for (int sx = 0; sx < ss; ++sx) {
          const Rgba c = at((px + (sx + 0.5) / ss) / width, (py + (sy + 0.5) / ss) / height);
          sum.r += c.r * c.a;
          sum.g += c.g * c.a;
          sum.b += c.b * c.a;
          sum.a += c.a;
        }
      const double a = sum.a / (ss * ss);
      const auto ch = [&](double v) { return char(sum.a > 0 ? std::lround(255 * v / sum.a) : 0); };
      raw.append(ch(sum.r)).append(ch(sum.g)).append(ch(sum.b)).append(char(std::lround(255 * a)));
    }
  }
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QByteArray ihdr(13, 0);
  qToBigEndian(quint32(width), ihdr.data());
  qToBigEndian(quint32(height), ihdr.data() + 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", qCompress(raw, 9).mid(4)); // qCompress prefixes the length
  chunk(png, "IEND", {});
  return png;
}

} // namespace

QString demoLogoPngBase64() {
  return QString::fromLatin1(demoPng(160, 160, paint).toBase64());
}

// A transfer slip: white paper, a blue band, grey lines of text, the amount
// line in dark blue and a round green stamp.
QByteArray demoReceiptPng() {
  return demoPng(300, 400, [](double x, double y) -> Rgba {
    const Rgba paper{1, 1, 1, 1}, blue{0.12, 0.31, 0.85, 1}, grey{0.80, 0.83, 0.89, 1},
        ink{0.08, 0.13, 0.24, 1}, green{0.09, 0.64, 0.29, 1};
    if (y < 0.14) return blue;
    const double d = std::hypot((x - 0.72) * 0.75, y - 0.78);
    if (d > 0.09 && d < 0.11) return green;
    if (d < 0.05) return green;
    for (int i = 0; i < 6; ++i) {
      const double top = 0.22 + i * 0.07;
      if (y > top && y < top + 0.025 && x > 0.1 && x < (i % 2 ? 0.7 : 0.9))
        return i == 4 ? ink : grey;
    }
    return paper;
  });
}

// A listing photo: sky, sea and a white building; the variant shifts the
// light and the building so that each photo looks its own.
QByteArray demoPhotoPng(int variant) {
  const double shift = 0.12 * (variant % 4);
  return demoPng(320, 240, [shift, variant](double x, double y) -> Rgba {
    const double warm = 0.15 * (variant % 3);
    if (y < 0.55) {
      const double sun = std::hypot(x - 0.2 - shift, y - 0.2);
      if (sun < 0.08) return {1, 0.86, 0.45, 1};
      const double bx0 = 0.45 + shift * 0.5, bx1 = bx0 + 0.3;
      if (x > bx0 && x < bx1 && y > 0.18) {
        const double wx = std::fmod(x - bx0, 0.06), wy = std::fmod(y - 0.18, 0.08);
        if (wx > 0.02 && wx < 0.045 && wy > 0.03 && wy < 0.06) return {0.35, 0.55, 0.80, 1};
        return {0.97, 0.96, 0.93, 1};
      }
      return {0.45 + warm + y * 0.4, 0.70 + y * 0.3, 0.95, 1};
    }
    if (y < 0.75) return {0.10, 0.45 + 0.3 * (y - 0.55), 0.70 - warm, 1};
    return {0.92, 0.84, 0.66 - warm, 1};
  });
}

} // namespace standin
