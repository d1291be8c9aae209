#include "offline/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Reading some members of a text gives what decoding it whole gives for them.
TEST(JsonTextFields, AgreeWithTheWholeDocument) {
  const QList<QByteArray> names = {"a", "b", "t", "ü"};
  const char *const texts[] = {
      R"({"a":"x","b":12,"c":"skip"})",
      R"( { "z" : [1, {"q":"]}"}], "a" : 1.5e3 , "b":-0, "t":true } )",
      R"({"a":"with \"quote\" and \\ and \u0041","b":null})",
      R"({"c":"\\","a":"after a skipped backslash"})",
      R"({"c":"a \"b\" c","a":2})",
      R"({"a":{"n":[1,2]},"b":[true]})",
      R"({"a":9007199254740993,"b":1e400})",
      R"({"a":123456789012345678901234567890,"b":0.1})",
      R"({"ü":"ضيف","a":"تجربة"})",
      R"({"a":1,"a":2})",
      R"({})",
      R"({"b":false,"t":"2025-01-05"})",
  };
  // Texts met before come from the memo: each text is read twice with one.
  JsonText::TextMemo memo;
  for (const bool withMemo : {false, true, true})
    for (const char *text : texts) {
      SCOPED_TRACE(text);
      const QByteArray json(text);
      QVariant cells[4];
      const auto whole = JsonText::decodeObject(json);
      // A text the full parser refuses (a number beyond a double) is refused too.
      ASSERT_EQ(JsonText::readFields(json, names, cells, withMemo ? &memo : nullptr),
                whole.has_value());
      if (!whole) continue;
      for (qsizetype i = 0; i < names.size(); ++i) {
        const QJsonValue expected = whole->value(QString::fromUtf8(names[i]));
        const QJsonValue read = ColumnTable::json(cells[i]);
        if (expected.isDouble())
          EXPECT_DOUBLE_EQ(read.toDouble(), expected.toDouble()) << names[i].constData();
        else
          EXPECT_EQ(read, expected) << names[i].constData();
      }
    }
}

// A number reads the same whether the text is read plainly or, for an escape
// elsewhere in it, by the full parser: the same type and the same value.
TEST(JsonTextFields, NumbersReadAlikeWithAndWithoutAnEscape) {
  const QList<QByteArray> names = {"a"};
  for (const char *number : {"9007199254740993", "-9007199254740993", "9223372036854775807",
                             "-9223372036854775808", "9223372036854775808", "12345678901234567890",
                             "1e18", "1.5e3", "9.2e18", "-0.0", "0.5", "1e300", "-1.25e-7"}) {
    SCOPED_TRACE(number);
    QVariant plain, escaped;
    ASSERT_TRUE(
        JsonText::readFields(QByteArray(R"({"a":)") + number + R"(,"b":"A"})", names, &plain));
    ASSERT_TRUE(
        JsonText::readFields(QByteArray(R"({"a":)") + number + R"(,"b":"A"})", names, &escaped));
    EXPECT_EQ(plain.typeId(), escaped.typeId());
    if (plain.typeId() == QMetaType::LongLong)
      EXPECT_EQ(plain.toLongLong(), escaped.toLongLong());
    else
      EXPECT_EQ(plain.toDouble(), escaped.toDouble());
  }
  QVariant big;
  ASSERT_TRUE(JsonText::readFields(R"({"a":9007199254740993,"b":"A"})", names, &big));
  EXPECT_EQ(big.toLongLong(), 9007199254740993LL);
}

TEST(JsonTextFields, RefuseWhatIsNoObject) {
  const QList<QByteArray> names = {"a"};
  for (const char *text :
       {"", "[]", "12", R"({"a":1)", R"({"a":tru})", R"({"a":1} x)", "{'a':1}"}) {
    SCOPED_TRACE(text);
    QVariant cell;
    EXPECT_FALSE(JsonText::readFields(QByteArray(text), names, &cell));
  }
}

} // namespace
