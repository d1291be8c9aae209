/*
 * Turns the bytes of an exported punch list into pairs of employee code and time stamp. read()
 * picks a reader by the file name's ending, brings CSV lines and workbook rows to the same sparse
 * column-to-text form, finds the code, date and time columns in the first row and passes the later
 * rows through stamp(). The workbook path follows the package's relationships from the root to the
 * workbook and on to its first sheet, shared strings and styles, then streams the sheet's XML
 * once. What spoils the whole file leaves through fail() as an AttFileError carrying a sentence
 * for the user; a single bad row is counted as skipped and reading goes on.
 */
#include "features/shifts/attendance_file.h"

#include "features/hotel_common/business_clock.h"

#include <QDate>
#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace attfile {

const QString kUnreadable = u"تعذّرت قراءة الملف. تأكد أنه CSV أو Excel (xlsx)."_s;
// The figures in this sentence and the two below repeat kMaxFileBytes, kMaxRows and kMaxCells by
// hand, so a changed limit needs its sentence changed as well.
const QString kTooLarge = u"الملف أكبر من 20 ميغابايت؛ صدّر فترة أقصر من الجهاز."_s;
const QString kTooManyRows = u"الملف يزيد على 200000 سطر؛ صدّر فترة أقصر من الجهاز."_s;
const QString kTooManyCells = u"الملف يزيد على 2000000 خلية؛ صدّر فترة أقصر من الجهاز."_s;

namespace {

// Being noreturn, it lets a check guard the lines after it without a return of its own.
[[noreturn]] void fail(const QString &message) {
  throw AttFileError(message);
}

// ---------------------------------------------------------------- CSV

QStringList splitLine(const QString &line, QChar delimiter) {
  QStringList cells;
  QString cell;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line.at(i);
    if (c == u'"') {
      // Inside quotes a doubled quote stands for one literal quote, so "a ""b""" gives a "b"; the
      // second of the pair is stepped over so that it does not close the group.
      if (quoted && i + 1 < line.size() && line.at(i + 1) == u'"') {
        cell += u'"';
        ++i;
      } else {
        // A lone quote just switches grouping on or off and is not kept in the text.
        quoted = !quoted;
      }
    } else if (c == delimiter && !quoted) {
      cells << cell.trimmed();
      cell.clear();
    } else {
      cell += c;
    }
  }
  // No delimiter follows the last cell, so it is added here; a line ending in its delimiter, such
  // as "a,b,", gives three cells with the last one empty.
  cells << cell.trimmed();
  return cells;
}

// ---------------------------------------------------------------- XLSX

// The zip archive of a workbook, each part read whole, all of them within one
// bound on what they unpack to.
class Archive {
public:
  explicit Archive(const QByteArray &bytes) : bytes_(bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The source reads straight from bytes_ and does not own it (the 0), so bytes_ must stay
    // unchanged until the destructor has closed the archive.
    zip_source_t *src = zip_source_buffer_create(bytes_.constData(), zip_uint64_t(bytes_.size()),
                                                 0, &error);
    if (src) {
      zip_ = zip_open_from_source(src, ZIP_RDONLY, &error);
      // libzip takes over the source when the open succeeds; after a failed open it still belongs
      // to the caller and has to be freed here.
      if (!zip_) zip_source_free(src);
    }
    zip_error_fini(&error);
    // A throw from the constructor skips the destructor, which is fine at this point because no
    // archive is open.
    if (!zip_) fail(kUnreadable);
  }
  ~Archive() {
    // The archive was opened for reading, so it is closed without writing anything back.
    if (zip_) zip_discard(zip_);
  }
  // A copy would hold the same handle and close it a second time.
  Archive(const Archive &) = delete;
  Archive &operator=(const Archive &) = delete;

  bool has(const QString &name) const { return zip_name_locate(zip_, name.toUtf8(), 0) >= 0; }

