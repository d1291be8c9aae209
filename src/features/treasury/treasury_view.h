#pragma once

class QWidget;

// Pieces the treasuries page's tabs share.
namespace tre {

// A thin moving bar standing for a spinner, centred on its line.
QWidget *spinner(QWidget *parent = nullptr);

} // namespace tre
