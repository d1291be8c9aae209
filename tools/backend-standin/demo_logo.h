#pragma once

#include <QByteArray>
#include <QString>

namespace standin {

// The demo hotel's logo: a small PNG drawn here (the stand-in has no image
// library), as the Base64 text the hotel settings keep.
QString demoLogoPngBase64();
// A transfer receipt for the demo wallet, as PNG bytes.
QByteArray demoReceiptPng();
// A listing photo for the demo hotel, PNG bytes; variants differ.
QByteArray demoPhotoPng(int variant);

} // namespace standin
