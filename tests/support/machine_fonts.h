#pragma once

#include "platform/print/print_fonts.h"

#include <stdexcept>

namespace test {

// Documents drawn with the fonts installed on this machine; a test never downloads one.
inline void machineFontsOnly() {
  PrintFonts::Sources sources = PrintFonts::systemSources();
  sources.fetch = [](QUrl) -> QCoro::Task<QByteArray> {
    throw std::runtime_error("tests never download");
    co_return QByteArray();
  };
  PrintFonts::setSourcesForTests(sources);
}

} // namespace test