  // The part's bytes; a missing part is empty unless required.
  QByteArray part(const QString &name, bool required = true) const {
    const zip_int64_t index = zip_name_locate(zip_, name.toUtf8(), 0);
    if (index < 0) {
      if (required) fail(kUnreadable);
      return {};
    }
    zip_stat_t st;
    zip_stat_init(&st);
    // The stated size is needed before reading: it feeds the bound below and fixes the size of the
    // buffer.
    if (zip_stat_index(zip_, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
      fail(kUnreadable);
    // A small file may unpack to a huge one.
    if (st.size > zip_uint64_t(kMaxUnpackedBytes) - unpacked_) fail(kTooLarge);
    // The sum runs over all parts read from this archive. The check above subtracts instead of
    // adding, so a huge stated size cannot wrap round; since unpacked_ stays within the limit, the
    // difference does not go below zero.
    unpacked_ += st.size;
    zip_file_t *f = zip_fopen_index(zip_, zip_uint64_t(index), 0);
    if (!f) fail(kUnreadable);
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    // The buffer starts uninitialized, so a read shorter than the stated size must fail, or
    // leftover memory would pass for file content.
    if (got < 0 || zip_uint64_t(got) != st.size) fail(kUnreadable);
    return out;
  }

private:
  QByteArray bytes_;
  zip_t *zip_ = nullptr;
  // Mutable because part() is const for its callers and still has to keep the running total.
  mutable zip_uint64_t unpacked_ = 0;
};

// A stream reader is also at its end after an error, so the parsing loops stop quietly on broken
// or cut-off XML. Calling this after each loop is what tells a finished document from a damaged
// one.
void requireWellFormed(const QXmlStreamReader &xml) {
  if (xml.hasError()) fail(kUnreadable);
}

// Relationship id -> target part, resolved against the folder of the part
// the relationships belong to; and the target of the first of a type.
struct Rels {
  QHash<QString, QString> byId;
  QHash<QString, QString> byType; // last segment of the type -> first target

  static Rels read(const Archive &zip, const QString &relsPart, const QString &baseDir) {
    Rels r;
    const QByteArray text = zip.part(relsPart, false);
    // A missing or empty part gives empty maps, not an error; parseXlsx() then falls back to the
    // usual workbook path, or fails when no sheet can be found.
    if (text.isEmpty()) return r;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement ||
          xml.name() != QLatin1String("Relationship"))
        continue;
      const QXmlStreamAttributes a = xml.attributes();
      const QString target = a.value("Target"_L1).toString();
      // A target with a leading slash counts from the package root, any other from baseDir. With
      // baseDir "xl", both "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" become
      // "xl/worksheets/sheet1.xml", the form in which zip entries are named.
      const QString path = target.startsWith(u'/')
                               ? QDir::cleanPath(target.mid(1))
                               : QDir::cleanPath(baseDir.isEmpty() ? target
                                                                   : baseDir + u'/' + target);
      r.byId.insert(a.value("Id"_L1).toString(), path);
      // The type is a URI whose front part differs between the transitional and strict variants of
      // the format, so the lookup goes by its last segment alone.
      const QString type = a.value("Type"_L1).toString().section(u'/', -1);
      if (!r.byType.contains(type)) r.byType.insert(type, path);
    }
    requireWellFormed(xml);
    return r;
  }
};

QString folderOf(const QString &part) {
  return part.contains(u'/') ? part.section(u'/', 0, -2) : QString();
}
// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; a part at the root gives "_rels/" and its
// name without a folder before it.
QString relsOf(const QString &part) {
  const QString dir = folderOf(part);
  const QString file = part.section(u'/', -1);
  return (dir.isEmpty() ? QString() : dir + u'/') + u"_rels/"_s + file + u".rels"_s;
}

// The text of an element's <t> children (a shared or inline string, rich
// runs joined; phonetic runs left out). The reader stands on its start.
QString stringItem(QXmlStreamReader &xml) {
  QString out;
  // Both <si> and <is> are read here, so the closing tag is recognised by the name the reader
  // stood on at the start.
  const QString end = xml.name().toString();
  int phonetic = 0;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      // While the count is above zero, <t> elements belong to a reading aid and would otherwise be
      // added to the visible text.
      if (xml.name() == QLatin1String("rPh")) ++phonetic;
      else if (xml.name() == QLatin1String("t") && phonetic == 0) out += xml.readElementText();
    } else if (token == QXmlStreamReader::EndElement) {
      if (xml.name() == QLatin1String("rPh")) --phonetic;
      else if (xml.name() == end) break;
    }
  }
  return out;
}

