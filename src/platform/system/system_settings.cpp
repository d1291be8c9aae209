/*
 * Opens a settings page by trying an ordered list of commands for the page and platform. Each
 * program is looked up first, and the first one found is started detached with its own arguments.
 */
#include "platform/system/system_settings.h"

#include "platform/system/process_launcher.h"
#include "platform/system/program_run.h"

#include <QStringList>

namespace SystemSettings {

namespace {

struct Command {
  QString program;
  QStringList arguments;
};

// The order is the preference: dedicated tools come before the general settings programs, and for
// printers the browser comes last.
QList<Command> candidates(Page page) {
#ifdef Q_OS_WIN
  const QString address = page == Page::Printers ? QStringLiteral("ms-settings:printers")
                                                 : QStringLiteral("ms-settings:bluetooth");
  // "start" is built into cmd and has no executable to locate, so cmd is the program.
  return {{QStringLiteral("cmd"), {QStringLiteral("/c"), QStringLiteral("start"), QString(), address}}};
#else
  if (page == Page::Printers)
    return {{QStringLiteral("system-config-printer"), {}},
            {QStringLiteral("gnome-control-center"), {QStringLiteral("printers")}},
            {QStringLiteral("systemsettings"), {QStringLiteral("kcm_printer_manager")}},
            {QStringLiteral("xdg-open"), {QStringLiteral("http://localhost:631/printers/")}}};
  return {{QStringLiteral("blueman-manager"), {}},
          {QStringLiteral("gnome-control-center"), {QStringLiteral("bluetooth")}},
          {QStringLiteral("systemsettings"), {QStringLiteral("kcm_bluetooth")}}};
#endif
}

} // namespace

bool open(Page page) {
  for (const Command &c : candidates(page)) {
    const QString program = ProgramRun::locate(c.program);
    if (program.isEmpty()) continue;
    // Only a program that is not found moves the loop on; the result of this start is final.
    return ProcessLauncher::startDetached(program, c.arguments);
  }
  return false;
}

} // namespace SystemSettings
