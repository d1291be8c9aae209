#pragma once

#include "features/hotel_common/hotel_profile.h"

namespace test {

// While it lives, the hotel's profile groups digits ("comma", "space" or
// "none") and shows decimals ("0", "2" or "3") as given; the default profile
// comes back after.
class ProfileNumbers {
public:
  ProfileNumbers(const QString &group, const QString &decimals) {
    HotelProfile::notifier().setValue(HotelProfileData::defaults().with(
        {{QStringLiteral("num_group"), group}, {QStringLiteral("num_dec"), decimals}}));
  }
  ~ProfileNumbers() { HotelProfile::resetForTests(); }
  ProfileNumbers(const ProfileNumbers &) = delete;
  ProfileNumbers &operator=(const ProfileNumbers &) = delete;
};

} // namespace test
