/*
 * Keeps one logo for the whole process as PNG bytes in a notifier, and as Base64 text in the
 * hotel's settings row. load goes from the row to the notifier; pickAndSave goes from a chosen
 * file through shrinking and the row to the notifier. Publishing through setValue emits changed(),
 * which is how open widgets learn of a new logo. loadedHotelId is shared state that tells a failed
 * load whether the logo shown belongs to the hotel asked for.
 */
#include "features/hotel_common/hotel_branding.h"

#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hotel_settings_store.h"
#include "features/hotel_common/hs_format.h"
#include "platform/system/worker_thread.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> loadedHotelId;
HotelBranding::Picker testPicker;

QCoro::Task<std::optional<QByteArray>> pickWithDialog(QWidget *parent) {
  // The dialog deletes itself on close and may also go with its parent while this coroutine waits,
  // so it is held by a QPointer and tested again after the await.
  QPointer<QFileDialog> dialog = new QFileDialog(parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setNameFilter(HotelProfile::tr(u"الصور"_s, u"Images"_s) +
                        u" (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"_s);
  dialog->open();
  const auto result = co_await qCoro(dialog.data(), &QDialog::finished);
  if (!dialog || result != QDialog::Accepted) co_return std::nullopt;
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty()) co_return std::nullopt;
  QFile file(files.front());
  // An unreadable file gives an empty array, not nullopt, so that pickAndSave can tell it from a
  // cancelled dialog and throws "empty".
  if (!file.open(QIODevice::ReadOnly)) co_return QByteArray();
  co_return file.readAll();
}

// Decodes, scales and re-encodes on the calling thread.
std::optional<QByteArray> shrinkNow(const QByteArray &picture, int target) {
  // Each reader gets a buffer of its own, so that decoding starts at the first byte whatever the
  // header probe has consumed.
  QBuffer probe;
  probe.setData(picture);
  QImageReader header(&probe);
  QSize size = header.size();
  if (!size.isValid()) {
    // Some codecs tell the size only after decoding.
    QBuffer again;
    again.setData(picture);
    size = QImageReader(&again).read().size();
  }
  if (size.width() < 1 || size.height() < 1) return std::nullopt;

  QBuffer source;
  source.setData(picture);
  QImageReader reader(&source);
  QImage image = reader.read(); // the first frame only
  if (image.isNull()) return std::nullopt;
  const int w = image.width();
  const int h = image.height();
  // The longer side becomes target and the other follows in proportion: 1000x500 at 400 gives
  // 400x200. qMax keeps a very thin picture drawable: 1000x1 would round to a height of 0 and gets
  // 1.
  if (qMax(w, h) > target) {
    const QSize scaled = h > w ? QSize(qMax(1, qRound(double(w) * target / h)), target)
                               : QSize(target, qMax(1, qRound(double(h) * target / w)));
    image = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  if (!image.save(&out, "PNG") || png.isEmpty()) return std::nullopt;
  return png;
}

} // namespace

void HotelLogoNotifier::setValue(std::optional<QByteArray> value) {
  value_ = std::move(value);
  emit changed();
}

HotelLogoNotifier &HotelBranding::logo() {
  // Lives until the process ends.
  static auto *instance = new HotelLogoNotifier;
  return *instance;
}

QCoro::Task<void> HotelBranding::load(QString hotelId) {
  std::optional<QByteArray> result;
  try {
    const std::optional<Row> row = co_await HotelSettingsStore::readOne(
        u"hotel_system_settings"_s, u"logo_b64"_s, u"provider_id"_s, hotelId);
    const QJsonValue v = row ? row->value(u"logo_b64"_s) : QJsonValue();
    // A missing row, a missing value and a null all mean no logo. Another JSON type or broken
    // Base64 throws into the catch below and counts as a failed read.
    if (!v.isString() && !v.isNull() && !v.isUndefined()) throw FormatError(u"logo_b64"_s);
    const QString text = v.toString();
    if (!text.isEmpty()) {
      auto decoded =
          QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) throw FormatError(u"logo_b64"_s);
      result = *decoded;
    }
  } catch (...) {
    if (loadedHotelId != hotelId) logo().setValue(std::nullopt);
    co_return;
  }
  loadedHotelId = hotelId;
  logo().setValue(std::move(result));
}

QCoro::Task<bool> HotelBranding::pickAndSave(QString hotelId, QWidget *dialogParent) {
  std::optional<QByteArray> picked;
  if (testPicker)
    picked = co_await testPicker(dialogParent);
  else
    picked = co_await pickWithDialog(dialogParent);
  if (!picked) co_return false;
  if (picked->isEmpty()) throw FormatError(u"empty"_s);

  std::optional<QByteArray> png;
  QByteArray base64;
  // Every size is made from the picked bytes, not from the previous result, so quality is lost
  // once only. Base64 takes 4 characters for 3 bytes, so the limit of 300000 allows a PNG of
  // 225000 bytes. When no size fits, base64 still holds the last try and the check after the loop
  // refuses it.
  for (const int target : kTargetSizes) {
    png = co_await shrink(*picked, target);
    if (!png) continue;
    base64 = png->toBase64();
    if (base64.size() <= kMaxBase64Chars) break;
  }
  if (!png || base64.size() > kMaxBase64Chars) throw FormatError(u"too large"_s);

  // The row is written before anything is published: if the write throws, the logo on screen and
  // loadedHotelId stay as they were.
  co_await write(hotelId, QString::fromLatin1(base64));
  logo().setValue(std::move(png));
  loadedHotelId = hotelId;
  co_return true;
}

QCoro::Task<void> HotelBranding::remove(QString hotelId) {
  co_await write(hotelId, std::nullopt);
  logo().setValue(std::nullopt);
}

void HotelBranding::clear() {
  loadedHotelId.reset();
  logo().setValue(std::nullopt);
}

QCoro::Task<std::optional<QByteArray>> HotelBranding::shrink(QByteArray picture, int target) {
  std::optional<QByteArray> result;
  // The references point into this coroutine's frame, which lives on while the await below is
  // pending; result is read only after the work has ended.
  const std::function<void()> work = [&result, &picture, target] {
    result = shrinkNow(picture, target);
  };
  co_await onWorkerThread(work);
  co_return result;
}

QCoro::Task<void> HotelBranding::write(QString hotelId, std::optional<QString> base64) {
  Row row;
  row.insert(u"provider_id"_s, hotelId);
  // Having no logo is written as an explicit null, which load reads back as none.
  row.insert(u"logo_b64"_s, base64 ? QJsonValue(*base64) : QJsonValue(QJsonValue::Null));
  row.insert(u"updated_at"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  co_await HotelSettingsStore::upsertSettings(row);
}

void HotelBranding::setPickerForTests(Picker picker) {
  testPicker = std::move(picker);
}

void HotelBranding::resetForTests() {
  testPicker = {};
  loadedHotelId.reset();
  logo().setValue(std::nullopt);
}
