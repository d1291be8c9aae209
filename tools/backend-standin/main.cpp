// velmora-backend-standin: serves the local stand-in of the hosted backend
// until it is stopped (SIGINT or SIGTERM).
#include "backend_standin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The two ends of one socket pair: onSignal writes to [0] and the notifier in main watches [1]. It
// is global because a signal handler gets no argument through which the pair could be passed.
int g_signalFds[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls are allowed, so it does no more than
// write one byte. Quitting from here directly would run Qt code at an arbitrary point; the byte
// moves that work to the event loop.
void onSignal(int) {
  const char c = 1;
  [[maybe_unused]] auto n = ::write(g_signalFds[0], &c, 1);
}
} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("velmora-backend-standin"));

  QCommandLineParser cli;
  cli.setApplicationDescription(QStringLiteral("Local stand-in of the Velmora hosted backend."));
  cli.addHelpOption();
  const QCommandLineOption dbOpt(QStringLiteral("db"), QStringLiteral("Database file."),
                                 QStringLiteral("path"));
  const QCommandLineOption seedOpt(QStringLiteral("seed"),
                                   QStringLiteral("Seed file for a new database."),
                                   QStringLiteral("path"));
  const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port (default 54321)."),
                                   QStringLiteral("port"), QStringLiteral("54321"));
  const QCommandLineOption keyOpt(QStringLiteral("anon-key"), QStringLiteral("Public key."),
                                  QStringLiteral("key"),
                                  QStringLiteral("velmora-standin-anon-key"));
  const QCommandLineOption testOpt(QStringLiteral("test-mode"),
                                   QStringLiteral("Offer the scripting endpoint (loopback only)."));
  cli.addOptions({dbOpt, seedOpt, portOpt, keyOpt, testOpt});
  cli.process(app);

  QTextStream out(stdout);
  QTextStream err(stderr);
  // A command line without its required option ends with 2; a failure to start or to seed ends
  // with 1, so a calling script can tell them apart.
  if (!cli.isSet(dbOpt)) {
    err << "velmora-backend-standin: --db is required" << Qt::endl;
    return 2;
  }
  BackendStandIn::Options options;
  options.databasePath = cli.value(dbOpt);
  options.anonKey = cli.value(keyOpt);
  options.port = quint16(cli.value(portOpt).toUInt());
  options.testMode = cli.isSet(testOpt);
  BackendStandIn standIn(options);
  if (!standIn.start()) {
    err << "velmora-backend-standin: " << standIn.errorString() << Qt::endl;
    return 1;
  }
  // Seeding comes after start() has succeeded. An empty list is no failure, it just prints
  // nothing, so errorString() is what decides.
  if (cli.isSet(seedOpt)) {
    const QStringList shown = standIn.seedFrom(cli.value(seedOpt));
    if (!standIn.errorString().isEmpty()) {
      err << "velmora-backend-standin: " << standIn.errorString() << Qt::endl;
      return 1;
    }
    // Shown once, on the first start of a new database; only hashes are kept.
    for (const QString &line : shown) {
      // Only the first space separates the two parts, so a password may hold spaces: "demo a b"
      // gives the login "demo" and the password "a b".
      const QString login = line.section(QLatin1Char(' '), 0, 0);
      const QString password = line.section(QLatin1Char(' '), 1);
      out << "Demo account created. Login: " << login << "  Password: " << password << Qt::endl
          << "Write it down: it is not shown again." << Qt::endl;
    }
  }
  out << "velmora-backend-standin listening on " << standIn.url() << Qt::endl;

  ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds);
  // The notifier needs the descriptor that socketpair() has just filled in, and the handlers below
  // are installed last, so that onSignal never runs while the pair still holds -1.
  QSocketNotifier notifier(g_signalFds[1], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  return app.exec();
}
