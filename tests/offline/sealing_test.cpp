/*
 * Checks how documents and device secrets are kept encrypted, by writing through LocalDb or
 * SecureStore and then looking at what lies in the database and key files. Documents in sealed
 * tables are encrypted under a key derived from the pepper, and the pepper has its own file, which
 * is kept sealed too. Device secrets depend on a key in the per-user config folder. A second
 * LocalDb::initAt on the same folder plays a restart, so whatever a test did to the pepper file
 * beforehand is what the new run finds.
 */
#include "test_support.h"

#include "offline/local_db.h"
#include "offline/secure_store.h"
#include "platform/crypto/data_protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves only this helper; the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Reads the column with plain SQL instead of LocalDb::all, so the text is seen as stored, sealed
// or not. A missing row gives a null string, which passes neither an "e1:" check nor a comparison
// with JSON text.
QString rawDoc(const QString &table, const QString &key) {
  auto st = LocalDb::db().prepare(QStringLiteral("SELECT json FROM docs WHERE tbl=? AND k=?"));
  st.bind(1, table).bind(2, key);
  return st.step() ? st.text(0) : QString();
}

// Points the per-user config folder (where the device key lives) elsewhere,
// as another user on the same machine would have it.
class ConfigHome {
public:
  explicit ConfigHome(const QString &folder) : old_(qgetenv("XDG_CONFIG_HOME")) {
    // The variable has to change before the reset, so that the next use of the device key starts
    // from the new folder.
    qputenv("XDG_CONFIG_HOME", folder.toUtf8());
    DataProtection::resetForTests();
  }
  ~ConfigHome() {
    qputenv("XDG_CONFIG_HOME", old_);
    DataProtection::resetForTests();
  }

private:
  QByteArray old_;
};

TEST(DocumentSealing, EachSealIsFreshAndOpensBack) {
  test::FreshDb db;
  const QByteArray json = R"({"id":"s1","guest":"سالم"})";
  const QByteArray a = LocalDb::seal("hotel_stays", json);
  const QByteArray b = LocalDb::seal("hotel_stays", json);
  EXPECT_TRUE(a.startsWith("e1:"));
  // Equal output for equal input would mean a repeated nonce, which AES-GCM does not tolerate
  // under one key.
  EXPECT_NE(a, b);
  EXPECT_EQ(LocalDb::unseal(a), json);
  EXPECT_EQ(LocalDb::unseal(b), json);
}

TEST(DocumentSealing, PlainTablesAndPlainTextPassUnchanged) {
  test::FreshDb db;
  EXPECT_EQ(LocalDb::seal("hotel_rooms", QByteArray("{\"id\":1}")), QByteArray("{\"id\":1}"));
  EXPECT_EQ(LocalDb::unseal("{\"id\":1}"), QByteArray("{\"id\":1}"));
  // The list comes from LocalDb itself, so a table added to it is covered here without a change.
  for (const QString &t : LocalDb::sealedTables()) {
    SCOPED_TRACE(t.toStdString());
    EXPECT_TRUE(LocalDb::seal(t, QByteArray("{}")).startsWith("e1:")) << t.toStdString();
  }
}

TEST(DocumentSealing, DamagedTextsOpenToNothing) {
  test::FreshDb db;
  QByteArray sealed = LocalDb::seal("hotel_stays", QByteArray(R"({"id":"s1"})"));
  QByteArray raw = QByteArray::fromBase64(sealed.mid(3));
  QByteArray flipped = raw;
  // The 11-byte document gives 12 + 11 + 16 = 39 bytes, so index 39 - 17 = 22 lies just before the
  // tag. One changed bit there must fail the tag check.
  flipped[flipped.size() - 17] = char(flipped[flipped.size() - 17] ^ 1); // last ciphertext byte
  // Besides the flipped bit: a blob of 11 bytes, one short of a nonce, then text that is not
  // Base64, then a bare prefix.
  const QByteArray cases[] = {
      "e1:" + flipped.toBase64(),
      "e1:" + raw.left(11).toBase64(),
      "e1:not base64!",
      "e1:",
  };
  for (const QByteArray &c : cases) {
    SCOPED_TRACE(c.constData());
    EXPECT_EQ(LocalDb::unseal(c), std::nullopt) << c.constData();
  }
}

