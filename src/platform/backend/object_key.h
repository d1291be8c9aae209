#pragma once

#include <QString>

// Whether an object path names a file inside its bucket and nowhere else: a
// plain bucket name, and a path of non-empty segments with no "." or "..",
// no backslash, NUL or drive letter, that does not repeat the bucket's name
// in front. The local file store and the backend stand-in apply the same rule.
bool isSafeObjectKey(const QString &bucket, const QString &path);
