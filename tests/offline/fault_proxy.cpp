/*
 * Carries HTTP requests from loopback clients to a port on the same machine and breaks those that
 * a rule picks. Bytes are gathered per client in buffers_ until a request is whole, then handle()
 * finds the rule and forward() opens a new upstream socket for that one request. Forwarded
 * messages are rewritten to close the connection, so that a client has to connect again for its
 * next request. seen_ records what was let through, and kept_ holds answers until releaseHeld()
 * delivers them.
 */
#include "fault_proxy.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// Length of the first complete HTTP message in buf (headers and body), or -1.
qsizetype messageLength(const QByteArray &buf, bool untilClose = false) {
  // The total is headers, blank line and body: with the blank line found at 40 and a length of 5,
  // that is 40 + 4 + 5 = 49, so 48 bytes still give -1.
  const qsizetype end = buf.indexOf("\r\n\r\n");
  if (end < 0) return -1;
  const QByteArray head = buf.left(end).toLower();
  qsizetype length = 0;
  bool known = false;
  for (const QByteArray &line : head.split('\n')) {
    if (line.startsWith("content-length:")) {
      // 15 is the length of "content-length:". trimmed() also drops the carriage return left by
      // splitting at the line feed.
      length = line.mid(15).trimmed().toLongLong();
      known = true;
    }
  }
  // Without a stated length a request counts as having no body, but an answer may run until the
  // backend closes, so its end can't be told yet.
  if (!known && untilClose) return -1;
  const qsizetype total = end + 4 + length;
  return buf.size() >= total ? total : -1;
}

// The same message with "Connection: close", so neither side reuses the socket.
QByteArray closing(const QByteArray &message) {
  const qsizetype end = message.indexOf("\r\n\r\n");
  QList<QByteArray> lines = message.left(end).split('\n');
  QByteArray out;
  for (QByteArray line : lines) {
    if (line.toLower().startsWith("connection:")) continue;
    // The carriage return goes because a full line end is added next. The last header line has
    // none, as the text was cut just before it.
    if (line.endsWith('\r')) line.chop(1);
    out += line + "\r\n";
  }
  out += "Connection: close\r\n\r\n";
  return out + message.mid(end + 4);
}
} // namespace

FaultProxy::FaultProxy(quint16 upstreamPort, QObject *parent)
    : QObject(parent), upstream_(upstreamPort) {
  connect(&server_, &QTcpServer::newConnection, this, &FaultProxy::onConnection);
}

FaultProxy::~FaultProxy() {
  // Has to happen while the members still exist: the disconnect handlers use buffers_, which is
  // gone by the time QObject deletes the child sockets.
  stop();
}

bool FaultProxy::start() {
  // port_ is 0 at first, so the system picks a free port. It is kept afterwards, so url() stays
  // true across a stop and a new start.
  if (!server_.listen(QHostAddress::LocalHost, port_)) return false;
  port_ = server_.serverPort();
  return true;
}

void FaultProxy::stop() {
  server_.close();
  // keys() is a copy, which the loop needs: abort() fires the disconnect handler, and that removes
  // the client from buffers_.
  for (QTcpSocket *s : buffers_.keys())
    s->abort();
  buffers_.clear();
}

QString FaultProxy::url() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

int FaultProxy::forwarded(const QByteArray &method, const QString &path) const {
  int n = 0;
  // An empty method or path matches everything. Requests that were dropped or answered by a rule
  // never enter seen_.
  for (const auto &[m, p] : seen_)
    if ((method.isEmpty() || m == method) && p.contains(path)) ++n;
  return n;
}

void FaultProxy::releaseHeld() {
  // The list is emptied first, so an answer is delivered once. A client that has left meanwhile is
  // a null pointer and is skipped; the count of held answers is not lowered.
  for (const auto &[client, answer] : std::exchange(kept_, {})) {
    if (!client) continue;
    client->write(closing(answer));
    client->disconnectFromHost();
  }
}

void FaultProxy::onConnection() {
  // One signal may stand for several waiting connections, so the loop runs until none is left.
  while (QTcpSocket *client = server_.nextPendingConnection()) {
    client->setParent(this);
    buffers_.insert(client, {});
    connect(client, &QTcpSocket::readyRead, this, [this, client] { onClientData(client); });
    connect(client, &QTcpSocket::disconnected, this, [this, client] {
      buffers_.remove(client);
      client->deleteLater();
    });
  }
}

