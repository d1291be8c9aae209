/*
 * Tests how the print fonts are looked up, against a fake machine held in memory. FakeMachine
 * turns its maps into the callbacks PrintFonts asks for files, installed families and downloads,
 * and records the addresses fetched. A test hands these sources over before it calls load(), then
 * compares the pair or expects a throw. PrintFonts keeps state between loads, so the fixture
 * resets it after each test.
 */
#include "test_support.h"

#include "platform/print/print_fonts.h"
#include "support/qstring_print.h"

#include <QCryptographicHash>
#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A machine as the lookup sees it: files in the Windows font folder (absent: missing, empty
// bytes: unreadable), installed families with their styles, and what an address serves.
struct FakeMachine {
  QMap<QString, QByteArray> files;
  QMap<QString, QStringList> installed;
  QByteArray served;
  QStringList fetched;

  // The callbacks hold this machine by pointer and read its maps at call time: it must outlive the
  // loads that use them, and a later change to files is seen without setting the sources again.
  PrintFonts::Sources sources(const QByteArray &digest = {}) {
    PrintFonts::Sources s;
    s.windowsFolder = u"C:/Windows/Fonts/"_s;
    s.shippedFolder = u"/opt/velmora/data/fonts"_s;
    // Only the name after the last slash counts, so the Windows and the shipped folder share one
    // map: C:/Windows/Fonts/tahoma.ttf is looked up as tahoma.ttf.
    s.exists = [this](const QString &path) { return files.contains(path.section(u'/', -1)); };
    s.read = [this](const QString &path) -> std::optional<QByteArray> {
      const QByteArray bytes = files.value(path.section(u'/', -1));
      if (bytes.isEmpty()) return std::nullopt;
      return bytes;
    };
    // A "font" is bytes naming their family; anything else is no font.
    s.install = [](const QByteArray &bytes) -> std::optional<QString> {
      // "font:Tahoma" installs as the family Tahoma, the five bytes of the prefix dropped.
      if (!bytes.startsWith("font:")) return std::nullopt;
      return QString::fromUtf8(bytes.mid(5));
    };
    s.installedStyles = [this](const QString &family) { return installed.value(family); };
    s.fetch = [this](QUrl url) -> QCoro::Task<QByteArray> {
      fetched.append(url.toString());
      const QByteArray bytes = served; // GCC 12 would move the member out
      co_return bytes;
    };
    // Both weights get the same digest because served answers either address.
    s.regular = {QUrl(u"https://fonts.example/regular.ttf"_s), digest};
    s.bold = {QUrl(u"https://fonts.example/bold.ttf"_s), digest};
    return s;
  }
};

class PrintFontsTest : public testing::Test {
protected:
  void TearDown() override { PrintFonts::resetForTests(); }
};

