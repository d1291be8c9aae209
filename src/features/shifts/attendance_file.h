#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

// Reading the punch files that fingerprint devices export (CSV, TXT read as
// CSV, XLSX): rows of trimmed cell texts, the first row the header, and the
// punches found in them. Every read is bounded; a file it cannot read gives
// an AttFileError with the sentence to show.
namespace attfile {

using Table = QList<QStringList>;
// The cells of a row that hold text, by column (from 0): a cell far to the
// right costs no more than one beside the first.
using Cells = QMap<int, QString>;
using Sheet = QList<Cells>;
// How far the reading has gone, 0 to 100; called on the reading's thread.
using Progress = std::function<void(int percent)>;

inline constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;
inline constexpr int kMaxRows = 200000;
inline constexpr int kMaxCells = 2000000;
// What a workbook's parts may unpack to, all together.
inline constexpr qint64 kMaxUnpackedBytes = 100 * 1024 * 1024;

class AttFileError : public std::runtime_error {
public:
  explicit AttFileError(const QString &message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

extern const QString kUnreadable;
extern const QString kTooLarge;
extern const QString kTooManyRows;
extern const QString kTooManyCells;

// Lines (LF, CRLF or CR; blank lines dropped) split at the delimiter of ",",
// ";" and tab that splits the first line most; double quotes group.
Table parseCsv(const QString &text);
// The first sheet of a workbook, the cells that hold text (numbers as digits,
// dates in the forms stamp() reads); rows with no text dropped.
Sheet parseXlsx(const QByteArray &bytes, const Progress &progress = {});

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
// or without a single readable punch. A punch before 2000 or after next year
// on the hotel clock is a line skipped.
Punches read(const QString &fileName, const QByteArray &bytes, const Progress &progress = {});
// The preview's text.
QString previewText(const Punches &p);

} // namespace attfile
