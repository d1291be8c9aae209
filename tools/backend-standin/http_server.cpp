#include "http_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

namespace standin {
namespace {
constexpr int kMaxHeaderBytes = 64 * 1024;
constexpr qint64 kMaxBodyBytes = 64ll * 1024 * 1024;
// Answers a peer has not read yet, per connection: past this nothing more is
// read from it nor answered until they drain.
constexpr qint64 kMaxQueuedBytes = 4ll * 1024 * 1024;
// What a connection's socket reads ahead of the server.
constexpr qint64 kReadAheadBytes = 1024 * 1024;

QByteArray reason(int status) {
  switch (status) {
  case 200:
    return "OK";
  case 201:
    return "Created";
  case 204:
    return "No Content";
  case 206:
    return "Partial Content";
  case 400:
    return "Bad Request";
  case 401:
    return "Unauthorized";
  case 403:
    return "Forbidden";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 406:
    return "Not Acceptable";
  case 409:
    return "Conflict";
  case 413:
    return "Payload Too Large";
  case 416:
    return "Range Not Satisfiable";
  case 431:
    return "Request Header Fields Too Large";
  case 422:
    return "Unprocessable Entity";
  case 500:
    return "Internal Server Error";
  default:
    return "Status";
  }
}

QString decode(const QByteArray &raw) {
  return QUrl::fromPercentEncoding(raw);
}
} // namespace

QString HttpRequest::queryValue(const QString &key) const {
  for (const auto &[k, v] : query)
    if (k == key) return v;
  return {};
}

HttpResponse HttpResponse::json(int status, const QByteArray &body) {
  HttpResponse r;
  r.status = status;
  r.body = body;
  r.headers.append({QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")});
  return r;
}

struct HttpServer::Connection {
  QByteArray buffer;
  qsizetype consumed = 0; // bytes of buffer already taken by earlier requests
  bool busy = false;      // an answer is still owed
  bool closeAfter = false;
  bool inLoop = false;  // process() is reading requests off the buffer
  bool refused = false; // refused and closing: nothing more is read
};

HttpServer::HttpServer(Handler handler, QObject *parent)
    : QObject(parent), handler_(std::move(handler)), server_(new QTcpServer(this)) {
  connect(server_, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() {
  close();
}

bool HttpServer::listen(const QHostAddress &address, quint16 port) {
  return server_->listen(address, port);
}

quint16 HttpServer::port() const {
  return server_->serverPort();
}

QHostAddress HttpServer::address() const {
  return server_->serverAddress();
}

void HttpServer::close() {
  server_->close();
  const auto sockets = connections_.keys();
  for (QTcpSocket *s : sockets) {
    delete connections_.take(s);
    s->disconnect(this);
    s->abort();
    s->deleteLater();
  }
}

void HttpServer::onNewConnection() {
  while (QTcpSocket *socket = server_->nextPendingConnection()) {
    connections_.insert(socket, new Connection);
    socket->setReadBufferSize(kReadAheadBytes);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { process(socket); });
    // Answers held back for a peer that does not read go on once it reads.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
      const Connection *c = connections_.value(socket);
      if (c && !c->busy && !c->inLoop && socket->bytesToWrite() < kMaxQueuedBytes) process(socket);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      delete connections_.take(socket);
      socket->deleteLater();
    });
  }
}

// Answers a request the server will not read and closes the connection.
void HttpServer::refuse(QTcpSocket *socket, Connection *c, int status, const QByteArray &message) {
  c->refused = true;
  c->buffer.clear();
  c->consumed = 0;
  const QByteArray body = R"({"message":")" + message + R"("})";
  socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) +
                "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  socket->disconnectFromHost();
}

// Takes one request after another off the buffer. A loop, not a call per
// answer: a peer may pipeline thousands of requests. While the answers the
// peer has not read pass kMaxQueuedBytes, nothing more is read or answered.
void HttpServer::process(QTcpSocket *socket) {
  Connection *c = connections_.value(socket);
  if (!c || c->refused) return;
  const auto drained = [socket] { return socket->bytesToWrite() < kMaxQueuedBytes; };
  if (drained()) c->buffer += socket->readAll();
  if (c->inLoop) return;
  c->inLoop = true;
  while (!c->busy && !c->refused && drained() && c->consumed < c->buffer.size()) {
    const QByteArrayView pending = QByteArrayView(c->buffer).sliced(c->consumed);
    const qsizetype headEnd = pending.indexOf("\r\n\r\n");
    // The header block is bounded however it arrives: in one read or many.
    if ((headEnd < 0 ? pending.size() : headEnd) > kMaxHeaderBytes)
      return refuse(socket, c, 431, "Request header fields too large");
    if (headEnd < 0) break;
    const QList<QByteArray> lines = pending.first(headEnd).toByteArray().split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3) return refuse(socket, c, 400, "Malformed request line");
    HttpRequest req;
    req.method = first[0];
    for (int i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const int colon = line.indexOf(':');
      if (colon <= 0) continue;
      req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    bool ok = true;
    const qint64 length =
        req.headers.contains("content-length") ? req.header("content-length").toLongLong(&ok) : 0;
    if (!ok || length < 0) return refuse(socket, c, 400, "Invalid Content-Length");
    if (length > kMaxBodyBytes) return refuse(socket, c, 413, "Payload too large");
    if (pending.size() < headEnd + 4 + length) break; // wait for the rest of the body
    req.body = pending.sliced(headEnd + 4, length).toByteArray();
    c->consumed += headEnd + 4 + length;

    const QByteArray target = first[1];
    const int q = target.indexOf('?');
    req.path = decode(q < 0 ? target : target.left(q));
    if (q >= 0) {
      for (const QByteArray &pair : target.mid(q + 1).split('&')) {
        if (pair.isEmpty()) continue;
        const int eq = pair.indexOf('=');
        req.query.append(eq < 0 ? qMakePair(decode(pair), QString())
                                : qMakePair(decode(pair.left(eq)), decode(pair.mid(eq + 1))));
      }
    }
    req.peer = socket->peerAddress();
    c->busy = true;
    c->closeAfter = req.header("connection").toLower() == "close" || first[2] == "HTTP/1.0";
    handler_(req, answerer(socket));
    // The answer may have closed the connection, or the server may be gone.
    c = connections_.value(socket);
    if (!c) return;
  }
  c->buffer.remove(0, c->consumed);
  c->consumed = 0;
  c->inLoop = false;
}

Respond HttpServer::answerer(QTcpSocket *socket) {
  // A delayed answer may come after the connection or the server is gone.
  QPointer<QTcpSocket> guard(socket);
  QPointer<HttpServer> self(this);
  auto answered = std::make_shared<bool>(false);
  return [self, guard, answered](const HttpResponse &r) {
    if (*answered || !guard || !self) return;
    *answered = true;
    Connection *conn = self->connections_.value(guard.data());
    if (!conn) return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) + "\r\n";
    for (const auto &[name, value] : r.headers)
      out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    out += conn->closeAfter ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    out += r.body;
    guard->write(out);
    conn->busy = false;
    if (conn->closeAfter) {
      conn->refused = true; // nothing after this request is read
      guard->disconnectFromHost();
      return;
    }
    // An answer given while the loop runs lets the loop go on; a later one
    // starts it again for what was pipelined meanwhile.
    if (!conn->inLoop) self->process(guard.data());
  };
}

} // namespace standin