QStringList sharedStrings(const Archive &zip, const QString &part) {
  QStringList out;
  const QByteArray text = part.isEmpty() ? QByteArray() : zip.part(part, false);
  if (text.isEmpty()) return out;
  QXmlStreamReader xml(text);
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si")) {
      // Cells refer to these strings by position, so an empty item must take its place in the list
      // too; dropping one would shift all that follow.
      if (out.size() >= kMaxCells) fail(kTooManyCells);
      out << stringItem(xml);
    }
  requireWellFormed(xml);
  return out;
}

enum class Shown { Number, Date, Time, DateTime };

// How a number format shows a number: as a date, a time, both, or a number.
Shown shownBy(int id, const QString &code) {
  // Built-in formats are known by their id and usually have no code in the file: 14 to 17 are
  // dates, 22 is date with time, 18 to 21 and 45 to 47 are times.
  if ((id >= 14 && id <= 17) || id == 22) return id == 22 ? Shown::DateTime : Shown::Date;
  if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return Shown::Time;
  if (code.isEmpty()) return Shown::Number;
  // Gathers the code without quoted text, bracketed parts and escaped characters, whose letters
  // say nothing about dates. "[Red]0.00" becomes "0.00"; with the bracket kept, the d of Red would
  // make it a date.
  QString plain;
  bool quoted = false, bracket = false;
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar c = code.at(i);
    if (c == u'"') quoted = !quoted;
    else if (quoted) continue;
    else if (c == u'[') bracket = true;
    else if (c == u']') bracket = false;
    else if (bracket) continue;
    else if (c == u'\\' || c == u'_' || c == u'*') ++i; // the next character is literal
    else plain += c.toLower();
  }
  // Sections after the first serve negative numbers, zero and text, so "yyyy-mm-dd;@" is judged by
  // "yyyy-mm-dd".
  plain = plain.section(u';', 0, 0);
  const bool date = plain.contains(u'y') || plain.contains(u'd');
  const bool time = plain.contains(u'h') || plain.contains(u's');
  if (date && time) return Shown::DateTime;
  if (date) return Shown::Date;
  if (time) return Shown::Time;
  // The letter m may mean months or minutes, so it is consulted last, when no y, d, h or s has
  // settled the matter; "mmm" then reads as a date.
  if (plain.contains(u'm') && !plain.contains(u'0') && !plain.contains(u'#')) return Shown::Date;
  return Shown::Number;
}

// Style index -> how its cells show numbers.
QList<Shown> cellStyles(const Archive &zip, const QString &part) {
  QList<Shown> out;
  const QByteArray text = part.isEmpty() ? QByteArray() : zip.part(part, false);
  if (text.isEmpty()) return out;
  QXmlStreamReader xml(text);
  // The format's schema puts the custom number formats ahead of cellXfs, so this map is filled by
  // the time the xf entries look up their codes.
  QHash<int, QString> custom;
  // Other style tables hold xf elements too, but a cell's style index counts those inside cellXfs,
  // so the rest must stay out of the list.
  bool inXfs = false;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      if (xml.name() == QLatin1String("numFmt")) {
        custom.insert(xml.attributes().value("numFmtId"_L1).toInt(),
                      xml.attributes().value("formatCode"_L1).toString());
      } else if (xml.name() == QLatin1String("cellXfs")) {
        inXfs = true;
      } else if (inXfs && xml.name() == QLatin1String("xf")) {
        const int id = xml.attributes().value("numFmtId"_L1).toInt();
        out << shownBy(id, custom.value(id));
      }
    } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
      inXfs = false;
    }
  }
  requireWellFormed(xml);
  return out;
}

QString numberText(const QString &raw, Shown shown, bool from1904) {
  bool ok = false;
  const double v = raw.toDouble(&ok);
  // Text that is no finite number is handed back as it stands, to be judged later by stamp() or
  // taken as a code.
  if (!ok || !std::isfinite(v)) return raw;
  if (shown != Shown::Number && v >= 0 && v < 2958466) { // up to 9999-12-31
    // A serial counts days, with the time as a fraction that binary cannot hold exactly, so it is
    // rounded to whole seconds before being split. 46323.334027778 gives 46323 days and 28860
    // seconds: 2026-10-28 08:01:00. Truncating could show 08:00:59.
    const qint64 secs = std::llround(v * 86400.0);
    // The 1900 system counts a 29 February 1900 that did not exist; starting from 30 December 1899
    // makes up for it, so serials from 1 March 1900 on are right. The 1904 system has its first
    // day as 0.
    const QDate base = from1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const QDate day = base.addDays(secs / 86400);
    const QTime time = QTime(0, 0).addSecs(int(secs % 86400));
    const QString t = time.toString(u"HH:mm:ss"_s);
    if (shown == Shown::Time) return t;
    if (shown == Shown::Date) return day.toString(u"yyyy-MM-dd"_s); // as the sheet shows it
    return day.toString(u"yyyy-MM-dd"_s) + u' ' + t;
  }
  // Whole numbers are written without a fraction or exponent, so a code stored as "1.7E1" comes
  // out as "17" and matches the same code elsewhere.
  if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(qint64(v));
  // Fifteen digits drop binary noise: 0.30000000000000004 comes out as 0.3.
  return QString::number(v, 'g', 15);
}

