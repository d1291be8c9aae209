#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// Reading the punch files that fingerprint devices export (CSV, TXT read as
// CSV, XLSX): rows of trimmed cell texts, the first row the header, and the
// punches found in them. Every read is bounded; a file it cannot read gives
// an AttFileError with the sentence to show.
namespace attfile {

using Table = QList<QStringList>;

inline constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;
inline constexpr int kMaxRows = 200000;

class AttFileError : public std::runtime_error {
public:
  explicit AttFileError(const QString &message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

extern const QString kUnreadable;
extern const QString kTooLarge;
extern const QString kTooManyRows;

// Lines (LF, CRLF or CR; blank lines dropped) split at the delimiter of ",",
// ";" and tab that splits the first line most; double quotes group.
Table parseCsv(const QString &text);
// The first sheet of a workbook, every cell as text (numbers as digits,
// dates in the forms stamp() reads); rows with no text dropped.
Table parseXlsx(const QByteArray &bytes);

// A punch time as a time stamp of the hotel clock ("2026-10-28T08:01:00+02:00"),
// or none when the text is no punch time or names a day or time that does not exist.
std::optional<QString> stamp(const QString &text);

// The first header (lower case) that contains one of `words` and none of
// `nots`, passing over column `skip`; -1 when there is none.
int findColumn(const QStringList &headers, const QStringList &words, const QStringList &nots = {},
               int skip = -1);

struct Punch {
  QString code;
  QString timestamp;
};

// The punches of a file and what the preview tells of them.
struct Punches {
  QList<Punch> punches;
  int skipped = 0;
  int distinctCodes = 0;
  QString codeHeader;
  QStringList timeHeaders; // the date column, the time column, those that exist
};

// Reads a chosen file (by its name's ending) into punches; AttFileError with
// the sentence for a file too large, unreadable, empty, without the columns,
// or without a single readable punch.
Punches read(const QString &fileName, const QByteArray &bytes);
// The preview's text.
QString previewText(const Punches &p);

} // namespace attfile
