/*
 * Picks the sentence to show for an exception by rethrowing it and matching its type. text() asks
 * the area's own handler first, then sends a backend refusal through refusalText, where the first
 * rule that matches decides; the two static checks rethrow the same way but only answer yes or no.
 */
#include "offline/failure_text.h"

#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"

namespace {

QString refusalText(const FailureText &f, const BackendError &e) {
  // Without an offline sentence, an offline refusal goes on to the rules below, so a code or mark
  // can still name it.
  if (e.code == OfflineClient::kOfflineCode && f.offline) return *f.offline;
  if (e.code == OfflineClient::kNeedsLinkCode) return OfflineClient::kNeedsLinkMessage;
  for (const auto &[code, sentence] : f.codes)
    if (e.code == code) {
      if (sentence) return *sentence;
      return e.message.isEmpty() ? f.blank : e.message;
    }
  if (e.code == FailureText::kUnknownProcedure) return f.unavailable;
  if (!f.marks.isEmpty()) {
    // Marks are tried in list order and matched by case, so a more specific one must come first.
    const QString all = e.message + QLatin1Char(' ') + e.code + QLatin1Char(' ') + e.details;
    for (const auto &[mark, sentence] : f.marks)
      if (all.contains(mark)) return sentence;
  }
  if (f.refusal) return *f.refusal;
  const QString shown = f.cut ? f.cut(e.message) : e.message;
  return shown.isEmpty() ? f.blank : shown;
}

} // namespace

QString FailureText::text(std::exception_ptr error) const {
  if (!error) return unknown;
  if (own)
    if (auto sentence = own(error)) return *sentence;
  try {
    // Handlers are tried top down: std::exception placed earlier would take every type derived
    // from it.
    std::rethrow_exception(error);
  } catch (const BackendError &e) {
    return refusalText(*this, e);
  } catch (const BackendNetworkError &e) {
    if (e.timedOut && timedOut) return *timedOut;
    return network ? *network : e.message;
  } catch (const std::exception &e) {
    return other ? *other : QString::fromUtf8(e.what());
  } catch (...) {
  }
  return unknown;
}

FailureText FailureText::common(QString offlineSentence) {
  const QString checkConnection = QStringLiteral("تعذّر تنفيذ العملية، تحقق من الاتصال بالإنترنت");
  FailureText f;
  // timedOut, refusal and cut stay unset, so a time-out gets the network sentence and an unnamed
  // refusal shows its whole message.
  f.offline = std::move(offlineSentence);
  f.network = checkConnection;
  f.blank = QStringLiteral("تعذّر تنفيذ العملية");
  f.other = checkConnection;
  f.unknown = checkConnection;
  return f;
}

bool FailureText::isOffline(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const BackendError &e) {
    return e.code == OfflineClient::kOfflineCode;
  } catch (...) {
  }
  return false;
}

bool FailureText::isConnectionFailure(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const BackendError &e) {
    return e.code == OfflineClient::kOfflineCode;
  } catch (const BackendNetworkError &) {
    return true;
  } catch (...) {
  }
  return false;
}
