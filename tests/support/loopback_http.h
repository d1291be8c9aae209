/*
 * Serves scripted HTTP replies on a local port. Each read from a connection goes through serve(),
 * which notes the request's target in `served`, looks it up in `routes` and sends the reply after
 * its delay, then closes the connection.
 */
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace test {

// A loopback HTTP server answering each path with a scripted reply.
class Loopback : public QObject {
public:
  struct Reply {
    int status = 200;
    QByteArray location; // a redirect's target
    QByteArray body;
    int delayMs = 0;
  };
  QHash<QString, Reply> routes;
  QStringList served;

  Loopback() {
    // No port is given, so the system picks a free one, which url() reads back.
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *s = server_.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString url(const QString &path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }

private:
  void serve(QTcpSocket *s) {
    const QByteArray head = s->readAll();
    // The second word of the request line: "GET /a?x=1 HTTP/1.1" gives "/a?x=1", so a query string
    // is part of the route's key.
    const QString path = QString::fromLatin1(head.split(' ').value(1));
    served << path;
    const Reply r = routes.value(path, Reply{404, {}, "not found", 0});
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Length: " +
                     QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n";
    if (!r.location.isEmpty()) out += "Location: " + r.location + "\r\n";
    out += "\r\n" + r.body;
    // The client may leave during the delay, and its socket is then deleted; the guarded pointer
    // turns null and the reply is dropped.
    QPointer<QTcpSocket> sock(s);
    QTimer::singleShot(r.delayMs, this, [sock, out] {
      if (!sock) return;
      sock->write(out);
      sock->disconnectFromHost();
    });
  }
  QTcpServer server_;
};


} // namespace test
