/*
 * Finds the bold and regular document faces through a set of replaceable functions for looking up,
 * reading, installing and fetching fonts. load() returns the kept pair if there is one; otherwise
 * it hands the test sources, or the system's, to find(), which tries one place after another and
 * lets the regular face decide which place is used. Files from folders and from the network both
 * pass through install, which gives the family name to draw with. The test sources and the kept
 * pair live for the whole process, so replacing the sources also drops the pair.
 */
#include "platform/print/print_fonts.h"

#include "platform/system/time_limit.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

#include <stdexcept>

#ifndef VEL_DOC_FONT_URL_REGULAR
#define VEL_DOC_FONT_URL_REGULAR ""
#endif
#ifndef VEL_DOC_FONT_URL_BOLD
#define VEL_DOC_FONT_URL_BOLD ""
#endif
#ifndef VEL_DOC_FONT_SHA256_REGULAR
#define VEL_DOC_FONT_SHA256_REGULAR ""
#endif
#ifndef VEL_DOC_FONT_SHA256_BOLD
#define VEL_DOC_FONT_SHA256_BOLD ""
#endif

using namespace Qt::StringLiterals;

namespace PrintFonts {
namespace {

// A font file is far smaller; a larger answer is not a font.
constexpr qint64 kMaxFontBytes = 8 * 1024 * 1024;

std::optional<Sources> &testSources() {
  static std::optional<Sources> s;
  return s;
}

std::optional<PrintFontPair> &kept() {
  static std::optional<PrintFontPair> pair;
  return pair;
}

// Never returns, so callers may dereference an optional right after the check that calls this.
[[noreturn]] void fail(const QString &why) {
  throw std::runtime_error(why.toStdString());
}

QCoro::Task<QByteArray> fetchHttps(QUrl url) {
  if (url.scheme() != u"https"_s || url.host().isEmpty()) fail(u"font address is not https"_s);
  QNetworkAccessManager nam;
  QNetworkRequest request(url);
  // Redirects are followed, but never from https down to http, which would get round the scheme
  // check above.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  std::unique_ptr<QNetworkReply> reply(nam.get(request));
  QByteArray bytes;
  bool tooLarge = false;
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
    bytes += reply->readAll();
    // Counted as data arrives, so an oversized answer stops soon after 8 MiB (8388608 bytes)
    // instead of filling memory. Aborting also emits finished, which wakes the wait below; the
    // flag records why it ended.
    if (bytes.size() > kMaxFontBytes) {
      tooLarge = true;
      reply->abort();
    }
  });
  // A reply that has already finished will not emit the signal again, so waiting for it then would
  // hang.
  if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
  bytes += reply->readAll();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (tooLarge || reply->error() != QNetworkReply::NoError || status != 200)
    fail(u"font download failed"_s);
  co_return bytes;
}

// The face from the first file of the folder's list that exists; none when none does.
std::optional<QString> folderFace(const Sources &s, const QString &folder,
                                  std::initializer_list<const char *> files) {
  // The list is in order of preference, and only a file that does not exist leads on to the next
  // name. One that exists but cannot be read or installed throws, which ends the whole search.
  for (const char *file : files) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(file));
    if (!s.exists(path)) continue;
    const std::optional<QByteArray> bytes = s.read(path);
    if (!bytes) fail(u"cannot read "_s + path);
    const std::optional<QString> family = s.install(*bytes);
    if (!family) fail(u"not a font: "_s + path);
    return family;
  }
  return std::nullopt;
}

// Both parameters are taken by value: the coroutine's frame then owns them while it is suspended,
// whatever happens to the caller's copies.
QCoro::Task<QString> fetchedFace(Sources s, Download d) {
  // Refused before anything is fetched: bytes that cannot be checked are never taken.
  if (d.sha256.isEmpty()) {
    QString where = s.shippedFolder.isEmpty() ? u"data/fonts"_s : QDir::toNativeSeparators(s.shippedFolder);
    throw Missing(u"خط المستندات غير موجود على هذا الجهاز: يلزم الملفان "_s +
                  QString::fromLatin1(kShippedRegular) + u" و"_s + QString::fromLatin1(kShippedBold) +
                  u" (Noto Sans Arabic) في المجلد "_s + where + u". أعد تثبيت البرنامج."_s);
  }
  // The limit covers one face. The two faces are fetched one after the other, so a slow network
  // can hold the search for up to about 40 seconds.
  const std::chrono::milliseconds limit = std::chrono::seconds(kFetchSeconds);
  auto fetching = TimeLimit::within(s.fetch(d.url), limit);
  const QByteArray bytes = co_await std::move(fetching);
  // The check comes before install, so bytes with the wrong digest never reach the font database.
  if (!digestMatches(bytes, d.sha256)) fail(u"document font digest mismatch"_s);
  const std::optional<QString> family = s.install(bytes);
  if (!family) fail(u"fetched document font is not a font"_s);
  co_return *family;
}

