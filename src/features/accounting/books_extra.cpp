/*
 * Turns bookkeeping actions into named calls on OfflineClient, and reads pasted bank statements
 * into rows. The methods for stock, assets, bank and settings pack their arguments under "p_" keys
 * and unpack the reply through map(), count(), list() or n(). parseStatement() works on text
 * alone: each line is trimmed, split into fields and read as date, description, amount and
 * optional reference, and a line that could be misread is refused, not guessed. Its rows have the
 * form importLines() takes. The bx helpers turn JSON values, form text and errors into what a
 * screen can show.
 */
#include "features/accounting/books_extra.h"

#include "features/hotel_common/hs_format.h"
#include "offline/failure_text.h"
#include "offline/offline_client.h"
#include "offline/reply.h"
#include "platform/backend/backend_error.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Gives dates the form year-month-day, as in "2024-03-05". An invalid date becomes an empty
// string, so callers must pass a valid one.
QString isoDate(const QDate &date) {
  return date.toString(Qt::ISODate);
}

// Fields split at tabs and semicolons, or, in a line without either, at
// commas outside double quotes; each trimmed, then stripped of its quotes. A
// grouped amount ("1,500.50") inside a line of tabs or semicolons stays one field.
QStringList splitFields(const QString &line) {
  // quotesAfter[i] counts the double quotes from position i to the end. The extra last entry stays
  // 0, so looking one past the last character is allowed.
  QList<int> quotesAfter(line.size() + 1, 0);
  for (qsizetype i = line.size() - 1; i >= 0; --i)
    quotesAfter[i] = quotesAfter[i + 1] + (line[i] == u'"' ? 1 : 0);
  const bool commas = !line.contains(u'\t') && !line.contains(u';');
  QStringList fields;
  QString cur;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    // A comma splits when an even number of quotes follows it. In 2024-03-05,"Rent, May",250 one
    // quote follows the comma after Rent, so it stays in the text, and the line gives three
    // fields. Tabs and semicolons split even between quotes.
    const bool split =
        c == u'\t' || c == u';' || (commas && c == u',' && quotesAfter[i + 1] % 2 == 0);
    if (split) {
      fields << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last field has no separator after it, so it is added here. A line ending in a comma
  // therefore yields an empty last field.
  fields << cur;
  for (QString &f : fields)
    f = f.trimmed().remove(u'"');
  return fields;
}

// An amount of a statement line: an optional sign, then digits with the point
// or the comma as the decimal mark and the other one grouping thousands. A
// lone separator before three digits ("1,500", "1.500") reads two ways and is
// refused as ambiguous; so is any text the rule does not read.
struct ReadAmount {
  // Empty with ambiguous false means the text is no amount; empty with ambiguous true means it has
  // two readings.
  std::optional<double> value;
  bool ambiguous = false;
};
// Arabic digits and separators to ASCII, without spaces.
QString latin(QString text) {
  // The Arabic decimal mark becomes a point, while the Arabic thousands mark is simply dropped,
  // since it has one meaning. Arabic 1500 written with that mark is thus read as 1500 and not
  // refused as ambiguous.
  text.replace(QChar(0x066B), u'.');
  text.remove(QChar(0x066C));
  text.remove(u' ');
  text.remove(QChar(0x00A0));
  for (QChar &c : text)
    if (c.unicode() >= 0x0660 && c.unicode() <= 0x0669) c = QChar(u'0' + (c.unicode() - 0x0660));
  return text;
}

// Whole numbers are read directly, and the rest is sorted by which marks occur and how often.
// "1,500.50" gives 1500.5, "1.234.567" gives 1234567, "12,5" gives 12.5, and "1,500" is ambiguous.
ReadAmount readAmount(const QString &written) {
  const QString text = latin(written);
  static const QRegularExpression plain(QStringLiteral("^[+-]?[0-9]+(?:[eE][+-]?[0-9]+)?$"));
  static const QRegularExpression shape(QStringLiteral("^([+-]?)([0-9]+(?:[.,][0-9]+)*)$"));
  const auto number = [](const QString &t) -> ReadAmount {
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Text too large for a double, such as "1e999", counts as unreadable and does not become
    // infinity.
    if (!ok || !std::isfinite(v)) return {};
    return {v};
  };
  // After this line a text that matches shape contains at least one point or comma, because plain
  // digits have been dealt with. The code below relies on that when it looks for the mark.
  if (plain.match(text).hasMatch()) return number(text);
  const auto m = shape.match(text);
  if (!m.hasMatch()) return {};
  const QString sign = m.captured(1);
  const QString body = m.captured(2);
  const auto grouped = [](const QString &whole, QChar mark) {
    const QStringList groups = whole.split(mark);
    // Thousands grouping needs a first group of one to three digits that does not start with 0,
    // then groups of exactly three. "1,500" passes; "0,500" and "1500,250" do not.
    if (groups.size() < 2 || groups[0].size() > 3 || groups[0].startsWith(u'0')) return false;
    return std::all_of(groups.begin() + 1, groups.end(),
                       [](const QString &g) { return g.size() == 3; });
  };
  const qsizetype points = body.count(u'.');
  const qsizetype commas = body.count(u',');
  if (points > 0 && commas > 0) {
    // The mark written last is the decimal one, once; the other groups.
    const QChar decimal = body.lastIndexOf(u'.') > body.lastIndexOf(u',') ? u'.' : u',';
    const QChar group = decimal == u'.' ? u',' : u'.';
    if (body.count(decimal) != 1) return {};
    const qsizetype at = body.indexOf(decimal);
    const QString whole = body.left(at);
    // With both marks present the whole part must be properly grouped, so "15,00.50" is refused.
    if (!grouped(whole, group)) return {};
    return number(sign + QString(whole).remove(group) + u'.' + body.mid(at + 1));
  }
  const QChar mark = points > 0 ? u'.' : u',';
  // One kind of mark used more than once can only be grouping, as a number has a single decimal
  // mark. "1.50.000" fails the group rule and is refused.
  if (points + commas > 1) {
    if (!grouped(body, mark)) return {};
    return number(sign + QString(body).remove(mark));
  }
  const qsizetype at = body.indexOf(mark);
  // Both conditions are needed for two readings. "0.500" has three digits after the mark but
  // cannot be grouped, so it is read as 0.5, and "1234,500" as 1234.5.
  if (body.size() - at - 1 == 3 && grouped(body, mark)) return {std::nullopt, true};
  return number(sign + body.left(at) + u'.' + body.mid(at + 1));
}

// Also removes the byte order mark, which a text file may start with and which does not count as a
// space; left in place it would spoil the first date. Tabs at the ends go too, so an empty last
// field after a tab is not counted.
QString trimLine(const QString &line) {
  qsizetype a = 0, b = line.size();
  auto blank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
  while (a < b && blank(line[a]))
    ++a;
  while (b > a && blank(line[b - 1]))
    --b;
  return line.mid(a, b - a);
}

} // namespace

