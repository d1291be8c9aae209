#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace standin {

struct HttpRequest {
  QByteArray method;
  QString path;                          // percent-decoded
  QList<QPair<QString, QString>> query;  // decoded, in order
  QHash<QByteArray, QByteArray> headers; // names in lower case
  QByteArray body;
  QHostAddress peer;

  QByteArray header(const char *name) const { return headers.value(QByteArray(name)); }
  QString queryValue(const QString &key) const;
};

struct HttpResponse {
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;

  static HttpResponse json(int status, const QByteArray &body);
};

// Hands the answer back; may be called later (a delayed answer), at most once.
using Respond = std::function<void(const HttpResponse &)>;
using Handler = std::function<void(const HttpRequest &, Respond)>;

// A small HTTP/1.1 server on the event loop of the calling thread: keep-alive,
// Content-Length bodies, one request at a time per connection. A header block
// over 64 KB is refused with 431, a body over 64 MB with 413. A peer that does
// not read its answers gets no more of them (nor is read) past a few MB.
class HttpServer : public QObject {
  Q_OBJECT
public:
  explicit HttpServer(Handler handler, QObject *parent = nullptr);
  ~HttpServer() override;

  bool listen(const QHostAddress &address, quint16 port);
  void close(); // stops listening and drops every connection
  quint16 port() const;
  QHostAddress address() const;

private:
  struct Connection;
  void onNewConnection();
  void process(QTcpSocket *socket);
  void refuse(QTcpSocket *socket, Connection *c, int status, const QByteArray &message);
  Respond answerer(QTcpSocket *socket);

  Handler handler_;
  QTcpServer *server_;
  QHash<QTcpSocket *, Connection *> connections_;
};

} // namespace standin
