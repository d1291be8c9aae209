#include "offline/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace JsonText {
QByteArray encode(const Row &row) {
  return QJsonDocument(row).toJson(QJsonDocument::Compact);
}

QByteArray encode(const QJsonValue &value) {
  switch (value.type()) {
  case QJsonValue::Object:
    return encode(value.toObject());
  case QJsonValue::Array:
    return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
  default: {
    // A scalar is written as the single element of an array, then unwrapped.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
  }
  }
}

std::optional<Row> decodeObject(const QByteArray &text) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

namespace {
// A reader of one JSON text that skips what it is not asked for. Anything it
// does not read plainly (a wanted value with nesting, a name or text with
// escapes, a wanted name given twice, a fault) is left to Qt's parser.
class FieldReader {
public:
  FieldReader(const QByteArray &text, TextMemo *memo)
      : p_(text.constData()), end_(text.constData() + text.size()), memo_(memo) {}

  // False when the text needs the full parser (out may be partly set).
  bool read(const QList<QByteArray> &names, QVariant *out) {
    QVarLengthArray<bool, 16> seen(names.size(), false);
    for (qsizetype i = 0; i < names.size(); ++i)
      out[i] = QVariant();
    space();
    if (!take('{')) return false;
    space();
    if (take('}')) return finish();
    for (;;) {
      space();
      const char *nameStart = nullptr;
      qsizetype nameSize = 0;
      if (!plainString(nameStart, nameSize)) return false;
      space();
      if (!take(':')) return false;
      space();
      const qsizetype at = indexOf(names, nameStart, nameSize);
      if (at >= 0) {
        if (seen[at]) return false;
        seen[at] = true;
        if (!value(out[at])) return false;
      } else if (!skipValue()) {
        return false;
      }
      space();
      if (take(',')) continue;
      if (take('}')) return finish();
      return false;
    }
  }

private:
  bool finish() {
    space();
    return p_ == end_;
  }
  static qsizetype indexOf(const QList<QByteArray> &names, const char *s, qsizetype n) {
    for (qsizetype i = 0; i < names.size(); ++i)
      if (names[i].size() == n && std::memcmp(names[i].constData(), s, size_t(n)) == 0) return i;
    return -1;
  }
  void space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
      ++p_;
  }
  bool take(char c) {
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  // A text without escapes or control characters.
  bool plainString(const char *&start, qsizetype &size) {
    if (!take('"')) return false;
    start = p_;
    const auto *quote = static_cast<const char *>(std::memchr(p_, '"', size_t(end_ - p_)));
    if (!quote) return false;
    for (; p_ < quote; ++p_)
      if (*p_ == '\\' || static_cast<unsigned char>(*p_) < 0x20) return false;
    size = p_ - start;
    ++p_;
    return true;
  }
  bool literal(const char *word) {
    const size_t n = std::strlen(word);
    if (size_t(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
    p_ += n;
    return true;
  }
  bool number(QVariant &v) {
    const char *start = p_;
    if (p_ < end_ && *p_ == '-') ++p_;
    const char *digits = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
      ++p_;
    if (p_ == digits || (*digits == '0' && p_ - digits > 1)) return false;
    bool integer = true;
    if (p_ < end_ && *p_ == '.') {
      integer = false;
      const char *frac = ++p_;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
        ++p_;
      if (p_ == frac) return false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      integer = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      const char *exp = p_;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
        ++p_;
      if (p_ == exp) return false;
    }
    const std::string_view token(start, size_t(p_ - start));
    if (integer) {
      qint64 n = 0;
      const auto r = std::from_chars(token.data(), token.data() + token.size(), n);
      // Qt keeps an integer that fits as an integer, and any other as a double.
      if (r.ec == std::errc() && r.ptr == token.data() + token.size()) {
        v = QVariant(n);
        return true;
      }
    }
    double d = 0;
    const auto r = std::from_chars(token.data(), token.data() + token.size(), d);
    if (r.ec != std::errc() || r.ptr != token.data() + token.size() || !std::isfinite(d))
      return false;
    // Qt keeps a whole double within a 64-bit integer's range as that integer.
    if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
      v = QVariant(qint64(d));
    else
      v = QVariant(d);
    return true;
  }
  bool value(QVariant &v) {
    if (p_ == end_) return false;
    switch (*p_) {
    case '"': {
      const char *s = nullptr;
      qsizetype n = 0;
      if (!plainString(s, n)) return false;
      v = QVariant(memo_ ? memo_->text(s, n) : QString::fromUtf8(s, n));
      return true;
    }
    case 't':
      v = QVariant(true);
      return literal("true");
    case 'f':
      v = QVariant(false);
      return literal("false");
    case 'n':
      v = QVariant::fromValue(nullptr);
      return literal("null");
    case '{':
    case '[':
      return false; // nested: the full parser reads it
    default:
      return number(v);
    }
  }
  // Steps over one value. A scalar is read as a wanted one would be; inside
  // nesting only what finding the end needs is checked (the store writes
  // only valid texts).
  // Steps over a text: to the first quote not escaped by a backslash.
  bool skipString() {
    ++p_;
    for (;;) {
      const auto *quote = static_cast<const char *>(std::memchr(p_, '"', size_t(end_ - p_)));
      if (!quote) return false;
      const char *b = quote;
      while (b > p_ && b[-1] == '\\')
        --b;
      p_ = quote + 1;
      if ((quote - b) % 2 == 0) return true;
    }
  }

  bool skipValue() {
    if (p_ < end_ && *p_ != '{' && *p_ != '[' && *p_ != '"') {
      QVariant ignored;
      return value(ignored);
    }
    int depth = 0;
    do {
      if (p_ == end_) return false;
      const char c = *p_;
      if (c == '"') {
        if (!skipString()) return false;
      } else if (c == '{' || c == '[') {
        ++depth;
        ++p_;
      } else if (c == '}' || c == ']') {
        if (--depth < 0) return false;
        ++p_;
      } else {
        ++p_;
      }
    } while (depth > 0);
    return true;
  }

  const char *p_;
  const char *end_;
  TextMemo *memo_;
};
} // namespace

QString TextMemo::text(const char *bytes, qsizetype size) {
  if (size > kLongest) return QString::fromUtf8(bytes, size);
  size_t h = 2166136261u;
  for (qsizetype i = 0; i < size; ++i)
    h = (h ^ static_cast<unsigned char>(bytes[i])) * 16777619u;
  Slot &slot = slots_[h % kSlots];
  if (slot.size != size || std::memcmp(slot.bytes, bytes, size_t(size)) != 0) {
    slot.size = size;
    std::memcpy(slot.bytes, bytes, size_t(size));
    slot.text = QString::fromUtf8(bytes, size);
  }
  return slot.text;
}

bool readFields(const QByteArray &text, const QList<QByteArray> &names, QVariant *out,
                TextMemo *memo) {
  FieldReader reader(text, memo);
  if (reader.read(names, out)) return true;
  // Escapes, nesting or a fault: the full parser decides.
  const auto whole = decodeObject(text);
  if (!whole) return false;
  for (qsizetype i = 0; i < names.size(); ++i)
    out[i] = ColumnTable::cell(whole->value(QString::fromUtf8(names[i])));
  return true;
}

QJsonValue decode(const QByteArray &text) {
  QJsonParseError err{};
  const QByteArray trimmed = text.trimmed();
  if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &err);
    if (err.error != QJsonParseError::NoError) return QJsonValue::Null;
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
  }
  const QJsonDocument doc = QJsonDocument::fromJson("[" + trimmed + "]", &err);
  if (err.error != QJsonParseError::NoError || doc.array().size() != 1) return QJsonValue::Null;
  return doc.array().at(0);
}
} // namespace JsonText