// --- Reading replies ---

QCoro::Task<Row> BooksExtra::map(QString name, QJsonObject params) {
  const QJsonValue answer =
      co_await OfflineClient::instance().call(name, params, RpcOptions::reads());
  co_return reply::map(answer, name);
}

QCoro::Task<int> BooksExtra::count(QString name, QJsonObject params) {
  const QJsonValue reply =
      co_await OfflineClient::instance().call(name, params, RpcOptions::reads());
  // A reply of another type is an error and not a zero, so that a failed call is not taken for one
  // that handled nothing.
  if (!reply.isDouble()) throw FormatError(QStringLiteral("%1: not a number").arg(name));
  co_return static_cast<int>(std::trunc(reply.toDouble()));
}

QList<Row> BooksExtra::list(const QJsonValue &value) {
  return reply::maps(value, QStringLiteral("list"));
}

// Reads a number that may arrive as a JSON number or as text: "12.5" gives 12.5, while null, a
// list or other words give 0. Use count() where a wrong reply must be noticed.
double BooksExtra::n(const QJsonValue &value) {
  if (value.isDouble()) return value.toDouble();
  bool ok = false;
  const double v = bx::text(value).trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

// --- Inventory ---

QCoro::Task<Row> BooksExtra::inventory(QString pid) {
  const QJsonObject params{{QStringLiteral("p_pid"), pid}};
  co_return co_await map(QStringLiteral("hotel_inv_get"), params);
}

QCoro::Task<void> BooksExtra::saveItem(QString pid, std::optional<QString> id, QString name,
                                       QString unit, QString category, double reorder,
                                       bool active) {
  QJsonObject params;
  params.insert(QStringLiteral("p_pid"), pid);
  // Without an id the key is still sent, through reply::orNull(), and is not left out.
  params.insert(QStringLiteral("p_id"), reply::orNull(id));
  params.insert(QStringLiteral("p_name"), name);
  params.insert(QStringLiteral("p_unit"), unit);
  params.insert(QStringLiteral("p_category"), category);
  params.insert(QStringLiteral("p_reorder"), reorder);
  params.insert(QStringLiteral("p_active"), active);
  co_await OfflineClient::instance().call(QStringLiteral("hotel_stock_item_save"), params,
                                          RpcOptions::changes());
}

QCoro::Task<void> BooksExtra::adjust(QString pid, QString item, QString kind, QString note,
                                     double qty) {
  QJsonObject params;
  params.insert(QStringLiteral("p_pid"), pid);
  params.insert(QStringLiteral("p_item"), item);
  // The quantity goes out as p_counted here, while receive() sends its quantity as p_qty.
  params.insert(QStringLiteral("p_counted"), qty);
  params.insert(QStringLiteral("p_kind"), kind);
  params.insert(QStringLiteral("p_note"), note);
  co_await OfflineClient::instance().call(QStringLiteral("hotel_stock_adjust"), params,
                                          RpcOptions::changes());
}

// Quantity and unit cost are sent separately and no total is worked out here. The treasury is
// optional, unlike in supplierPay().
QCoro::Task<void> BooksExtra::receive(QString pid, QString item, std::optional<QString> treasury,
                                      QString supplier, QString note, double qty, double unitCost) {
  QJsonObject params;
  params.insert(QStringLiteral("p_pid"), pid);
  params.insert(QStringLiteral("p_item"), item);
  params.insert(QStringLiteral("p_qty"), qty);
  params.insert(QStringLiteral("p_unit_cost"), unitCost);
  params.insert(QStringLiteral("p_treasury"), reply::orNull(treasury));
  params.insert(QStringLiteral("p_supplier"), supplier);
  params.insert(QStringLiteral("p_note"), note);
  co_await OfflineClient::instance().call(QStringLiteral("hotel_stock_receive"), params,
                                          RpcOptions::changes());
}

QCoro::Task<void> BooksExtra::supplierPay(QString pid, QString treasury, QString supplier,
                                          double amount) {
  QJsonObject params;
  params.insert(QStringLiteral("p_pid"), pid);
  params.insert(QStringLiteral("p_amount"), amount);
  params.insert(QStringLiteral("p_treasury"), treasury);
  params.insert(QStringLiteral("p_supplier"), supplier);
  co_await OfflineClient::instance().call(QStringLiteral("hotel_supplier_pay"), params,
                                          RpcOptions::changes());
}

// Sends the complete list of parts in one call. An empty list is sent as an empty array, so the
// caller must mean it.
QCoro::Task<void> BooksExtra::setRecipe(QString menuItemId, QList<RecipeLine> lines) {
  QJsonArray parts;
  for (const RecipeLine &l : lines)
    parts.append(QJsonObject{{QStringLiteral("stock_item_id"), l.stockItemId},
                             {QStringLiteral("qty"), l.qty}});
  QJsonObject params;
  params.insert(QStringLiteral("p_outlet_item"), menuItemId);
  params.insert(QStringLiteral("p_parts"), parts);
  co_await OfflineClient::instance().call(QStringLiteral("hotel_recipe_set"), params,
                                          RpcOptions::changes());
}

// --- Fixed assets ---

QCoro::Task<Row> BooksExtra::assets(QString pid) {
  const QJsonObject params{{QStringLiteral("p_pid"), pid}};
  co_return co_await map(QStringLiteral("hotel_fa_list"), params);
}

QCoro::Task<void> BooksExtra::addAsset(QString pid, NewAsset asset) {
  QJsonObject params;
  params.insert(QStringLiteral("p_pid"), pid);
  params.insert(QStringLiteral("p_name"), asset.name);
  params.insert(QStringLiteral("p_category"), asset.category);
  params.insert(QStringLiteral("p_acquired"), isoDate(asset.acquired));
  params.insert(QStringLiteral("p_cost"), asset.cost);
  params.insert(QStringLiteral("p_salvage"), asset.salvage);
  params.insert(QStringLiteral("p_life_months"), asset.lifeMonths);
  params.insert(QStringLiteral("p_pay"), asset.pay);
  // The treasury may be missing, and the way of paying is sent on its own in p_pay. The two are
  // not checked against each other here.
  params.insert(QStringLiteral("p_treasury"), reply::orNull(asset.treasury));
  params.insert(QStringLiteral("p_note"), asset.note);
  co_await OfflineClient::instance().call(QStringLiteral("hotel_fa_add"), params,
                                          RpcOptions::changes());
}

// The asset's id is sent without the pid that addAsset() needs. The treasury is optional here as
// well.
QCoro::Task<void> BooksExtra::dispose(QString asset, QDate on, double proceeds,
                                      std::optional<QString> treasury, QString note) {
  QJsonObject params;
  params.insert(QStringLiteral("p_asset"), asset);
  params.insert(QStringLiteral("p_on"), isoDate(on));
  params.insert(QStringLiteral("p_proceeds"), proceeds);
  params.insert(QStringLiteral("p_treasury"), reply::orNull(treasury));
  params.insert(QStringLiteral("p_note"), note);
  co_await OfflineClient::instance().call(QStringLiteral("hotel_fa_dispose"), params,
                                          RpcOptions::changes());
}

QCoro::Task<double> BooksExtra::depreciateCatchUp(QString pid) {
  const QJsonObject params{{QStringLiteral("p_pid"), pid}};
  const QJsonValue reply = co_await OfflineClient::instance().call(
      QStringLiteral("hotel_fa_catchup"), params, RpcOptions::changes());
  // Read through n(), so a reply that is no number gives 0 and raises no error.
  co_return n(reply);
}

// --- Bank reconciliation ---

QCoro::Task<QList<Row>> BooksExtra::bankAccounts(QString pid) {
  const QJsonObject params{{QStringLiteral("p_pid"), pid}};
  const QJsonValue reply = co_await OfflineClient::instance().call(
      QStringLiteral("hotel_bank_accounts"), params, RpcOptions::reads());
  // This reply is a list of rows, so it goes through list() and not through map().
  co_return list(reply);
}

QCoro::Task<Row> BooksExtra::recon(QString pid, QString account, QDate asOf) {
  QJsonObject params;
  params.insert(QStringLiteral("p_pid"), pid);
  params.insert(QStringLiteral("p_account"), account);
  params.insert(QStringLiteral("p_as_of"), isoDate(asOf));
  co_return co_await map(QStringLiteral("hotel_bank_recon"), params);
}

QCoro::Task<int> BooksExtra::importLines(QString pid, QString account, QList<Row> rows) {
  QJsonArray array;
  // The rows are passed on unchanged, under the keys parseStatement() gives them: date,
  // description, amount and sometimes ref.
  for (const Row &r : rows)
    array.append(r);
  QJsonObject params;
  params.insert(QStringLiteral("p_pid"), pid);
  params.insert(QStringLiteral("p_account"), account);
  params.insert(QStringLiteral("p_rows"), array);
  co_return co_await count(QStringLiteral("hotel_bank_import"), params);
}

QCoro::Task<int> BooksExtra::autoMatch(QString pid, QString account) {
  QJsonObject params;
  params.insert(QStringLiteral("p_pid"), pid);
  params.insert(QStringLiteral("p_account"), account);
  // The number of days is fixed here, so callers cannot choose it.
  params.insert(QStringLiteral("p_days"), 3);
  co_return co_await count(QStringLiteral("hotel_bank_auto_match"), params);
}

QCoro::Task<void> BooksExtra::match(QString line, QString journalLine) {
  QJsonObject params;
  params.insert(QStringLiteral("p_line"), line);
  params.insert(QStringLiteral("p_journal_line"), journalLine);
  co_await OfflineClient::instance().call(QStringLiteral("hotel_bank_match"), params,
                                          RpcOptions::changes());
}

QCoro::Task<void> BooksExtra::postLine(QString line, QString counterCode, QString note) {
  QJsonObject params;
  params.insert(QStringLiteral("p_line"), line);
  params.insert(QStringLiteral("p_counter_code"), counterCode);
  params.insert(QStringLiteral("p_note"), note);
  co_await OfflineClient::instance().call(QStringLiteral("hotel_bank_post_line"), params,
                                          RpcOptions::changes());
}

QString BooksExtra::digits(QString text) {
  text = latin(text);
  // With both marks present the commas are taken as grouping, so "1,500.50" becomes "1500.50". A
  // comma on its own is kept, because it may be a decimal mark.
  if (text.contains(u'.') && text.contains(u',')) text.remove(u',');
  return text;
}

// Accepts the year first or last, with "-" or "/" between the parts. With the year last the day
// comes first, so "05/03/2024" is 5 March. The four-digit year keeps the two patterns from
// matching the same text.
std::optional<QDate> BooksExtra::parseDate(const QString &text) {
  static const QRegularExpression yearFirst(
      QStringLiteral("^([0-9]{4})[-/]([0-9]{1,2})[-/]([0-9]{1,2})$"));
  static const QRegularExpression dayFirst(
      QStringLiteral("^([0-9]{1,2})[-/]([0-9]{1,2})[-/]([0-9]{4})$"));
  // Converts Arabic digits before matching, since the patterns accept ASCII digits only.
  const QString t = digits(text);
  int y = 0, m = 0, d = 0;
  if (const auto a = yearFirst.match(t); a.hasMatch()) {
    y = a.captured(1).toInt();
    m = a.captured(2).toInt();
    d = a.captured(3).toInt();
  } else if (const auto b = dayFirst.match(t); b.hasMatch()) {
    d = b.captured(1).toInt();
    m = b.captured(2).toInt();
    y = b.captured(3).toInt();
  } else {
    return std::nullopt;
  }
  // An impossible day is refused rather than carried into the next month.
  const QDate date(y, m, d);
  // "31/02/2024" matches the pattern but is no real day, so it ends here.
  if (!date.isValid()) return std::nullopt;
  return date;
}

// Returns the readable rows, the number of refused lines and the line numbers of the ambiguous
// ones. Ambiguous lines count as refused too, so the two figures must not be added together.
BooksExtra::Parsed BooksExtra::parseStatement(const QString &text) {
  // What an unquoted comma split off a comma-separated amount: "1,500" gives 1
  // and "500", "1,500.50" gives 1 and "500.50".
  static const QRegularExpression groupLeft(QStringLiteral("^[0-9]{3}(?:[.,][0-9]*)?$"));
  Parsed out;
  const QStringList lines = text.split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = trimLine(lines[i]);
    // Blank lines are skipped without counting as refused, yet they still count in the line
    // numbers.
    if (line.isEmpty()) continue;
    const QStringList f = splitFields(line);
    if (f.size() < 3) {
      ++out.rejected;
      continue;
    }
    const std::optional<QDate> date = parseDate(f[0]);
    const ReadAmount amount = readAmount(f[2]);
    // In 2024-03-05,Rent,1,500 the amount field reads 1 and the next one is "500", which may be
    // the rest of 1,500. A reference of exactly three digits looks the same and is refused too.
    // With tabs or semicolons a comma does not split, so the test is skipped.
    const bool splitOff = f.size() >= 4 && !line.contains(u'\t') && !line.contains(u';') &&
                          groupLeft.match(digits(f[3])).hasMatch();
    // A valid date is required first, so that a heading line is merely refused and not reported as
    // an ambiguous amount.
    if (date && (amount.ambiguous || (amount.value && splitOff))) {
      ++out.rejected;
      // Line numbers start at 1, to match what the user sees in the pasted text.
      out.ambiguousLines << int(i + 1);
      continue;
    }
    // An amount of zero is refused along with unreadable ones, so a row always carries a real
    // movement.
    if (!date || !amount.value || *amount.value == 0) {
      ++out.rejected;
      continue;
    }
    Row row{{QStringLiteral("date"), isoDate(*date)},
            {QStringLiteral("description"), f[1]},
            {QStringLiteral("amount"), *amount.value}};
    // Fields after the fourth are dropped, and the key is left out when the line has just three.
    if (f.size() >= 4) row.insert(QStringLiteral("ref"), f[3]);
    out.rows << row;
  }
  return out;
}

