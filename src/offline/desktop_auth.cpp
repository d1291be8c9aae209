#include "offline/desktop_auth.h"

#include "offline/auth_meta.h"

namespace {
std::optional<LocalUser> g_currentUser;
bool g_needsUsername = false;
} // namespace

std::optional<LocalUser> DesktopAuth::currentUser() {
  return g_currentUser;
}

QString DesktopAuth::currentUserId() {
  return g_currentUser ? g_currentUser->uid : QString();
}

void DesktopAuth::setCurrentUser(const std::optional<LocalUser> &user) {
  g_currentUser = user;
}

bool DesktopAuth::needsUsername() {
  return g_needsUsername;
}

void DesktopAuth::setNeedsUsername(bool needs) {
  g_needsUsername = needs;
}

void DesktopAuth::logout() {
  vk.clear();
  pend.clear();
  prev.clear();
  setCurrentUser(std::nullopt);
}

void DesktopAuth::resetForTests() {
  logout();
  fails.clear();
  lockedUntil.clear();
  g_needsUsername = false;
  clock = nullptr;
  AuthMeta::resetForTests();
}
