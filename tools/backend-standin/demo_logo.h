#pragma once

#include <QString>

namespace standin {

// The demo hotel's logo: a small PNG drawn here (the stand-in has no image
// library), as the Base64 text the hotel settings keep.
QString demoLogoPngBase64();

} // namespace standin
