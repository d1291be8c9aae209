#pragma once

#include "offline/local_users.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// What the entry screens use of the hotel screens and the hotel's identity.
// Those live in the features layer above this one, so the application entry
// registers them here at start-up instead of this layer linking them.
struct EntryHooks {
  // The main hotel screen for (hotel name, hotel id); it pops itself to lock.
  std::function<QWidget *(const QString &hotelName, const QString &hotelId)> mainScreen;
  // Starts loading the hotel's logo and profile without waiting for them.
  std::function<void(const QString &hotelId)> loadIdentity;
  // Forgets the hotel's logo and profile.
  std::function<void()> clearIdentity;
  // A floating message over the screen's window for durationMs.
  std::function<void(QWidget *screen, const QString &text, int durationMs)> toast;
  // The maker's mark of the login page (null: none).
  std::function<QWidget *()> brandMark;
  // The Arabic label of a staff role.
  std::function<QString(const std::optional<QString> &role)> roleLabel;
  // The password-reset dialog of the login page, filled with the typed login
  // name; completes with true after a changed password. Absent hides its button.
  std::function<QCoro::Task<bool>(QWidget *screen, QString login)> passwordReset;
  // The login user-name dialog after an online sign-in that asks for one.
  std::function<QCoro::Task<void>(QWidget *screen, LocalUser user)> askUsername;
  // The maker's support telephone number shown under the password view.
  QString supportPhone;
};

EntryHooks &entryHooks();

// Helpers that fall back quietly when a hook is not registered.
namespace entry {
void toast(QWidget *screen, const QString &text, int durationMs = 4000);
QString roleLabel(const std::optional<QString> &role);
} // namespace entry
