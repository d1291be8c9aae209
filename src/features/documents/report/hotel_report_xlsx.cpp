#include "features/documents/report/hotel_report_xlsx.h"

#include "features/documents/hotel_documents_pdf_service.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "platform/system/preferences.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <stdexcept>

#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace {

using Service = HotelDocumentsPdfService;

// A cell as it is stored: text, or a number (whole or decimal; the sheet keeps both as numbers).
struct Cell {
  QString text;
  std::optional<double> number;
};

// The longest text a spreadsheet cell holds.
constexpr qsizetype kCellLimit = 32767;

// A text too long for one cell, cut, saying so in the cell.
QString fitted(const QString &text) {
  if (text.size() <= kCellLimit) return text;
  const QString tail = u"… [قُطع النص: تتسع الخلية لـ 32767 حرفًا]"_s;
  qsizetype keep = kCellLimit - tail.size();
  if (text[keep - 1].isHighSurrogate()) --keep; // never half a character
  return text.left(keep) + tail;
}

// Amounts in the hotel's currency (its symbols, its code, and the dinar's) and plain counts become
// numbers; percentages, other currencies, dates and counts with a word stay text. A text becomes a number only when the number, written back the
// program's way (its digit grouping, as many decimals, the same currency), is that text again:
// a telephone number with its leading zero, "1,5" or a number of more digits than a double
// holds stays text. The first cell of a row is its label and always text.
Cell cell(const QString &text, bool first) {
  if (first || text.contains(u'%')) return {text, std::nullopt};
  QString shown = text.trimmed();
  const HotelCurrency &currency = HotelProfile::currency();
  QStringList symbols{u"د.ل"_s, u"LYD"_s};
  for (const QString &own : {currency.symAr, currency.symEn, currency.code})
    if (!own.trimmed().isEmpty() && !symbols.contains(own.trimmed())) symbols.append(own.trimmed());
  for (const QString &symbol : symbols)
    if (shown.endsWith(symbol)) {
      shown = shown.chopped(symbol.size());
      if (shown.endsWith(u' ')) shown.chop(1);
      break;
    }
  static const QRegularExpression num(
      uR"(^(-?)(\d{1,3}(?:([, \x{00A0}])\d{3}(?:\3\d{3})*)?|\d+)(?:\.(\d+))?$)"_s);
  for (const QChar mark : {QChar(0x200E), QChar(0x2066), QChar(0x2069)})
    shown.remove(mark);
  const QRegularExpressionMatch match = num.match(shown);
  if (!match.hasMatch()) return {text, std::nullopt};
  // Blanks group digits only where the hotel groups them so.
  const QString group = match.captured(3);
  if (!group.isEmpty() && group != u","_s && !HotelProfile::groupDigits(u"1000"_s).contains(group))
    return {text, std::nullopt};
  QString whole = match.captured(2);
  whole.remove(u',').remove(u' ').remove(QChar(0x00A0));
  const QString fraction = match.captured(4);
  const QString figure =
      match.captured(1) + whole + (fraction.isEmpty() ? QString() : u'.' + fraction);
  bool ok = false;
  const double value = figure.toDouble(&ok);
  if (!ok || QString::number(value, 'f', int(fraction.size())) != figure)
    return {text, std::nullopt};
  return {text, value};
}
class Sheet {
public:
  Sheet(lxw_workbook *book, lxw_worksheet *sheet) : sheet_(sheet) {
    heading_ = workbook_add_format(book);
    format_set_bold(heading_);
    format_set_align(heading_, LXW_ALIGN_RIGHT);
    plain_ = workbook_add_format(book);
    format_set_align(plain_, LXW_ALIGN_RIGHT);
  }

  // The cells as the next row, all in one style; no cells: a blank row.
  void row(const QStringList &cells, bool heading = false) {
    lxw_format *format = heading ? heading_ : plain_;
    for (qsizetype i = 0; i < cells.size(); ++i) {
      const Cell c = cell(cells[i], i == 0);
      lxw_error error = LXW_NO_ERROR;
      const auto column = lxw_col_t(i);
      if (c.number) {
        error = worksheet_write_number(sheet_, next_, column, *c.number, format);
      } else {
        const QByteArray utf8 = fitted(c.text).toUtf8();
        error = worksheet_write_string(sheet_, next_, column, utf8.constData(), format);
      }
      if (error != LXW_NO_ERROR) ok_ = false;
    }
    ++next_;
  }