// "BC12" -> 54 (from 0); -1 when the reference has no letters.
int columnOf(QStringView ref) {
  int col = 0;
  qsizetype i = 0;
  for (; i < ref.size() && ref.at(i).isLetter(); ++i) {
    // Letters are digits of base 26 that start at 1: B gives 2, C gives 2 * 26 + 3 = 55, and the
    // return takes off 1 for 54.
    col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
    // 16384 is XFD, the last column a sheet can have; stopping there also keeps a long run of
    // letters from overflowing col.
    if (col > 16384) return -1;
  }
  return i == 0 ? -1 : col - 1;
}

} // namespace

Table parseCsv(const QString &text) {
  // The pair \r\n stands first so that it is taken as one break.
  static const QRegularExpression breaks(u"\r\n|\r|\n"_s);
  QStringList lines = text.split(breaks);
  lines.removeIf([](const QString &l) { return l.trimmed().isEmpty(); });
  if (lines.isEmpty()) return {};
  // One line more than kMaxRows is allowed, for the header.
  if (lines.size() > kMaxRows + 1) fail(kTooManyRows);
  QChar delimiter = u',';
  qsizetype most = 0;
  for (const QChar d : {QChar(u','), QChar(u';'), QChar(u'\t')}) {
    const qsizetype pieces = lines.first().count(d) + 1;
    // Strictly greater, so a tie keeps the earlier candidate. A first line with no delimiter at
    // all counts one piece for each, and the comma stays.
    if (pieces > most) {
      most = pieces;
      delimiter = d;
    }
  }
  Table rows;
  rows.reserve(lines.size());
  qsizetype cells = 0;
  for (const QString &l : std::as_const(lines)) {
    // Counted before the split (a quoted delimiter counts too), so that one
    // long line is refused before it is cut up.
    if ((cells += l.count(delimiter) + 1) > kMaxCells) fail(kTooManyCells);
    rows << splitLine(l, delimiter);
  }
  return rows;
}

