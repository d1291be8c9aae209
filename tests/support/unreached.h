#pragma once

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test {

// An address with no route for a connection: the system refuses a TCP connect to a multicast
// group at once as "network unreachable", as it does a host with no route to it.
inline QString unroutableUrl() {
  return QStringLiteral("http://224.0.0.1:9");
}

// A loopback port that never answers a connect: its listen queue is held full by one
// connection that is never accepted, so the system drops every further connect's first packet
// and the connect waits, as for a host that does not answer.
class SilentPort {
public:
  SilentPort() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&a), size) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &size) != 0)
      return;
    port_ = ntohs(a.sin_port);
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr *>(&a), size) != 0) port_ = 0;
  }
  ~SilentPort() {
    if (filler_ >= 0) ::close(filler_);
    if (listener_ >= 0) ::close(listener_);
  }
  SilentPort(const SilentPort &) = delete;
  SilentPort &operator=(const SilentPort &) = delete;

  bool ready() const { return port_ != 0; }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

private:
  int listener_ = -1;
  int filler_ = -1;
  quint16 port_ = 0;
};

} // namespace test
