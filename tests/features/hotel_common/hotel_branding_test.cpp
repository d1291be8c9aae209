/*
 * Follows a hotel's logo from the picked file through shrinking and base64 storage in the local
 * database to the tile that draws it, and checks the brand mark's support link. Pictures are
 * generated in memory and the file picker is replaced, so a save runs without a dialog. The
 * current logo is one shared value: saving, loading and removing change it and existing tiles
 * follow. Tests that touch it therefore reset it when they end.
 */
#include "core/ui/hs_style.h"
#include "features/hotel_common/hotel_branding.h"
#include "features/hotel_common/hotel_logo.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/zv_brand_mark.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "test_support.h"

#include "support/link_catcher.h"
#include "support/qstring_print.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray png(const QImage &image) {
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  image.save(&out, "PNG");
  return bytes;
}

QByteArray photo(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 40));
  return png(image);
}

// Noise does not compress: a 400-pixel PNG of it is far beyond the limit.
QByteArray noise(int side) {
  // RGB888 takes three bytes a pixel, hence side * 3 bytes in each line. The fixed seed gives the
  // same picture, and so the same PNG size, on every run.
  QImage image(side, side, QImage::Format_RGB888);
  QRandomGenerator random(7);
  for (int y = 0; y < side; ++y) {
    uchar *line = image.scanLine(y);
    for (int x = 0; x < side * 3; ++x)
      line[x] = uchar(random.bounded(256));
  }
  return png(image);
}

// Bytes that do not decode give a null image, whose size is 0 by 0, so a broken logo cannot match
// an expected size.
QSize sizeOf(const QByteArray &bytes) {
  return QImage::fromData(bytes).size();
}

TEST(LogoShrink, KeepsTheAspectRatioAndNeverEnlarges) {
  const struct {
    QSize source;
    int target;
    QSize shrunk;
  } rows[] = {{{1200, 800}, 400, {400, 267}},
              {{300, 900}, 400, {133, 400}},
              {{500, 500}, 256, {256, 256}},
              {{100, 100}, 400, {100, 100}}};
  // The longer side is brought to the target and the other follows, rounded: 1200x800 to 400 gives
  // 800 / 3 = 266.7, so 267, and 300x900 gives 300 * 400 / 900 = 133.3, so 133. A 100x100 picture
  // is already under 400 and keeps its size.
  for (const auto &r : rows) {
    SCOPED_TRACE(testing::Message()
                 << r.source.width() << "x" << r.source.height() << " to " << r.target);
    const auto out =
        test::await(HotelBranding::shrink(photo(r.source.width(), r.source.height()), r.target));
    ASSERT_TRUE(out);
    EXPECT_EQ(sizeOf(*out), r.shrunk);
    EXPECT_TRUE(out->startsWith("\x89PNG"));
  }
  // Bytes that are no picture, and no bytes at all, give an empty result and no exception.
  EXPECT_FALSE(test::await(HotelBranding::shrink("not a picture", 400)));
  EXPECT_FALSE(test::await(HotelBranding::shrink({}, 400)));
}

class BrandingTest : public testing::Test {
protected:
  test::FreshDb db;
  const QString hotel = u"11111111-1111-4111-8111-111111111111"_s;
  const QString other = u"22222222-2222-4222-8222-222222222222"_s;

  void TearDown() override {
    HotelBranding::resetForTests();
    OfflineClient::resetForTests();
  }
  // Stands in for the file dialog. A value is the content of the chosen file, even when it holds
  // no bytes, while nullopt is a dialog closed without a choice; saving treats the two
  // differently.
  static void pick(std::optional<QByteArray> file) {
    HotelBranding::setPickerForTests(
        [file](QWidget *) -> QCoro::Task<std::optional<QByteArray>> { co_return file; });
  }
  // Undefined means that the hotel has no settings row. It stays distinct from null, which is what
  // removing a logo stores.
  QJsonValue storedLogo() const {
    for (const Row &r : LocalDb::all(u"hotel_system_settings"_s))
      if (r.value(u"provider_id"_s) == hotel) return r.value(u"logo_b64"_s);
    return QJsonValue::Undefined;
  }
  // Gives the message of a FormatError. Success and any other exception both give an empty string,
  // so comparing with a real message fails unless exactly that error was thrown.
  static QString formatErrorOf(QCoro::Task<bool> &&task) {
    try {
      test::await(std::move(task));
    } catch (const FormatError &e) {
      return e.message();
    } catch (...) {
    }
    return {};
  }
};