Sheet parseXlsx(const QByteArray &bytes, const Progress &progress) {
  if (bytes.size() > kMaxFileBytes) fail(kTooLarge);
  const Archive zip(bytes);
  const Rels root = Rels::read(zip, u"_rels/.rels"_s, QString());
  QString book = root.byType.value(u"officeDocument"_s);
  // A package whose root relationships are absent or point nowhere is still tried at the customary
  // path.
  if (book.isEmpty() || !zip.has(book)) book = u"xl/workbook.xml"_s;

  // The first sheet of the workbook, and its date system.
  QString firstSheetId;
  bool from1904 = false;
  {
    QXmlStreamReader xml(zip.part(book));
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      if (xml.name() == QLatin1String("workbookPr")) {
        const auto v = xml.attributes().value("date1904"_L1);
        from1904 = v == QLatin1String("1") || v == QLatin1String("true");
      } else if (xml.name() == QLatin1String("sheet") && firstSheetId.isEmpty()) {
        // The sheet element also carries a sheetId, which is not the link to its part. The wanted
        // id is the namespaced one (r:id); any namespace is accepted, as its URI differs between
        // variants of the format.
        for (const QXmlStreamAttribute &a : xml.attributes())
          if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
            firstSheetId = a.value().toString();
      }
    }
    requireWellFormed(xml);
  }
  const Rels rels = Rels::read(zip, relsOf(book), folderOf(book));
  const QString sheet = rels.byId.value(firstSheetId);
  if (sheet.isEmpty()) fail(kUnreadable);
  const QStringList strings = sharedStrings(zip, rels.byType.value(u"sharedStrings"_s));
  const QList<Shown> styles = cellStyles(zip, rels.byType.value(u"styles"_s));

  Sheet rows;
  const QByteArray sheetText = zip.part(sheet);
  QXmlStreamReader xml(sheetText);
  Cells row;
  int next = 0; // the column of a cell that gives none
  qint64 cells = 0;
  int shown = -1;
  bool inRow = false;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("row")) {
      inRow = false;
      // Empty rows leave no trace, so positions in the result are not the sheet's row numbers, and
      // the first row holding text becomes the header.
      if (!row.isEmpty()) {
        // Checked before the append, so the result may reach kMaxRows + 1 rows: the header and
        // 200000 lines.
        if (rows.size() > kMaxRows) fail(kTooManyRows);
        rows << row;
      }
      if (progress && !sheetText.isEmpty()) {
        // The offset counts characters and the size counts bytes, so this is an estimate that runs
        // low on non-Latin text. It stops at 99 because the checks and the punches are still to
        // come.
        const int percent = int(std::min<qint64>(99, xml.characterOffset() * 100 / sheetText.size()));
        // Reported when the whole percent changes, not for each row, which keeps a long sheet from
        // flooding the receiver.
        if (percent != shown) progress(shown = percent);
      }
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("row")) {
      inRow = true;
      row.clear();
      next = 0;
      continue;
    }
    if (!inRow || xml.name() != QLatin1String("c")) continue;
    if (++cells > kMaxCells) fail(kTooManyCells);
    const QXmlStreamAttributes a = xml.attributes();
    const QString type = a.value("t"_L1).toString();
    const qsizetype style = a.hasAttribute("s"_L1) ? a.value("s"_L1).toInt() : -1;
    // A cell may leave out its reference and then stands right after the one before it: following
    // A1 and C1 it lands in column 3, which is D.
    int col = a.hasAttribute("r"_L1) ? columnOf(a.value("r"_L1)) : next;
    if (col < 0) col = next;
    next = col + 1;
    QString raw, inlineText;
    bool isInline = false;
    // Reads on to the cell's own closing tag, so the outer loop does not see the children.
    while (!xml.atEnd()) {
      const auto t = xml.readNext();
      if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c")) break;
      if (t != QXmlStreamReader::StartElement) continue;
      if (xml.name() == QLatin1String("v")) {
        raw = xml.readElementText();
      } else if (xml.name() == QLatin1String("is")) {
        isInline = true;
        inlineText = stringItem(xml);
      } else {
        xml.skipCurrentElement(); // a formula's text
      }
    }
    QString value;
    if (type == u"s"_s) {
      bool ok = false;
      const int i = raw.toInt(&ok);
      // A shared string cell holds an index into the list. One that points outside it means the
      // parts do not fit together, so the whole file is refused instead of guessing a text.
      if (!ok || i < 0 || i >= strings.size()) fail(kUnreadable);
      value = strings.at(i);
    } else if (type == u"inlineStr"_s || isInline) {
      value = inlineText;
    } else if (type == u"str"_s || type == u"e"_s || type == u"d"_s) {
      value = raw;
    } else if (type == u"b"_s) {
      value = raw == u"1"_s ? u"TRUE"_s : u"FALSE"_s;
    } else if (!raw.isEmpty()) {
      // A missing or out-of-range style leaves the value a plain number.
      value = numberText(raw, style >= 0 && style < styles.size() ? styles.at(style) : Shown::Number,
                         from1904);
    }
    value = value.trimmed();
    // Should a column come twice in a row, the later cell decides, even when it is empty: it then
    // removes the earlier text.
    if (value.isEmpty()) row.remove(col);
    else row.insert(col, value);
  }
  requireWellFormed(xml);
  return rows;
}

