#include "platform/qr/qr_code.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The error-correction bits of the code's format information, read around the top-left
// finder as a reader does: 1 is level L, 0 level M.
int levelBits(const QrCode &code) {
  int bits = 0;
  auto take = [&](int x, int y) { bits = (bits << 1) | (code.dark(x, y) ? 1 : 0); };
  for (int x = 0; x < 6; ++x)
    take(x, 8);
  take(7, 8);
  take(8, 8);
  take(8, 7);
  for (int y = 5; y >= 0; --y)
    take(8, y);
  return ((bits ^ 0x5412) >> 13) & 3;
}

TEST(QrCode, EncodesUtf8BytesAtTheAskedLevel) {
  // 16 Arabic letters are 32 bytes of UTF-8: exactly what a version 2 code holds at level L
  // (25 modules a side); at level M they need version 3.
  const QString arabic = QString(16, QChar(0x0641));
  const struct {
    const char *what;
    QrCode::Level level;
    int bits;
    int size;
  } cases[] = {{"low", QrCode::Level::Low, 1, 25}, {"medium", QrCode::Level::Medium, 0, 29}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const QrCode code = QrCode::encode(arabic, c.level);
    ASSERT_FALSE(code.isNull());
    EXPECT_EQ(code.size, c.size);
    EXPECT_EQ(levelBits(code), c.bits);
  }
}

} // namespace