TEST_F(BrandingTest, StoresThePictureShrunkAsBase64Png) {
  pick(photo(1200, 800));
  EXPECT_TRUE(test::await(HotelBranding::pickAndSave(hotel)));
  const QByteArray stored = QByteArray::fromBase64(storedLogo().toString().toLatin1());
  EXPECT_EQ(sizeOf(stored), QSize(400, 267));
  // The logo in memory is the shrunk PNG that was stored, not the picked file, and the save queues
  // one outbox entry.
  EXPECT_EQ(HotelBranding::bytes(), stored);
  EXPECT_EQ(LocalDb::outboxCount(), 1);
}

TEST_F(BrandingTest, TriesSmallerSizesUntilTheTextFits) {
  pick(noise(400));
  EXPECT_TRUE(test::await(HotelBranding::pickAndSave(hotel)));
  const QString text = storedLogo().toString();
  EXPECT_LE(text.size(), HotelBranding::kMaxBase64Chars);
  const QSize stored = sizeOf(QByteArray::fromBase64(text.toLatin1()));
  // At 400 pixels the noise is about 480,000 bytes before base64 adds a third, so that size is
  // given up. Which smaller step fits depends on the PNG encoder, so either is accepted.
  EXPECT_TRUE(stored == QSize(256, 256) || stored == QSize(160, 160)) << stored.width();
}

TEST_F(BrandingTest, UnusablePicturesAreRefusedAndTheStoredLogoStays) {
  pick(photo(50, 50));
  ASSERT_TRUE(test::await(HotelBranding::pickAndSave(hotel)));
  // A good logo is saved first, so that the refused picks below have something they could wrongly
  // overwrite.
  const QJsonValue before = storedLogo();
  const auto shown = HotelBranding::bytes();

  // Undecodable bytes end in the "too large" error, an empty file in "empty", and a cancelled
  // dialog returns false without throwing.
  pick(QByteArray("this is not a picture"));
  EXPECT_EQ(formatErrorOf(HotelBranding::pickAndSave(hotel)), u"too large"_s);
  pick(QByteArray());
  EXPECT_EQ(formatErrorOf(HotelBranding::pickAndSave(hotel)), u"empty"_s);
  pick(std::nullopt);
  EXPECT_FALSE(test::await(HotelBranding::pickAndSave(hotel)));

  EXPECT_EQ(storedLogo(), before);
  EXPECT_EQ(HotelBranding::bytes(), shown);
  // The one entry is from the first save; the three refused picks queued nothing.
  EXPECT_EQ(LocalDb::outboxCount(), 1);
}

TEST_F(BrandingTest, LoadsTheStoredLogoAndKeepsItOnlyForTheSameHotel) {
  const QByteArray logo = photo(30, 20);
  LocalDb::put(u"hotel_system_settings"_s, hotel,
               {{u"provider_id"_s, hotel}, {u"logo_b64"_s, QString::fromLatin1(logo.toBase64())}});
  LocalDb::put(u"hotel_system_settings"_s, other,
               {{u"provider_id"_s, other}, {u"logo_b64"_s, u""_s}});
  // Loading replaces the logo in memory with the one in the given hotel's row. Switching to the
  // other hotel must drop the first one's picture, or it would show under the wrong name.
  test::await(HotelBranding::load(hotel));
  EXPECT_EQ(HotelBranding::bytes(), logo);
  test::await(HotelBranding::load(other));
  EXPECT_FALSE(HotelBranding::bytes());

  test::await(HotelBranding::load(hotel));
  LocalDb::put(u"hotel_system_settings"_s, hotel,
               {{u"provider_id"_s, hotel}, {u"logo_b64"_s, u"@@not base64@@"_s}});
  test::await(HotelBranding::load(hotel));
  EXPECT_EQ(HotelBranding::bytes(), logo); // same hotel: the logo stays
  // A number in place of text is treated like bad base64: for the hotel already loaded, the logo
  // in memory stays.
  LocalDb::put(u"hotel_system_settings"_s, hotel, {{u"provider_id"_s, hotel}, {u"logo_b64"_s, 5}});
  test::await(HotelBranding::load(hotel));
  EXPECT_EQ(HotelBranding::bytes(), logo);

  // After clear() no earlier logo is left to keep, so the same unusable value now loads as no
  // logo.
  HotelBranding::clear();
  test::await(HotelBranding::load(hotel));
  EXPECT_FALSE(HotelBranding::bytes());
}