  bool ok() const { return ok_; }

private:
  lxw_worksheet *sheet_;
  lxw_format *heading_ = nullptr;
  lxw_format *plain_ = nullptr;
  lxw_row_t next_ = 0;
  bool ok_ = true;
};

template <class... F> struct Overloaded : F... { using F::operator()...; };

void write(Sheet &sheet, const RBlock &block) {
  std::visit(Overloaded{
                 [&](const RNote &n) { sheet.row({n.text}); },
                 [&](const RColumns &c) {
                   sheet.row({c.title}, true);
                   // A chart's short figure ("6.8k") is written in full, as a
                   // number; a percentage stays as the chart shows it.
                   for (const RPoint &p : c.points) {
                     const QString shown = c.fmt(p.value);
                     sheet.row({p.label, shown.contains(u'%')
                                             ? shown
                                             : Money::fromUnits(p.value).plain()});
                   }
                 },
                 [&](const RBars &b) {
                   sheet.row({b.title}, true);
                   for (const RPoint &p : b.items)
                     sheet.row({p.label, b.fmt(p.value)});
                 },
                 [&](const RTable &t) {
                   sheet.row({t.title}, true);
                   sheet.row(t.headers, true);
                   for (const QStringList &r : t.rows)
                     sheet.row(r);
                   if (t.total) sheet.row(*t.total, true);
                 },
                 [&](const RKpis &k) {
                   for (const RKpi &tile : k.items) {
                     QStringList cells{tile.label, tile.value};
                     if (tile.sub) cells.append(*tile.sub);
                     sheet.row(cells);
                   }
                 },
             },
             block);
}

} // namespace

std::optional<QByteArray> HotelReportXlsx::build(const ReportDoc &doc) {
  // The library writes files only: the workbook goes through a folder of its own.
  const QTemporaryDir dir;
  if (!dir.isValid()) return std::nullopt;
  const QString path = dir.filePath(u"report.xlsx"_s);
  const QByteArray file = QFile::encodeName(path);
  QByteArray tmp = QFile::encodeName(dir.path());
  lxw_workbook_options options{};
  options.tmpdir = tmp.data();
  lxw_workbook *book = workbook_new_opt(file.constData(), &options);
  if (!book) return std::nullopt;
  lxw_worksheet *ws = workbook_add_worksheet(book, "Report");
  if (!ws) {
    workbook_close(book);
    return std::nullopt;
  }
  worksheet_right_to_left(ws);
  Sheet sheet(book, ws);
  sheet.row({doc.hotel}, true);
  sheet.row({doc.title}, true);
  sheet.row({doc.period});
  sheet.row({});
  for (const RBlock &block : doc.blocks) {
    write(sheet, block);
    sheet.row({});
  }
  worksheet_set_column(ws, 0, 0, 34, nullptr);
  worksheet_set_column(ws, 1, 7, 18, nullptr);
  if (workbook_close(book) != LXW_NO_ERROR || !sheet.ok()) return std::nullopt;
  QFile written(path);
  if (!written.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = written.readAll();
  if (bytes.isEmpty()) return std::nullopt;
  return bytes;
}

QCoro::Task<std::optional<QString>> HotelReportXlsx::save(ReportDoc doc, QString name) {
  const std::optional<QByteArray> bytes = build(doc);
  if (!bytes) throw std::runtime_error("the workbook could not be encoded");
  const QString key = QString::fromLatin1(Service::kPdfDirKey);
  const QString folder = Preferences::value(key).toString();
  const QString suggested = Service::cleanName(name) + u".xlsx"_s;
  auto choosing = Service::chooseSavePath(u"حفظ ملف Excel"_s, u"xlsx"_s, suggested, folder);
  const std::optional<QString> path = co_await std::move(choosing);
  if (!path) co_return std::nullopt;
  QSaveFile out(*path);
  if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit())
    throw std::runtime_error("the workbook could not be written: " +
                             out.errorString().toStdString());
  // Losing the remembered folder only costs the next dialog its start folder.
  Preferences::setValue(key, QFileInfo(*path).absolutePath());
  co_return path;
}
