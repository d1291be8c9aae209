#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <utility>

// Plain exchanges with a device server on the hotel's network (a door-lock
// server): one TCP message and its first reply block, or one HTTP request
// without redirects. Every wait is bounded; nothing throws.
struct WireReply {
  bool timedOut = false;
  // The system's words when the exchange failed (empty on success).
  QString error;
  bool failed() const { return timedOut || !error.isEmpty(); }
  int status = 0;     // HTTP status
  QByteArray body;    // the reply body, or the first block of a TCP reply
};

namespace PlainWire {
// Connects, sends the message, waits up to the limit for the first block of
// the reply (none: an empty body, no error) and closes.
QCoro::Task<WireReply> tcpExchange(QString host, quint16 port, QByteArray message,
                                   std::chrono::milliseconds limit);
// Connects and closes again.
QCoro::Task<WireReply> tcpReach(QString host, quint16 port, std::chrono::milliseconds limit);
// One request; a header list in order (a later one of the same name wins).
QCoro::Task<WireReply> http(QString method, QUrl url, QList<std::pair<QByteArray, QByteArray>> headers,
                            QByteArray body, std::chrono::milliseconds limit);
} // namespace PlainWire
