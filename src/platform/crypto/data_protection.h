#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Seals bytes so that only the same user on the same machine can open them.
//
// There is no system data-protection service on Linux, so the secret is a
// 256-bit key in a file that only the user can read (mode 0600), kept outside
// the program's data folder and mixed with the machine id and the user id.
// A copied data folder therefore opens neither on another machine nor for
// another user. The sealed block is: version byte 1 | nonce | AES-256-GCM
// ciphertext | tag.
namespace DataProtection {

// Empty when the key cannot be read or made: callers must then not persist
// the secret.
std::optional<QByteArray> protect(const QByteArray &plain);
// Empty when the block is damaged or was sealed for another user or machine.
std::optional<QByteArray> unprotect(const QByteArray &sealed);

// ~/.config/ZentavoVEL/device.key (follows XDG_CONFIG_HOME).
QString keyFilePath();
// Forgets the key held in memory (tests switch users by switching folders).
void resetForTests();

} // namespace DataProtection