TEST_F(PrintFontsTest, WindowsFontsFirstThenTheInstalledNotoThenNone) {
  const PrintFontFace tahoma{u"Tahoma"_s}, noto{u"Noto Sans Arabic"_s};
  const struct {
    const char *what;
    QMap<QString, QByteArray> files;
    QMap<QString, QStringList> installed;
    // The pair lists the bold face first, the regular second.
    std::optional<PrintFontPair> pair; // none: the lookup fails
  } cases[] = {
      {"Tahoma and its bold",
       {{u"tahoma.ttf"_s, "font:Tahoma"}, {u"tahomabd.ttf"_s, "font:Tahoma"}},
       {{u"Noto Sans Arabic"_s, {u"Regular"_s, u"Bold"_s}}},
       PrintFontPair{{u"Tahoma"_s, QFont::Bold}, tahoma}},
      {"Tahoma without a bold file: the regular serves as bold",
       {{u"tahoma.ttf"_s, "font:Tahoma"}},
       {},
       PrintFontPair{tahoma, tahoma}},
      {"Arial regular, Segoe UI bold",
       {{u"arial.ttf"_s, "font:Arial"}, {u"segoeuib.ttf"_s, "font:Segoe UI"}},
       {},
       PrintFontPair{{u"Segoe UI"_s, QFont::Bold}, {u"Arial"_s}}},
      {"only a bold Windows file: the installed Noto, both styles",
       {{u"tahomabd.ttf"_s, "font:Tahoma"}},
       {{u"Noto Sans Arabic"_s, {u"Regular"_s, u"Bold"_s}}},
       PrintFontPair{{u"Noto Sans Arabic"_s, QFont::Bold}, noto}},
      {"the Noto files shipped with the program, before an installed family",
       {{u"NotoSansArabic-Regular.ttf"_s, "font:Noto Sans Arabic"},
        {u"NotoSansArabic-Bold.ttf"_s, "font:Noto Sans Arabic"}},
       {{u"Other"_s, {u"Regular"_s}}},
       PrintFontPair{{u"Noto Sans Arabic"_s, QFont::Bold}, noto}},
      {"a shipped file that cannot be read",
       {{u"NotoSansArabic-Regular.ttf"_s, ""}},
       {{u"Noto Sans Arabic"_s, {u"Regular"_s}}},
       std::nullopt},
      {"Noto without its bold",
       {},
       {{u"Noto Sans Arabic"_s, {u"Regular"_s}}},
       PrintFontPair{noto, noto}},
      {"a Windows font that cannot be read",
       {{u"tahoma.ttf"_s, ""}},
       {{u"Noto Sans Arabic"_s, {u"Regular"_s}}},
       std::nullopt},
      {"a Windows file that is no font", {{u"tahoma.ttf"_s, "junk"}}, {}, std::nullopt},
      {"nothing, and no digest to check a download", {}, {}, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    FakeMachine machine{c.files, c.installed, "font:Fetched", {}};
    // Setting the sources must also drop the pair kept from the case before, or this case would be
    // answered with the former fonts.
    PrintFonts::setSourcesForTests(machine.sources());
    if (c.pair) {
      EXPECT_EQ(test::await(PrintFonts::load()), *c.pair);
    } else {
      // An unreadable Windows or shipped file ends here too, even with Noto installed: the lookup
      // does not pass over a damaged file.
      EXPECT_ANY_THROW(test::await(PrintFonts::load()));
    }
    EXPECT_TRUE(machine.fetched.isEmpty()) << "nothing fetched without a digest";
  }
}

// With no font anywhere the failure names the files and their folder, not
// the network.
TEST_F(PrintFontsTest, NoFontAnywhereNamesWhatIsMissing) {
  FakeMachine machine;
  PrintFonts::setSourcesForTests(machine.sources());
  try {
    test::await(PrintFonts::load());
    FAIL() << "a font was found on an empty machine";
  } catch (const PrintFonts::Missing &missing) {
    const QString text = missing.text();
    for (const QString &part : {u"NotoSansArabic-Regular.ttf"_s, u"NotoSansArabic-Bold.ttf"_s,
                                QDir::toNativeSeparators(u"/opt/velmora/data/fonts"_s)})
      EXPECT_TRUE(text.contains(part)) << text.toStdString();
    // The word is Arabic for the internet; without a digest no download is tried, so the text must
    // not blame the connection.
    EXPECT_FALSE(text.contains(u"الإنترنت"_s));
  }
}

TEST_F(PrintFontsTest, FetchedFontIsTakenOnlyWithItsDigest) {
  const QByteArray bytes = "font:Noto Sans Arabic";
  const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
  for (const bool matches : {true, false}) {
    SCOPED_TRACE(matches ? "digest matches" : "bytes changed on the way");
    // The extra byte still passes the fake install, as a family named "Noto Sans Arabic!", so only
    // the digest can refuse it.
    FakeMachine machine{{}, {}, matches ? bytes : bytes + "!", {}};
    PrintFonts::setSourcesForTests(machine.sources(digest));
    if (matches) {
      const PrintFontPair pair = test::await(PrintFonts::load());
      EXPECT_EQ(pair.regular, (PrintFontFace{u"Noto Sans Arabic"_s}));
      EXPECT_EQ(pair.bold.weight, QFont::Bold);
      // One request for each weight, the regular first.
      EXPECT_EQ(machine.fetched, (QStringList{u"https://fonts.example/regular.ttf"_s,
                                              u"https://fonts.example/bold.ttf"_s}));
    } else {
      EXPECT_ANY_THROW(test::await(PrintFonts::load()));
    }
  }
  // An empty digest matches nothing, and the case of the hex digits does not matter.
  EXPECT_FALSE(PrintFonts::digestMatches(bytes, {}));
  EXPECT_TRUE(PrintFonts::digestMatches(bytes, digest.toUpper()));
}

TEST_F(PrintFontsTest, ThePairIsFoundOnceForTheRunAFailureIsNotKept) {
  FakeMachine machine;
  PrintFonts::setSourcesForTests(machine.sources());
  EXPECT_ANY_THROW(test::await(PrintFonts::load()));
  // The failed load above must leave nothing behind, so that a font added afterwards is found.
  machine.files.insert(u"tahoma.ttf"_s, "font:Tahoma");
  EXPECT_EQ(test::await(PrintFonts::load()).regular.family, u"Tahoma"_s);
  // With the files gone a new lookup would fail, so the loads below can only succeed from the kept
  // pair.
  machine.files.clear();
  // Read from what was kept, again and again: handing it out does not empty it.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(test::await(PrintFonts::load()).regular.family, u"Tahoma"_s) << i;
}

} // namespace
