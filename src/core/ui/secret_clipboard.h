#pragma once

#include <QString>

namespace hs {

// How long a secret stays on the clipboard.
inline constexpr int kSecretClipboardMs = 60000;

// Puts a secret (a password, a device key) on the clipboard and takes it off
// after kSecretClipboardMs when it is still there; something copied since
// stays. The wait is a single-shot QTimer named "secretClipboardTimer", a
// child of the clipboard.
void copySecret(const QString &text);

} // namespace hs
