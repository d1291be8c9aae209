/*
 * Reads and answers the hotel's contract and sends its verification documents, by awaiting rpc,
 * table and storage calls on BackendClient. The helpers fetch the client at the moment of use and
 * throw a network error when there is none, so a missing connection reaches the awaiting caller
 * like another failed call. submitDocs is the one multi-step operation: it keeps its position in a
 * Progress shared with the caller, so a repeated call resumes instead of starting over.
 */
#include "features/marketplace/hotel_platform_contract_service.h"

#include "offline/reply.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/backend_error.h"

#include <QDateTime>
#include <QJsonValue>

namespace {

BackendClient &client() {
  BackendClient *c = BackendClient::instance();
  if (!c) throw BackendNetworkError(QStringLiteral("لا يوجد اتصال بالخادم."));
  return *c;
}

QCoro::Task<QJsonValue> call(QString name, QJsonObject params) {
  co_return co_await client().rpc(name, params);
}

// Taking the query by value keeps it in the coroutine frame until execute() has finished.
QCoro::Task<QJsonValue> runQuery(BackendQuery query) {
  co_return co_await query.execute();
}

} // namespace

QCoro::Task<QJsonObject> HotelPlatformContractService::get(QString pid) {
  const QString name = QStringLiteral("hotel_contract_get");
  const QJsonObject params{{"p_pid", pid}};
  const QJsonValue r = co_await call(name, params);
  co_return reply::map(r, name);
}

QCoro::Task<bool> HotelPlatformContractService::needsAction(QString pid) {
  try {
    const QJsonObject c = co_await get(pid);
    const QJsonValue v = c.value(QLatin1String("needs_action"));
    // Only a JSON true counts; a missing field, null or the string "true" gives false.
    co_return v.isBool() && v.toBool();
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<void> HotelPlatformContractService::respond(QString pid, QString decision,
                                                        QString reason) {
  QJsonObject p{{"p_provider_id", pid}, {"p_decision", decision}};
  // The reason travels only with "rejected"; for another decision the parameter is left out
  // altogether, not sent empty.
  if (decision == QLatin1String("rejected")) p.insert("p_reason", reason.trimmed());
  const QString name = QStringLiteral("respond_to_provider_contract");
  co_await call(name, p);
}

// Expects a non-null pointer, as rethrowing a null one is undefined. Message, code and details are
// joined so that the phrases below match whichever field carries them; an error without either
// phrase gets the general sentence.
QString HotelPlatformContractService::respondError(std::exception_ptr error) {
  QString text;
  try {
    std::rethrow_exception(error);
  } catch (const BackendError &e) {
    text = e.message + QLatin1Char(' ') + e.code + QLatin1Char(' ') + e.details;
  } catch (const std::exception &e) {
    text = QString::fromUtf8(e.what());
  } catch (...) {
  }
  if (text.contains(QLatin1String("commission not confirmed")))
    return QStringLiteral("لم ترسل الإدارة نسبة العمولة بعد");
  if (text.contains(QLatin1String("already decided")))
    return QStringLiteral("سبق اتخاذ قرار في هذا العقد");
  return QStringLiteral("تعذر تنفيذ الإجراء");
}

const QStringList &HotelPlatformContractService::required() {
  static const QStringList labels = {QStringLiteral("السجل التجاري أو رخصة مزاولة النشاط"),
                                     QStringLiteral("هوية صاحب الفندق")};
  return labels;
}

// Decides by the leading bytes, so the file's name and extension play no part. Empty or shorter
// input matches nothing and gives none.
std::optional<QString> HotelPlatformContractService::docType(const QByteArray &bytes) {
  if (bytes.startsWith("%PDF-")) return QStringLiteral("pdf");
  if (bytes.startsWith(QByteArray::fromHex("89504e470d0a1a0a"))) return QStringLiteral("png");
  if (bytes.startsWith(QByteArray::fromHex("ffd8ff"))) return QStringLiteral("jpg");
  return std::nullopt;
}

std::optional<QString> HotelPlatformContractService::pickError(const QString &name,
                                                               const QByteArray &bytes) {
  if (!docType(bytes))
    return QStringLiteral("الملف «") + name + QStringLiteral("» ليس PDF أو صورة JPEG أو PNG.");
  // A file of exactly 8388608 bytes passes and one byte more is refused. The type is tested first,
  // so a large file of the wrong type is reported for its type.
  if (bytes.size() > kMaxDocBytes)
    return QStringLiteral("الملف «") + name + QStringLiteral("» أكبر من 8 ميغابايت.");
  return std::nullopt;
}

QCoro::Task<void> HotelPlatformContractService::submitDocs(QString pid, QList<Pick> picks,
                                                           std::shared_ptr<Progress> progress) {
  int n = 0;
  for (const Pick &pick : picks) {
    // Counted before the skip, so a pick keeps its number on a retry: the second document is still
    // 2 when the first is already recorded.
    ++n;
    if (progress->recorded.contains(pick.label)) continue;
    const auto type = docType(pick.bytes);
    // The same two tests as pickError(), so that call has a text whenever this branch is taken.
    if (!type || pick.bytes.size() > kMaxDocBytes)
      throw BackendError(pickError(pick.name, pick.bytes).value_or(QString()), QStringLiteral("22023"));
    // A path is present when an earlier attempt uploaded the file but failed to record it; the
    // upload is then skipped and the row points to the stored file.
    QString path = progress->uploaded.value(pick.label);
    if (path.isEmpty()) {
      // For pid "p1", the first pick and a PDF this gives p1/contract_1700000000000_1.pdf at that
      // millisecond.
      path = QStringLiteral("%1/contract_%2_%3.%4")
                 .arg(pid)
                 .arg(QDateTime::currentMSecsSinceEpoch())
                 .arg(n)
                 .arg(*type);
      BackendUploadOptions options;
      options.cacheControl = QStringLiteral("3600");
      options.upsert = true;
      options.contentType = *type == QLatin1String("pdf")   ? QStringLiteral("application/pdf")
                            : *type == QLatin1String("png") ? QStringLiteral("image/png")
                                                            : QStringLiteral("image/jpeg");
      const QString bucket = QStringLiteral("verification-docs");
      const QByteArray bytes = pick.bytes;
      co_await client().upload(bucket, path, bytes, options);
      // Noted right after the upload and before the insert, so a failing insert does not cause a
      // second upload.
      progress->uploaded.insert(pick.label, path);
    }
    const QJsonObject row{{"provider_id", pid},
                          {"label", pick.label},
                          {"storage_path", path},
                          {"attempt_no", 1},
                          {"doc_group", "contract"}};
    BackendQuery insert = client().from(QStringLiteral("provider_verification_docs"));
    insert.insert(row);
    co_await runQuery(insert);
    // Marked only once the insert has succeeded; marking it earlier would make a retry skip a
    // label that has no row.
    progress->recorded.insert(pick.label);
  }
  const QString name = QStringLiteral("submit_contract_docs");
  const QJsonObject params{{"p_provider_id", pid}};
  // Reached only when each pick is recorded, since a failure above leaves by exception. If this
  // call alone fails, a retry skips the loop's work and repeats just this.
  co_await call(name, params);
}
