#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// Holds the hotel logo's PNG bytes (or none); changed() on every publish.
class HotelLogoNotifier : public QObject {
  Q_OBJECT
public:
  const std::optional<QByteArray> &value() const { return value_; }
  void setValue(std::optional<QByteArray> value);

signals:
  void changed();

private:
  friend class HotelBranding;
  HotelLogoNotifier() = default;
  std::optional<QByteArray> value_;
};

// The process-wide hotel logo, kept as Base64 PNG in the hotel's settings row
// so that it reaches every device of the hotel. All members are static.
class HotelBranding {
public:
  HotelBranding() = delete;

  // The stored text never exceeds this, so the settings row stays small.
  static constexpr int kMaxBase64Chars = 300000;
  // Longer side of the stored picture, tried from the largest down.
  static constexpr int kTargetSizes[] = {400, 256, 160};

  static HotelLogoNotifier &logo();
  static std::optional<QByteArray> bytes() { return logo().value(); }

  // Reads the hotel's logo from the replica. Never throws: a failed read keeps
  // the logo of the same hotel and shows none for another one.
  static QCoro::Task<void> load(QString hotelId);
  // Lets the user choose a picture, shrinks it and stores it. False when the
  // user chose nothing. Throws FormatError("empty" or "too large") for a
  // picture that cannot be used, before anything is stored, and what the
  // local write throws.
  static QCoro::Task<bool> pickAndSave(QString hotelId, QWidget *dialogParent = nullptr);
  // Stores no logo. Throws what the local write throws; the logo then stays.
  static QCoro::Task<void> remove(QString hotelId);
  static void clear();

  // The picture re-encoded as PNG with its longer side at most target pixels
  // (never enlarged); none when it does not decode. Runs off the UI thread.
  static QCoro::Task<std::optional<QByteArray>> shrink(QByteArray picture, int target);

  // What the file dialog gives: none when the user chose nothing, else the
  // file's bytes (empty when the file could not be read).
  using Picker = std::function<QCoro::Task<std::optional<QByteArray>>(QWidget *)>;
  static void setPickerForTests(Picker picker);
  static void resetForTests();

private:
  static QCoro::Task<void> write(QString hotelId, std::optional<QString> base64);
};