// --- Books settings ---

QCoro::Task<Row> BooksExtra::settings(QString pid) {
  const QJsonObject params{{QStringLiteral("p_pid"), pid}};
  co_return co_await map(QStringLiteral("hotel_books_settings"), params);
}

QCoro::Task<Row> BooksExtra::closeYear(QString pid, int year) {
  QJsonObject params;
  params.insert(QStringLiteral("p_pid"), pid);
  params.insert(QStringLiteral("p_year"), year);
  co_return co_await map(QStringLiteral("hotel_year_close"), params);
}

QCoro::Task<void> BooksExtra::setAutoClose(QString pid, bool on, int delay) {
  QJsonObject params;
  params.insert(QStringLiteral("p_pid"), pid);
  params.insert(QStringLiteral("p_on"), on);
  params.insert(QStringLiteral("p_delay"), delay);
  co_await OfflineClient::instance().call(QStringLiteral("hotel_auto_close_set"), params,
                                          RpcOptions::changes());
}

namespace bx {

// Keeps the first ten characters, so "2024-03-05T10:00:00" shows as "2024-03-05". Shorter text,
// including that of a null value, gives a dash; the content is not checked to be a date.
QString d(const QJsonValue &value) {
  const QString t = text(value);
  return t.size() < 10 ? QStringLiteral("—") : t.left(10);
}

// A missing key, an empty field and unreadable text all give 0. Use decimal() directly where the
// difference matters.
double num(const QMap<QString, QString> &form, const QString &key) {
  return decimal(form.value(key).trimmed()).value_or(0.0);
}

QString text(const QJsonValue &value) {
  switch (value.type()) {
  case QJsonValue::String:
    return value.toString();
  case QJsonValue::Double:
    // Uses the fewest digits that read back as the same number, so 0.1 gives "0.1" without
    // rounding noise.
    return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
  case QJsonValue::Bool:
    return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  default:
    // Null, lists, objects and missing values have no text form and give an empty string.
    return {};
  }
}

// Stricter than n(): it takes an optional sign, ASCII digits and one point, so "5." and ".5" pass,
// while "1e3", "1,5" and text with blanks do not. Callers trim first, as num() does.
std::optional<double> decimal(const QString &text) {
  static const QRegularExpression re(QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
  if (!re.match(text).hasMatch()) return std::nullopt;
  return text.toDouble();
}

// Cuts a message at its first comma or closing brace, so "no stock, code: 7}" gives "no stock". A
// message that is empty or starts with one of the two gives an empty string.
QString firstClause(const QString &message) {
  static const QRegularExpression upTo(QStringLiteral("^[^,}]+"));
  const auto found = upTo.match(message);
  return found.hasMatch() ? found.captured(0) : QString();
}

QString err(std::exception_ptr error) {
  // Set up at the first call and reused after that. Unavailability has its own text, while the
  // blank, unknown, network and other cases share the general one.
  static const FailureText books = [] {
    FailureText f;
    f.cut = firstClause;
    f.unavailable = kUnavailable;
    f.blank = f.unknown = kErrFallback;
    f.network = f.other = kErrFallback;
    return f;
  }();
  return books(error);
}

} // namespace bx
