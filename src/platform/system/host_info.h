#pragma once

#include <QString>

// What the operating system tells about this computer, for device labels.
namespace HostInfo {
// The computer's host name; empty when it cannot be read.
QString hostName();
// The operating system's own version text (name and version), may be empty.
QString osVersionText();
} // namespace HostInfo
