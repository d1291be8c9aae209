#pragma once

#include "offline/row.h"

#include <QByteArray>
#include <QJsonValue>

#include <optional>
#include <vector>

// The JSON text form of rows as stored in the local database and the outbox.
namespace JsonText {
QByteArray encode(const Row &row);
QByteArray encode(const QJsonValue &value);
// Empty when the text is not a JSON object.
std::optional<Row> decodeObject(const QByteArray &text);
// Texts met before by readFields, kept to share instead of making them again:
// ids, statuses and sources repeat across thousands of documents. One per
// reading thread.
class TextMemo {
public:
  // The text of these UTF-8 bytes, shared with its last equal reading.
  QString text(const char *bytes, qsizetype size);

private:
  static constexpr qsizetype kLongest = 64; // longer texts rarely repeat
  struct Slot {
    qsizetype size = -1;
    char bytes[kLongest];
    QString text;
  };
  static constexpr size_t kSlots = 1024;
  std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
};

// The named members of a JSON object text into out, one cell per name
// (ColumnTable's cells: invalid when missing), without building the rest:
// the values decodeObject gives for them. False when the text is not a JSON
// object. The names are UTF-8. Given a memo, equal texts share one string.
bool readFields(const QByteArray &text, const QList<QByteArray> &names, QVariant *out,
                TextMemo *memo = nullptr);
// Null when the text is not JSON.
QJsonValue decode(const QByteArray &text);
} // namespace JsonText
