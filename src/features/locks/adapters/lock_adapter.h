#pragma once

#include "features/locks/lock_cfg.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

using LockParams = QMap<QString, QString>;

// Carries one key-card request to the hotel's lock system. Adapters never
// raise: every failure comes back as a result with ok false and its sentence.
class LockAdapter {
public:
  explicit LockAdapter(LockParams p) : p_(std::move(p)) {}
  virtual ~LockAdapter() = default;
  // "cancel" uses the cancel settings, every other op the issue settings.
  virtual QCoro::Task<LockResult> run(LockReq req) = 0;
  // Checks that the library, server or program can be reached; issues no card.
  virtual QCoro::Task<LockResult> test() = 0;

  // The adapter of a type ("dll", "net", "cmd"); none for "none" and "man".
  static std::unique_ptr<LockAdapter> of(const QString &type, const LockParams &p);

  // The "timeout" parameter's bounds in seconds, and its value when unset.
  static constexpr qint64 kMinSeconds = 1;
  static constexpr qint64 kMaxSeconds = 300;
  static constexpr qint64 kDefaultSeconds = 15;

protected:
  QString param(const char *key) const { return p_.value(QLatin1String(key)); }
  // The "timeout" parameter in seconds: the default when unset, unreadable or
  // below the bound, held at kMaxSeconds above it.
  std::chrono::milliseconds limit() const;
  static LockResult done(bool ok, const QString &message);
  static LockResult skipped(const QString &message);

  LockParams p_;
};

// How a placeholder's value is made safe for the place it goes.
enum class LockSlot {
  Plain,   // as cleaned
  Url,     // percent-encoded
  Json,    // escaped for a JSON string
  Line,    // control characters removed (TCP messages, header values)
  Argument // cannot start an option of a program ("-" at its start removed)
};

namespace LockTemplate {
// The thirteen placeholder values of a request.
QMap<QString, QString> values(const LockReq &req);
// Replaces every {name} of the thirteen by its value made safe for the slot;
// other names stay as they are, braces included. Not repeated on the result.
QString fill(const QString &text, const QMap<QString, QString> &values,
             LockSlot slot = LockSlot::Plain);
// The names of the thirteen that the text uses, in order of use.
QStringList used(const QString &text, const QMap<QString, QString> &values);
// The refusal of a request where a value that one of the templates uses
// would leave the lock's folder: a value with a ".." step of a path of its
// own, or a ".." step that a value makes in the text as filled for the slot
// (beside another value or the template's own dots); the template's own
// steps are the owner's. None when none does.
std::optional<QString> leavesFolder(const QStringList &templates,
                                    const QMap<QString, QString> &values,
                                    LockSlot slot = LockSlot::Plain);
// The refusal of a request where a value that one of the templates uses is
// empty as filled for the slot (cleaning removed all of it); the guest's name
// may be missing. None when none is.
std::optional<QString> emptyValue(const QStringList &templates,
                                  const QMap<QString, QString> &values,
                                  LockSlot slot = LockSlot::Plain);
// The first of the two refusals above; none when the request may go.
std::optional<QString> refusal(const QStringList &templates, const QMap<QString, QString> &values,
                               LockSlot slot = LockSlot::Plain);
// Keeps letters, digits, underscore, white space, ":", "-", ".", "/" and the
// Arabic block; trims.
QString clean(const QString &text);
// A command line to its arguments: double quotes group, no escapes.
QStringList splitArgs(const QString &line);
// Integer text: blanks around, optional sign, decimal or 0x hexadecimal.
std::optional<qint64> integer(const QString &text);
// The first 160 characters.
QString cut(const QString &text);
// Whether `word` stands in `text` as a whole token (no letter, digit or
// underscore joined to it on either side).
bool hasToken(const QString &text, const QString &word, Qt::CaseSensitivity cs);
} // namespace LockTemplate
