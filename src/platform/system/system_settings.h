#pragma once

// Opens a page of the desktop's own settings: on Windows the settings app
// ("ms-settings:"), elsewhere the first settings program found on the search
// path, and for printers the CUPS web page when no printer program is there.
namespace SystemSettings {
enum class Page { Printers, Bluetooth };
// False when no program for the page exists here or it could not be started.
bool open(Page page);
} // namespace SystemSettings