std::optional<QString> stamp(const QString &input) {
  QString text = input.trimmed();
  // With the T of an ISO stamp turned into a space, the patterns below need to know one separator.
  text.replace(u'T', u' ');
  if (text.isEmpty()) return std::nullopt;

  // One rule finds the half-day markers and removes them: AM/PM in any case,
  // also right after the digits, and the Arabic ص/م, standing as words.
  static const QRegularExpression marker(u"(?<!\\p{L})(am|pm|ص|م)(?!\\p{L})"_s,
                                         QRegularExpression::CaseInsensitiveOption);
  bool afternoon = false, morning = false;
  // The lookarounds refuse neighbouring letters but allow digits, so "08:01PM" counts while an
  // "am" inside a word does not.
  for (auto it = marker.globalMatch(text); it.hasNext();) {
    const QString m = it.next().captured(1).toLower();
    if (m == u"pm"_s || m == u"م"_s) afternoon = true;
    else morning = true;
  }
  text.remove(marker);
  text = text.simplified();

  // After a time: a zone (discarded: every punch is on the hotel clock) and a
  // fraction of a second. A date alone keeps its ending.
  static const QRegularExpression tail(
      u"^(.*?\\d:\\d{2}(?::\\d{2})?)(?:\\.\\d+)?\\s*(?:[zZ]|[+-]\\d{2}:?\\d{2})?$"_s);
  // "2026-10-28 08:01:00.250+03:00" is cut to "2026-10-28 08:01:00": the clock reading is kept as
  // it is, not converted from its zone.
  if (const auto m = tail.match(text); m.hasMatch()) text = m.captured(1).trimmed();

  static const QRegularExpression yearFirst(
      u"^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"_s);
  // With the year last, the day is taken first: 03/04/2026 is 3 April.
  static const QRegularExpression dayFirst(
      u"^(\\d{1,2})[-/.](\\d{1,2})[-/.](\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"_s);
  int y = 0, mo = 0, d = 0;
  QRegularExpressionMatch m = yearFirst.match(text);
  if (m.hasMatch()) {
    y = m.captured(1).toInt();
    mo = m.captured(2).toInt();
    d = m.captured(3).toInt();
  } else if (m = dayFirst.match(text); m.hasMatch()) {
    d = m.captured(1).toInt();
    mo = m.captured(2).toInt();
    y = m.captured(3).toInt();
  } else {
    return std::nullopt;
  }
  // Groups 4 to 6 hold the time in both patterns, so one reading serves either. Groups that did
  // not match give 0, which makes a date alone midnight.
  int h = m.captured(4).toInt(), mi = m.captured(5).toInt();
  const int s = m.captured(6).toInt();
  // 8 PM becomes 20 and 12 PM stays 12, while 12 AM becomes 0. An hour already written in 24-hour
  // form, such as 20:01 PM, is left alone.
  if (afternoon && h < 12) h += 12;
  if (morning && h == 12) h = 0;
  // A day or time that does not exist is no punch (31 February, 08:01:75).
  if (!QDate::isValid(y, mo, d) || h > 23 || mi > 59 || s > 59) return std::nullopt;
  const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  return QString::number(y) + u'-' + two(mo) + u'-' + two(d) + u'T' + two(h) + u':' + two(mi) +
         u':' + two(s) + u"+02:00"_s;
}

int findColumn(const QStringList &headers, const QStringList &words, const QStringList &nots,
               int skip) {
  for (int i = 0; i < headers.size(); ++i) {
    if (i == skip) continue;
    const QString &h = headers.at(i);
    // The exclusions are tested first, so a header with a forbidden word is passed over even if it
    // also holds a wanted one. Among the rest the leftmost header wins, whatever the order of the
    // words.
    if (std::any_of(nots.cbegin(), nots.cend(), [&](const QString &n) { return h.contains(n); }))
      continue;
    if (std::any_of(words.cbegin(), words.cend(), [&](const QString &w) { return h.contains(w); }))
      return i;
  }
  return -1;
}

