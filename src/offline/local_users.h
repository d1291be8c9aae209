#pragma once

#include "offline/row.h"

#include <QList>
#include <QString>

#include <optional>

// A user who has signed in on this device. The whole register is one sealed
// meta value ("users"), so owners and managers can sign in by password and
// staff by PIN when the backend cannot be reached.
struct LocalUser {
  QString uid;
  QString name;
  QString login;
  QString providerId;
  QString hotelName;
  bool isOwner = false;
  std::optional<bool> admin;
  std::optional<QString> role;
  std::optional<QString> salt;
  std::optional<QString> pinHash;
  std::optional<QString> pwSalt;
  std::optional<QString> pwHash;
  std::optional<QString> uname;

  bool hasPin() const { return pinHash && !pinHash->isEmpty(); }
  bool hasPassword() const { return pwHash && !pwHash->isEmpty(); }
  // Manager rights: the admin flag when known, otherwise ownership.
  bool isAdmin() const { return admin.value_or(isOwner); }

  static LocalUser from(const Row &row);
  // All thirteen keys, absent values as JSON null.
  Row toJson() const;

  bool operator==(const LocalUser &) const = default;
};

using LocalUsers = QList<LocalUser>;