void FaultProxy::onClientData(QTcpSocket *client) {
  QByteArray &buf = buffers_[client];
  buf += client->readAll();
  const qsizetype len = messageLength(buf);
  if (len < 0) return;
  QByteArray request = buf.left(len);
  // Taken out before handle(), which may abort the client and so remove its buffer; `buf` must not
  // be used after that call.
  buf.remove(0, len);
  const QList<QByteArray> first = request.left(request.indexOf("\r\n")).split(' ');
  const QByteArray method = first.value(0);
  const QString path = QString::fromUtf8(first.value(1));
  handle(client, std::move(request), method, path);
}

void FaultProxy::handle(QTcpSocket *client, QByteArray request, const QByteArray &method,
                        const QString &path) {
  // The first matching rule in order of adding decides. A used-up rule is passed over, so a later
  // one can take its place.
  for (Rule &rule : rules_) {
    if (rule.times == 0) continue;
    if (!rule.method.isEmpty() && rule.method != method) continue;
    if (!rule.path.isEmpty() && !path.contains(rule.path)) continue;
    // The break leaves the loop, so a skipped request goes through without meeting later rules.
    // With skip 1 and times 1, the first match passes, the second is broken and the third passes
    // again.
    if (rule.skip > 0) {
      --rule.skip;
      break;
    }
    // A negative count is never lowered, so such a rule doesn't run out.
    if (rule.times > 0) --rule.times;
    switch (rule.fault) {
    case Fault::DropRequest:
      client->abort();
      return;
    case Fault::Status: {
      QByteArray out = "HTTP/1.1 " + QByteArray::number(rule.status) + " Fault\r\n" +
                       "Content-Type: application/json\r\nContent-Length: " +
                       QByteArray::number(rule.body.size()) + "\r\nConnection: close\r\n\r\n" +
                       rule.body;
      client->write(out);
      client->disconnectFromHost();
      return;
    }
    case Fault::Slow: {
      // The client may leave during the delay, and then nothing is forwarded. The request is
      // recorded at once all the same.
      QPointer<QTcpSocket> c(client);
      seen_.append({method, path});
      QTimer::singleShot(rule.delayMs, this, [this, c, request] {
        if (c) forward(c, request, Answer::Pass);
      });
      return;
    }
    case Fault::DropAnswer:
      seen_.append({method, path});
      forward(client, std::move(request), Answer::Drop);
      return;
    case Fault::HoldAnswer:
      seen_.append({method, path});
      forward(client, std::move(request), Answer::Hold);
      return;
    case Fault::LastAnswer:
      seen_.append({method, path});
      forward(client, std::move(request), Answer::PassAndClose);
      return;
    }
  }
  seen_.append({method, path});
  forward(client, std::move(request), Answer::Pass);
}

void FaultProxy::forward(QTcpSocket *client, QByteArray request, Answer mode) {
  auto *up = new QTcpSocket(this);
  auto answer = std::make_shared<QByteArray>();
  QPointer<QTcpSocket> c(client);
  const auto finish = [this, c, up, answer, mode](bool complete) {
    // Cuts the socket's signals so that finish runs once, though the backend's close still follows
    // a complete answer. Deletion is put off because this runs inside one of those signals.
    up->disconnect();
    up->deleteLater();
    // An incomplete answer is not kept: it falls through, and the client is aborted as for a drop.
    if (mode == Answer::Hold && complete) {
      ++held_; // the program waits on, as if the answer were on its way
      kept_.append({c, *answer});
      return;
    }
    if (!c) return;
    if (mode == Answer::Drop || !complete) {
      c->abort();
      return;
    }
    c->write(closing(*answer));
    c->disconnectFromHost();
    // Only the listener closes; the client's own connection still delivers the answer.
    if (mode == Answer::PassAndClose) server_.close();
  };
  connect(up, &QTcpSocket::connected, up, [up, request] { up->write(closing(request)); });
  connect(up, &QTcpSocket::readyRead, up, [up, answer, finish] {
    *answer += up->readAll();
    // An answer without a length is left to the disconnect handler, which takes it as complete
    // once its headers have arrived.
    if (messageLength(*answer, true) >= 0) finish(true);
  });
  connect(up, &QTcpSocket::disconnected, up,
          [answer, finish] { finish(answer->contains("\r\n\r\n")); });
  connect(up, &QTcpSocket::errorOccurred, up, [up, answer, finish](QAbstractSocket::SocketError) {
    // A refused connection was never up and sends no disconnect, so it has to be finished here. An
    // error while still connected is left to the disconnect that follows.
    if (up->state() != QAbstractSocket::ConnectedState) finish(answer->contains("\r\n\r\n"));
  });
  up->connectToHost(QHostAddress::LocalHost, upstream_);
}