Punches read(const QString &fileName, const QByteArray &bytes, const Progress &progress) {
  if (bytes.size() > kMaxFileBytes) fail(kTooLarge);
  Sheet rows;
  if (fileName.toLower().endsWith(u".xlsx"_s)) {
    rows = parseXlsx(bytes, progress);
  } else {
    // CSV text never holds a NUL; a binary file chosen by mistake does.
    if (bytes.contains('\0')) fail(kUnreadable);
    const Table lines = parseCsv(QString::fromUtf8(bytes));
    rows.reserve(lines.size());
    // Brings CSV rows to the same sparse form as workbook rows, with empty cells left out, so that
    // everything below handles one shape.
    for (const QStringList &line : lines) {
      Cells cells;
      for (int i = 0; i < line.size(); ++i)
        if (!line.at(i).isEmpty()) cells.insert(i, line.at(i));
      rows << cells;
    }
  }
  // At least a header and one line are needed; this also makes the rows.first() calls below valid.
  if (rows.size() < 2) fail(u"الملف فارغ أو بلا بيانات."_s);

  // The header's cells in column order; a match is turned back into its column.
  const QList<int> columns = rows.first().keys();
  QStringList headers;
  for (const QString &h : std::as_const(rows.first()))
    headers << h.toLower();
  // The exclusions keep "Employee Name" from being taken for the code through its "employee", and
  // keep date and time columns out of the running.
  const int codeAt = findColumn(headers,
                                {u"userid"_s, u"user id"_s, u"user_id"_s, u"employee"_s, u"badge"_s,
                                 u"code"_s, u"رمز"_s, u"كود"_s, u"رقم"_s, u"id"_s, u"no"_s},
                                {u"name"_s, u"اسم"_s, u"date"_s, u"time"_s});
  const int dateAt = findColumn(headers, {u"date"_s, u"تاريخ"_s});
  // Skipping the date column keeps a single "DateTime" header from being used twice; it then
  // supplies the whole stamp on its own.
  const int timeAt = findColumn(headers, {u"time"_s, u"وقت"_s, u"ساعة"_s}, {}, dateAt);
  const int code = codeAt < 0 ? -1 : columns.at(codeAt);
  const int date = dateAt < 0 ? -1 : columns.at(dateAt);
  const int time = timeAt < 0 ? -1 : columns.at(timeAt);
  if (code < 0 || (date < 0 && time < 0))
    fail(u"لم أتعرّف على أعمدة الرقم والوقت. سمِّ الأعمدة مثل: UserID و Time (أو Date و Time)."_s);

  Punches p;
  p.codeHeader = rows.first().value(code);
  if (date >= 0) p.timeHeaders << rows.first().value(date);
  if (time >= 0) p.timeHeaders << rows.first().value(time);
  QSet<QString> codes;
  // One year ahead is let through, so a device clock running slightly fast around New Year does
  // not lose its punches.
  const int lastYear = BusinessClock::hotelDate().year() + 1;
  for (qsizetype r = 1; r < rows.size(); ++r) {
    const Cells &row = rows.at(r);
    QString c = row.value(code);
    // An export that writes codes as decimals gives "17.0"; cutting the ending makes it the same
    // employee as "17".
    if (c.endsWith(u".0"_s)) c.chop(2);
    const QString when = date >= 0 && time >= 0 ? row.value(date) + u' ' + row.value(time)
                         : date >= 0            ? row.value(date)
                                                : row.value(time);
    std::optional<QString> ts = c.isEmpty() ? std::nullopt : stamp(when);
    // A year a device's clock never meant: unset, or a typing slip.
    if (const int year = ts ? ts->section(u'-', 0, 0).toInt() : 0; year < 2000 || year > lastYear)
      ts.reset();
    if (!ts) {
      ++p.skipped;
      continue;
    }
    // Collected after the checks, so a code found only on skipped lines does not raise the count
    // in the preview.
    codes.insert(c);
    p.punches << Punch{c, *ts};
  }
  if (p.punches.isEmpty())
    fail(u"لم أجد حركات صالحة. صيغة الوقت المقبولة: 2026-10-28 08:01 أو 28/10/2026 08:01."_s);
  p.distinctCodes = int(codes.size());
  return p;
}

QString previewText(const Punches &p) {
  QString t = u"%1 حركة لـ %2 رمز بصمة"_s.arg(p.punches.size()).arg(p.distinctCodes);
  if (p.skipped > 0) t += u" (تجاهلتُ %1 سطراً غير صالح)"_s.arg(p.skipped);
  // Needs at least one punch, which read() guarantees by failing when it finds none.
  const Punch &first = p.punches.first();
  QString firstAt = first.timestamp;
  firstAt.replace(u'T', u' ');
  // The first 16 characters of the stamp, used below, end at the minutes: "2026-10-28 08:01".
  t += u".\nالعمود المعتمد للرقم: «"_s + p.codeHeader + u"»، وللوقت: «"_s +
       p.timeHeaders.join(u" + "_s) + u"».\nأول حركة: "_s + first.code + u" — "_s +
       firstAt.left(16) +
       u"\n\nأول بصمة في اليوم حضور وآخرها انصراف، وتُدمج مع حضور المنظومة (الأقدم للحضور "
       u"والأحدث للانصراف)."_s;
  return t;
}

} // namespace attfile
