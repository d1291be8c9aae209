#include "features/documents/report/hotel_report_xlsx.h"

#include "features/documents/hotel_documents_pdf_service.h"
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

// Amounts in dinars and plain counts become numbers; percentages, other currencies, dates and
// counts with a word stay text. The first cell of a row is its label and always text.
Cell cell(const QString &text, bool first) {
  if (first || text.contains(u'%')) return {text, std::nullopt};
  static const QRegularExpression num(uR"(^\s*(-?[\d,]*\.?\d+)\s*(?:د\.ل|LYD|%)?\s*$)"_s);
  const QRegularExpressionMatch match = num.match(text);
  if (!match.hasMatch()) return {text, std::nullopt};
  QString digits = match.captured(1);
  digits.remove(u',');
  bool ok = false;
  if (!digits.contains(u'.')) {
    const qint64 whole = digits.toLongLong(&ok);
    if (ok) return {text, double(whole)};
  }
  const double decimal = digits.toDouble(&ok);
  if (ok) return {text, decimal};
  return {text, std::nullopt};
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
        const QByteArray utf8 = c.text.toUtf8();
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
                   for (const RPoint &p : c.points)
                     sheet.row({p.label, c.fmt(p.value)});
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
  if (!bytes) co_return std::nullopt;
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
