#pragma once

// What may be typed where a PIN is asked, and whether it is a PIN once its
// Arabic-Indic digits are read (DesktopAuth::pinDigits): the same table for the
// PIN rule and for every form that checks a PIN with it. Among them a weak PIN
// that is still six digits, Arabic-Indic and extended Arabic-Indic digits, and
// full-width and Devanagari digits, which are digits but not a PIN's.

namespace test {

struct PinCase {
  const char *typed; // UTF-8
  bool pin;
};

inline constexpr PinCase kPinCases[] = {
    {"385297", true},    {"123456", true},   {"٣٨٥٢٩٧", true},   {"۳۸۵۲۹۷", true},
    {"385297\n", false}, {"38529", false},   {"3852971", false}, {"３８５２９７", false},
    {"३८५२९७", false},   {" 385297", false}, {"38529a", false},  {"", false},
};

} // namespace test
