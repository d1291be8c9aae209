/*
 * Checks a bucket name and an object path as plain text, without touching the file system.
 */
#include "platform/backend/object_key.h"

#include <QRegularExpression>
#include <QStringList>

bool isSafeObjectKey(const QString &bucket, const QString &path) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  const auto badSegment = [](const QString &s) {
    return s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..");
  };
  if (badSegment(bucket) || bucket.contains(QLatin1Char('/')) ||
      bucket.contains(QLatin1Char('\\')) || bucket.contains(QChar(0)))
    return false;
  if (path.contains(QLatin1Char('\\')) || path.contains(QChar(0)) || drive.match(path).hasMatch())
    return false;
  // The split keeps empty parts, so "a//b", "/a", "a/" and an empty path each yield an empty
  // segment and are refused below.
  const QStringList parts = path.split(QLatin1Char('/'));
  if (parts.first() == bucket) return false; // the bucket named twice
  for (const QString &p : parts)
    if (badSegment(p)) return false;
  return true;
}
