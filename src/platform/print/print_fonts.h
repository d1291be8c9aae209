#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

// One face of a document font: a family with the weight that picks its file.
struct PrintFontFace {
  QString family;
  int weight = QFont::Normal;

  bool operator==(const PrintFontFace &) const = default;
};

// The bold and the regular face every document is drawn with.
struct PrintFontPair {
  PrintFontFace bold;
  PrintFontFace regular;

  bool operator==(const PrintFontPair &) const = default;
};

// The document fonts, found once for the run: the system's own document fonts (Tahoma, Arial,
// Segoe UI in the Windows font folder), else the Noto Sans Arabic files shipped in the
// program's data folder, else the installed Noto Sans Arabic, else Noto Sans Arabic fetched
// over https and taken only when its SHA-256 is the one the build names.
namespace PrintFonts {

// No document font could be had: says, in the desk's language, which files are missing
// and where they belong.
class Missing : public std::runtime_error {
public:
  explicit Missing(const QString &what) : std::runtime_error(what.toStdString()) {}
  QString text() const { return QString::fromStdString(what()); }
};

// A font file fetched on demand; without a digest nothing fetched is taken.
struct Download {
  QUrl url;
  QByteArray sha256; // lower-case hexadecimal
};

// Where the faces come from; tests put fakes in their place.
struct Sources {
  QString windowsFolder; // empty: the system has no such folder
  QString shippedFolder; // the fonts that come with the program; empty: none
  std::function<bool(const QString &path)> exists;
  // The file's bytes; none when it exists but cannot be read.
  std::function<std::optional<QByteArray>(const QString &path)> read;
  // Makes the bytes a usable font: its family, or none when they are no font.
  std::function<std::optional<QString>(const QByteArray &bytes)> install;
  // The styles of an installed family ("Regular", "Bold"...); empty when it is not installed.
  std::function<QStringList(const QString &family)> installedStyles;
  // The bytes at the address; throws when they cannot be had.
  std::function<QCoro::Task<QByteArray>(QUrl url)> fetch;
  Download regular;
  Download bold;
};

// The pair, found on the first call and kept for the run. Throws when no
// font can be had (a system font that cannot be read, a failed or refused download, more than
// 20 seconds for one download); nothing is kept then and the next call looks again.
QCoro::Task<PrintFontPair> load();

inline constexpr auto kNotoFamily = "Noto Sans Arabic";
inline constexpr auto kShippedRegular = "NotoSansArabic-Regular.ttf";
inline constexpr auto kShippedBold = "NotoSansArabic-Bold.ttf";
inline constexpr int kFetchSeconds = 20;

// The real sources of this machine.
Sources systemSources();
void setSourcesForTests(Sources sources);
void resetForTests(); // the real sources again, nothing kept

// Bytes checked against a digest: false for an empty digest.
bool digestMatches(const QByteArray &bytes, const QByteArray &sha256Hex);

} // namespace PrintFonts
