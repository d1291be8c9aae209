#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

class QWidget;

// What the program hands to the application library when it starts it.
struct VelAppHost {
  // The window's client area; the application builds its frame inside it.
  QWidget *view = nullptr;
  // The command-line arguments without the program name, each in UTF-8.
  QList<QByteArray> arguments;
  // The application calls this once its first page is built: the window shows then.
  std::function<void()> firstPageBuilt;
  // Set by the application to be asked before the program ends: once its window is closed the
  // program calls it and ends when the application calls `done`, which may be at once; until
  // then the window stays and further closes are ignored.
  std::function<void(std::function<void()> done)> beforeQuit;
};

// The library's entry. Returns false when the application cannot start at all.
using VelAppEntry = bool (*)(VelAppHost *host);
inline constexpr const char kVelAppEntrySymbol[] = "velmoraAppMain";
