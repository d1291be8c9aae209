#pragma once

#include <QColor>
#include <QDate>
#include <QList>

class BooksScreenHost;
class QWidget;

// What the statement sections share besides the kit.
namespace books {

inline const QColor kPurple = QColor::fromRgba(0xFF3D2FA0);   // the equity group
inline const QColor kSubFill = QColor::fromRgba(0xFFF1F5FB);  // subtotal rows
inline const QColor kPink = QColor::fromRgba(0xFFFFB4AB);     // a fall, on navy
inline const QColor kMint = QColor::fromRgba(0xFF9FE6BC);     // a rise, on navy
inline const QColor kPaleBlue = QColor::fromRgba(0xFFC7D6EE); // quiet figures, on navy

// The statement period choices; picking one stores it and rebuilds.
QWidget *pills(BooksScreenHost &host);
// A section's column of cards, top-aligned.
QWidget *sectionColumn(const QList<QWidget *> &parts);
// Key-figure tiles side by side, sharing the width.
QWidget *tiles(const QList<QWidget *> &items);

} // namespace books