// Encrypts with OpenSSL directly, so a change to the key derivation or the layout fails here even
// when seal() and unseal() still agree with each other.
TEST(DocumentSealing, TextSealedOutsideTheProgramWithTheDocumentedLayoutOpens) {
  test::FreshDb db;
  const auto pepper = SecureStore::pepper();
  ASSERT_TRUE(pepper);
  ASSERT_EQ(pepper->size(), 32);
  // key = SHA-256("qx-lamp-k7|" || pepper); "e1:" + Base64(nonce12 || ciphertext || tag16)
  const QByteArray keyInput = QByteArray("qx-lamp-k7|") + *pepper;
  unsigned char key[32];
  SHA256(reinterpret_cast<const unsigned char *>(keyInput.constData()), size_t(keyInput.size()),
         key);
  unsigned char nonce[12];
  ASSERT_EQ(RAND_bytes(nonce, 12), 1);
  const QByteArray plain = R"({"id":"g1","name":"ضيف"})";
  // GCM ciphertext is as long as its plaintext, so the buffer needs no room for padding.
  QByteArray ct(plain.size(), '\0');
  unsigned char tag[16];
  int len = 0, fin = 0;
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce);
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(ct.data()), &len,
                    reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size()));
  // Finishing adds no bytes in GCM, but the tag can be read only after it.
  EVP_EncryptFinal_ex(ctx, nullptr, &fin);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
  EVP_CIPHER_CTX_free(ctx);
  const QByteArray blob = QByteArray(reinterpret_cast<char *>(nonce), 12) + ct +
                          QByteArray(reinterpret_cast<char *>(tag), 16);

  // Inserted with SQL because LocalDb::put would do the sealing itself. Base64 has no quote
  // character, so the literal stays whole.
  LocalDb::db().exec(
      QStringLiteral("INSERT INTO docs(tbl,k,json) VALUES('hotel_stay_guests','g1','e1:%1')")
          .arg(QString::fromLatin1(blob.toBase64())));
  const Rows rows = LocalDb::all("hotel_stay_guests");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("name").toString(), QStringLiteral("ضيف"));
}

TEST(Pepper, IsKeptSealedOnDisk) {
  test::FreshDb db;
  ASSERT_TRUE(SecureStore::pepper());
  const QByteArray stored = readFile(SecureStore::pepperFile());
  EXPECT_TRUE(stored.startsWith("dp1:"));
  EXPECT_FALSE(stored.contains(SecureStore::pepper()->toBase64()));
}

TEST(Pepper, MissingFileMakesANewPepperAndOldSealedDocumentsDropOut) {
  test::TempFolder home;
  LocalDb::initAt(home.path());
  LocalDb::put("hotel_stays", "s1", Row{{"id", "s1"}});
  LocalDb::put("hotel_rooms", "r1", Row{{"id", "r1"}});
  QFile::remove(SecureStore::pepperFile());
  LocalDb::initAt(home.path());
  // The sealed row no longer opens under the new pepper and is left out, while the row of the
  // plain table needs no key and still shows.
  EXPECT_TRUE(LocalDb::all("hotel_stays").isEmpty());
  EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 1);
  EXPECT_TRUE(rawDoc("hotel_stays", "s1").startsWith("e1:")) << "never deleted";
  LocalDb::resetForTests();
}

