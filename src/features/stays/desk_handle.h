#pragma once

#include <QString>

class HsController;

// What a page of the main screen may ask of the desk it is shown in: the
// front-desk controller and the screen's floating message. The main screen
// is one; a page gets it through PageContext::desk and never casts it.
class DeskHandle {
public:
  virtual ~DeskHandle() = default;
  virtual HsController &controller() const = 0;
  // A floating message for 3 s in place of the one showing.
  virtual void toast(const QString &text) = 0;
  // Whether the marketplace contract waits for the hotel (the menu's red
  // dot), and the news that the hotel decided or sent something on it.
  virtual bool contractNeedsAction() const { return false; }
  virtual void contractChanged() {}
};
