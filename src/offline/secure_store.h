#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Device-bound sealing of secret texts ("dp1:" + Base64 of the protected
// block), and the per-install pepper behind document sealing.
class SecureStore {
public:
  static inline const QString kPrefix = QStringLiteral("dp1:");

  // The "dp1:" form; empty when the device cannot seal. A secret is never
  // handed back in the clear for storing.
  static std::optional<QString> seal(const QString &text);
  // A text without the prefix comes back unchanged; a sealed one opened, or
  // empty when it does not open (another user or machine, damaged).
  static std::optional<QString> open(const QString &text);
  static bool isSealed(const QString &text) { return text.startsWith(kPrefix); }

  // The 32 pepper bytes of this installation, kept sealed in the file ".dk" of
  // the pepper folder. Made only when no ".dk" exists; a ".dk" that exists but
  // cannot be read or opened is left untouched and the pepper is unavailable
  // for the rest of the run, so nothing is sealed under a second key.
  static std::optional<QByteArray> pepper();
  static void setPepperFolder(const QString &folder);
  static QString pepperFile();
};
