/*
 * Performs single network exchanges as coroutines, each with a socket or network manager of its
 * own that lasts for one call. Timeouts and failures are returned in the WireReply. Both TCP calls
 * connect through connectWithin, which records why a connection failed.
 */
#include "platform/net/plain_wire.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

#include <qcoro/qcoroabstractsocket.h>
#include <qcoro/qcoroiodevice.h>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace PlainWire {

namespace {

// Connects within the limit; fills the reply's failure when it cannot.
QCoro::Task<bool> connectWithin(QTcpSocket &socket, const QString &host, quint16 port,
                                std::chrono::milliseconds limit, WireReply &reply) {
  socket.connectToHost(host, port);
  const bool connected = co_await qCoro(socket).waitForConnected(limit);
  if (connected) co_return true;
  // A socket still looking up or connecting when the wait ends has run out of time; one already
  // back in the unconnected state was refused or failed, and its error text is kept.
  if (socket.state() != QAbstractSocket::UnconnectedState ||
      socket.error() == QAbstractSocket::SocketTimeoutError)
    reply.timedOut = true;
  else
    reply.error = socket.errorString();
  socket.abort();
  co_return false;
}

} // namespace

// The arguments are taken by value because they must outlive each suspension. The limit applies to
// connecting and to the reply separately: with 2000 ms the exchange may take up to about 4000 ms.
QCoro::Task<WireReply> tcpExchange(QString host, quint16 port, QByteArray message,
                                   std::chrono::milliseconds limit) {
  WireReply reply;
  auto socket = std::make_unique<QTcpSocket>();
  if (!co_await connectWithin(*socket, host, port, limit, reply)) co_return reply;
  socket->write(message);
  socket->flush();
  // Data that has already arrived may not be signalled again, so waiting for it could use up the
  // whole limit.
  if (socket->bytesAvailable() == 0) co_await qCoro(*socket).waitForReadyRead(limit);
  reply.body = socket->readAll();
  socket->abort();
  co_return reply;
}

QCoro::Task<WireReply> tcpReach(QString host, quint16 port, std::chrono::milliseconds limit) {
  WireReply reply;
  auto socket = std::make_unique<QTcpSocket>();
  if (co_await connectWithin(*socket, host, port, limit, reply)) socket->abort();
  co_return reply;
}

QCoro::Task<WireReply> http(QString method, QUrl url,
                            QList<std::pair<QByteArray, QByteArray>> headers, QByteArray body,
                            std::chrono::milliseconds limit) {
  WireReply answer;
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
    answer.error = QStringLiteral("عنوان غير صالح");
    co_return answer;
  }
  auto manager = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  for (const auto &[name, value] : headers) request.setRawHeader(name, value);
  QNetworkReply *reply = manager->sendCustomRequest(request, method.toLatin1(), body);
  const auto done = co_await qCoro(reply, &QNetworkReply::finished, limit);
  if (!done) {
    answer.timedOut = true;
    reply->abort();
    reply->deleteLater();
    co_return answer;
  }
  // Without an HTTP response the attribute is invalid and toInt gives 0. A 404 therefore comes
  // back as status 404 with no error text.
  answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  answer.body = reply->readAll();
  // A status is an answer, whatever it says; only no answer at all is a failure.
  if (answer.status == 0) {
    if (reply->error() == QNetworkReply::TimeoutError) answer.timedOut = true;
    else answer.error = reply->errorString();
  }
  reply->deleteLater();
  co_return answer;
}

} // namespace PlainWire