TEST_F(BrandingTest, RemoveStoresNullAndShowsTheInitial) {
  pick(photo(64, 64));
  ASSERT_TRUE(test::await(HotelBranding::pickAndSave(hotel)));
  // The tile is built before the removal and never rebuilt, so the last check shows that it
  // follows the shared logo by itself.
  HotelLogo tile(u"فندق الواحة"_s, 48, 14, false);
  EXPECT_TRUE(tile.showsLogo());
  test::await(HotelBranding::remove(hotel));
  EXPECT_TRUE(storedLogo().isNull());
  EXPECT_FALSE(HotelBranding::bytes());
  EXPECT_FALSE(tile.showsLogo());
}

TEST(HotelLogoTile, ShowsTheFirstLetterOnBlueOrThePictureOnWhite) {
  // Leading spaces are skipped, and a name of spaces alone falls back to the Arabic question mark.
  EXPECT_EQ(HotelLogo::initialOf(u"  فندق"_s), u"ف"_s);
  EXPECT_EQ(HotelLogo::initialOf(u"   "_s), u"؟"_s);
  EXPECT_EQ(HotelLogo::initialOf(u"Oasis"_s), u"O"_s);

  HotelLogo tile(u"Oasis"_s, 76, 18, true);
  QImage shot = tile.grab().toImage();
  EXPECT_EQ(shot.size(), QSize(76, 76));
  // The point lies inside the border and left of the centred letter, so it shows the plain
  // background.
  EXPECT_EQ(QColor(shot.pixel(8, 38)), HsC::blue);
  EXPECT_EQ(QColor(shot.pixel(0, 38)), HsC::line); // the border

  QImage red(20, 10, QImage::Format_RGB32);
  red.fill(Qt::red);
  // Setting the shared value directly skips picking and storing. Centred at its own 20x10 size in
  // the 76-pixel tile, the picture covers the middle pixel, while (38, 4) lies well above it.
  HotelBranding::logo().setValue(png(red));
  shot = tile.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(38, 38)), QColor(Qt::red));
  EXPECT_EQ(QColor(shot.pixel(38, 4)), QColor(Qt::white)); // no enlargement
  HotelBranding::logo().setValue(QByteArray("broken"));
  EXPECT_TRUE(tile.showsLogo()); // a picture that does not decode keeps the old one
  // No fixture cleans up here, so the broken logo would otherwise reach later tests.
  HotelBranding::resetForTests();
}

TEST(ZvBrandMark, OpensOnlyHttpsSupportLinks) {
  // All three schemes go to the catcher, so a link that should be refused would be recorded
  // instead of starting a program.
  LinkCatcher catcher;
  for (const char *scheme : {"https", "http", "file"})
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
  EXPECT_FALSE(ZvBrandMark::openSupport(u"http://example.com"_s));
  EXPECT_FALSE(ZvBrandMark::openSupport(u"file:///etc/passwd"_s));
  EXPECT_FALSE(ZvBrandMark::openSupport(u"& calc.exe"_s));
  EXPECT_TRUE(catcher.opened.isEmpty());

  ZvBrandMark mark;
  mark.show();
  auto *support = mark.findChild<QWidget *>(u"zvSupport"_s);
  ASSERT_NE(support, nullptr);
  EXPECT_EQ(support->cursor().shape(), Qt::PointingHandCursor);
  // The support label, then the telephone chip, left to right.
  const auto labels = support->findChildren<QLabel *>();
  ASSERT_EQ(labels.size(), 2);
  EXPECT_EQ(labels[0]->text(), u"الدعم الفني"_s);
  EXPECT_LT(labels[0]->x(), labels[1]->x());
  QTest::mouseClick(support, Qt::LeftButton);
  // Nothing had been caught before the click, so this single address comes from it.
  ASSERT_EQ(catcher.opened.size(), 1);
  EXPECT_EQ(catcher.opened[0], QUrl(QString::fromUtf8(ZvBrand::supportChatUrl)));
  EXPECT_EQ(mark.findChild<QLabel *>(u"zvLogo"_s)->size(), QSize(72, 72));
  for (const char *scheme : {"https", "http", "file"})
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

} // namespace