TEST(Pepper, UnopenableFileIsLeftAloneAndNothingIsSealedUnderANewKey) {
  struct Case {
    const char *name;
    std::function<void(const QString &)> spoil;
  };
  const Case cases[] = {
      {"damaged", [](const QString &p) { writeFile(p, "dp1:AAAAbroken"); }},
      {"unreadable",
       [](const QString &p) {
         QFile::remove(p);
         // A folder at the file's path exists but cannot be read as a file, which must not be
         // taken for the missing file that calls for a new pepper.
         QDir().mkdir(p);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder home;
    LocalDb::initAt(home.path());
    LocalDb::put("hotel_stays", "old", Row{{"id", "old"}});
    const QString dk = SecureStore::pepperFile();
    const QByteArray good = readFile(dk);
    c.spoil(dk);

    LocalDb::initAt(home.path());
    EXPECT_TRUE(LocalDb::all("hotel_stays").isEmpty()) << c.name;
    LocalDb::put("hotel_stays", "new", Row{{"id", "new"}});
    EXPECT_EQ(rawDoc("hotel_stays", "new"), QStringLiteral("{\"id\":\"new\"}"))
        << c.name << ": stored plain, not under a second key";

    // The pepper comes back: the old documents open and the plain one is sealed.
    if (QFileInfo(dk).isDir()) QDir(dk).removeRecursively();
    writeFile(dk, good);
    LocalDb::initAt(home.path());
    // Unchanged bytes show that the restart took up the restored pepper without writing another.
    EXPECT_EQ(readFile(dk), good) << c.name;
    EXPECT_EQ(LocalDb::all("hotel_stays").size(), 2) << c.name;
    EXPECT_TRUE(rawDoc("hotel_stays", "new").startsWith("e1:")) << c.name;
    LocalDb::resetForTests();
  }
}

TEST(DeviceSealing, PlainTextPassesAndSealedTextOpensOnlyForTheSameUser) {
  EXPECT_EQ(SecureStore::open(QString()), QString());
  EXPECT_EQ(SecureStore::open(QStringLiteral("plain")), QStringLiteral("plain"));
  const auto sealed = SecureStore::seal(QStringLiteral("سر"));
  ASSERT_TRUE(sealed);
  EXPECT_TRUE(SecureStore::isSealed(*sealed));
  EXPECT_EQ(SecureStore::open(*sealed), QStringLiteral("سر"));

  test::TempFolder otherUser;
  // Declared after the folder, so it is destroyed first and the old setting is back before the
  // folder goes.
  ConfigHome other(otherUser.path());
  EXPECT_EQ(SecureStore::open(*sealed), std::nullopt);
}

TEST(DeviceSealing, WithoutADeviceKeySecretsAreNotStored) {
  test::FreshDb db;
  test::TempFolder blocked;
  // A regular file stands where the config folder should be, so no key file can be created below
  // it.
  writeFile(blocked.file("config"), "not a folder");
  ConfigHome broken(blocked.file("config"));
  EXPECT_EQ(SecureStore::seal(QStringLiteral("secret")), std::nullopt);
  EXPECT_FALSE(LocalDb::setMeta("rt:u1", QStringLiteral("refresh-token")));
  EXPECT_EQ(LocalDb::getMeta("rt:u1"), std::nullopt);
  // An empty getMeta could also come from a row that does not open; the count shows that nothing
  // was written, not even in plain form.
  auto st = LocalDb::db().prepare(QStringLiteral("SELECT COUNT(*) FROM meta WHERE k = 'rt:u1'"));
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.int64(0), 0);
}

TEST(DeviceSealing, ExistingKeyFileIsNeverReplaced) {
  test::TempFolder cfg;
  ConfigHome home(cfg.path());
  const auto sealed = SecureStore::seal(QStringLiteral("x"));
  ASSERT_TRUE(sealed);
  const QString keyFile = DataProtection::keyFilePath();
  // In Qt's permission flags 0x0070 is the group and 0x0007 is everyone else, so the mask covers
  // both.
  EXPECT_EQ(QFileInfo(keyFile).permissions() & 0x0077, 0) << "readable only by the user";
  writeFile(keyFile, "short");
  // Without the reset a key already loaded could still seal "y", and the short file would go
  // unread.
  DataProtection::resetForTests();
  EXPECT_EQ(SecureStore::seal(QStringLiteral("y")), std::nullopt);
  EXPECT_EQ(readFile(keyFile), QByteArray("short"));
}

} // namespace