QCoro::Task<PrintFontPair> find(Sources s) {
  if (!s.windowsFolder.isEmpty()) {
    if (const auto regular =
            folderFace(s, s.windowsFolder, {"tahoma.ttf", "arial.ttf", "segoeui.ttf"})) {
      // Bold is looked up on its own, not by the regular file that was found: with tahoma.ttf and
      // arialbd.ttf present but no tahomabd.ttf, regular is Tahoma and bold is Arial. With no bold
      // file at all, the regular face stands in for both.
      const auto bold =
          folderFace(s, s.windowsFolder, {"tahomabd.ttf", "arialbd.ttf", "segoeuib.ttf"});
      const PrintFontFace regularFace{*regular, QFont::Normal};
      // The pair is filled by position, bold first and regular second.
      co_return PrintFontPair{bold ? PrintFontFace{*bold, QFont::Bold} : regularFace, regularFace};
    }
  }
  if (!s.shippedFolder.isEmpty()) {
    if (const auto regular = folderFace(s, s.shippedFolder, {kShippedRegular})) {
      const auto bold = folderFace(s, s.shippedFolder, {kShippedBold});
      const PrintFontFace regularFace{*regular, QFont::Normal};
      co_return PrintFontPair{bold ? PrintFontFace{*bold, QFont::Bold} : regularFace, regularFace};
    }
  }
  const QString noto = QString::fromLatin1(kNotoFamily);
  const QStringList styles = s.installedStyles(noto);
  if (!styles.isEmpty()) {
    const PrintFontFace regular{noto, QFont::Normal};
    // An installed family needs no file: the weight alone picks the bold style, and it is asked
    // for only when the family lists a style named exactly "Bold".
    co_return PrintFontPair{styles.contains(u"Bold"_s) ? PrintFontFace{noto, QFont::Bold} : regular,
                            regular};
  }
  auto fetchingRegular = fetchedFace(s, s.regular);
  const QString regular = co_await std::move(fetchingRegular);
  auto fetchingBold = fetchedFace(s, s.bold);
  const QString bold = co_await std::move(fetchingBold);
  co_return PrintFontPair{{bold, QFont::Bold}, {regular, QFont::Normal}};
}

} // namespace

bool digestMatches(const QByteArray &bytes, const QByteArray &sha256Hex) {
  if (sha256Hex.isEmpty()) return false;
  // toHex gives lower-case digits, so the expected digest is trimmed and lowered first; "AB12"
  // with a trailing newline compares as "ab12".
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() ==
         sha256Hex.trimmed().toLower();
}

Sources systemSources() {
  Sources s;
#ifdef Q_OS_WIN
  s.windowsFolder = u"C:/Windows/Fonts/"_s;
#endif
  // Taken from the program's own folder, so the working directory it was started in does not
  // matter.
  s.shippedFolder = QCoreApplication::applicationDirPath() + u"/data/fonts"_s;
  s.exists = [](const QString &path) { return QFileInfo(path).isFile(); };
  s.read = [](const QString &path) -> std::optional<QByteArray> {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
  };
  s.install = [](const QByteArray &bytes) -> std::optional<QString> {
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // A negative id means that the data was refused. A file may hold several families; the first
    // one names the face.
    if (id < 0 || families.isEmpty()) return std::nullopt;
    return families.first();
  };
  s.installedStyles = [](const QString &family) {
    return QFontDatabase::families().contains(family) ? QFontDatabase::styles(family)
                                                      : QStringList();
  };
  s.fetch = fetchHttps;
  s.regular = {QUrl(QString::fromUtf8(VEL_DOC_FONT_URL_REGULAR)),
               QByteArray(VEL_DOC_FONT_SHA256_REGULAR)};
  s.bold = {QUrl(QString::fromUtf8(VEL_DOC_FONT_URL_BOLD)), QByteArray(VEL_DOC_FONT_SHA256_BOLD)};
  return s;
}

QCoro::Task<PrintFontPair> load() {
  if (kept()) {
    // A copy: co_return of a lasting value would move out of it (see the map).
    const PrintFontPair pair = *kept();
    co_return pair;
  }
  auto finding = find(testSources() ? *testSources() : systemSources());
  const PrintFontPair pair = co_await std::move(finding);
  // Reached only when find() succeeded; an exception skips it, so a failure is not remembered.
  kept() = pair;
  co_return pair;
}

void setSourcesForTests(Sources sources) {
  testSources() = std::move(sources);
  // Without this, load() would go on returning the pair found from the earlier sources.
  kept().reset();
}

void resetForTests() {
  testSources().reset();
  kept().reset();
}

} // namespace PrintFonts
