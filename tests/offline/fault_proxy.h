#pragma once

// An HTTP proxy on loopback that sits between the program's backend client and
// the stand-in and breaks requests on purpose: drops the connection after the
// backend has worked on a request (the answer is lost), answers with a status
// of its own, answers late, or stops listening altogether.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

class FaultProxy : public QObject {
  Q_OBJECT
public:
  enum class Fault {
    DropAnswer,  // forward, let the backend work, then close without answering
    DropRequest, // close without forwarding
    Status,      // answer `status` with `body` without forwarding
    Slow,        // forward after `delayMs`
    HoldAnswer,  // forward, let the backend work, then keep the answer and the connection
    LastAnswer,  // forward and answer, then stop listening: the next connection is refused
  };
  struct Rule {
    QByteArray method; // empty: any
    QString path;      // the request path contains it; empty: any
    Fault fault = Fault::Status;
    int status = 503;
    QByteArray body = R"({"message":"Service Unavailable"})";
    int delayMs = 0;
    int times = 1; // how many matching requests it breaks; -1: all
    int skip = 0;  // matching requests let through first
  };

  explicit FaultProxy(quint16 upstreamPort, QObject *parent = nullptr);
  ~FaultProxy() override;

  // Listens on loopback (the same port again after a stop).
  bool start();
  void stop();
  quint16 port() const { return port_; }
  QString url() const;
  void setUpstreamPort(quint16 port) { upstream_ = port; }

  void addRule(const Rule &rule) { rules_.append(rule); }
  void clearRules() { rules_.clear(); }
  // Requests forwarded to the backend whose method and path match.
  int forwarded(const QByteArray &method, const QString &path) const;
  // Answers the backend gave that a HoldAnswer rule kept from the program.
  int answersHeld() const { return held_; }
  // Gives the program the answers kept so far, as if they had only been slow.
  void releaseHeld();

private:
  struct Pending;
  void onConnection();
  void onClientData(QTcpSocket *client);
  void handle(QTcpSocket *client, QByteArray request, const QByteArray &method,
              const QString &path);
  enum class Answer { Pass, Drop, Hold, PassAndClose };
  void forward(QTcpSocket *client, QByteArray request, Answer answer);

  QTcpServer server_;
  quint16 upstream_;
  quint16 port_ = 0;
  QList<Rule> rules_;
  QHash<QTcpSocket *, QByteArray> buffers_;
  QList<QPair<QByteArray, QString>> seen_;
  int held_ = 0;
  QList<std::pair<QPointer<QTcpSocket>, QByteArray>> kept_;
};
