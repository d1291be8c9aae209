#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

// Start and end follow the page's direction: in right to left, start is the right.
enum class PrintAlign { Start, Center, End };

struct PrintTextStyle {
  QString family;  // empty: the document's family
  qreal size = 10; // points
  int weight = QFont::Normal;
  QColor color = Qt::black;
  PrintAlign align = PrintAlign::Start;
  std::optional<Qt::LayoutDirection> direction; // unset: the page's direction
  // Line pitch as a multiple of the size; 0: the font's own. Fonts with tall marks (Arabic)
  // set it so that a band keeps the height it was drawn for whatever font is found.
  qreal lineHeight = 0;
  bool singleLine = false; // one line, cut with an ellipsis when it is too long
  int maxLines = 0;        // above 0: wraps to at most so many lines, the last cut with "…"
};

struct PrintBox {
  // Which corners round; a top-only box over a bottom-only one makes one card.
  enum Corner { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8 };
  static constexpr int Top = TopLeft | TopRight;
  static constexpr int Bottom = BottomLeft | BottomRight;
  static constexpr int All = Top | Bottom;

  QColor fill;    // invalid: no fill
  QColor fillEnd; // valid: a linear gradient from fill to it
  // Vertical runs down, horizontal from the start side, both from the start-top corner to
  // the opposite one.
  Qt::Orientations gradient = Qt::Vertical;
  QColor border; // invalid: no border
  qreal borderWidth = 0;
  qreal radius = 0; // negative: half the height (a pill); an image's corners are cut to it
  int corners = All;

  bool isEmpty() const { return !fill.isValid() && !(border.isValid() && borderWidth > 0); }
};

// One node of a printed document, in points. Rows place their children side by side
// (fixed widths, content widths, then flex shares of the rest), columns stack them.
struct PrintBlock {
  enum class Kind { Text, Image, Qr, Row, Column, Space };

  Kind kind = Kind::Space;
  QString text; // text, pill, or the QR code's content
  PrintTextStyle style;
  QImage image;
  QSizeF size; // image box, QR code side
  std::vector<PrintBlock> children;
  qreal gap = 0;          // between children
  qreal height = 0;       // of a space
  bool fillsPage = false; // a flexible space: takes the rest of the page
  qreal width = 0;        // fixed width inside a row (0: flex or content)
  qreal flex = 1;         // share of a row's free width
  bool hug = false;       // as wide as its content
  QMarginsF padding;
  PrintBox box;
  bool keepTogether = false; // a column that moves whole to the next page
  bool repeatsHead = false;  // a table: its first child repeats on every page it continues on
  qreal minHeight = 0;       // padding included
  bool middle = false;       // centred across the height of the row it stands in
  bool cover = false;        // an image that covers its box, cut to it, instead of fitting in

  static PrintBlock textBlock(const QString &text, const PrintTextStyle &style = {});
  static PrintBlock pill(const QString &text, const PrintTextStyle &style, const QColor &fill);
  static PrintBlock imageBlock(const QImage &image, const QSizeF &box);
  static PrintBlock qr(const QString &content, qreal side);
  static PrintBlock row(std::vector<PrintBlock> children, qreal gap = 0);
  static PrintBlock column(std::vector<PrintBlock> children, qreal gap = 0);
  // A column whose head row starts every page the rows continue on; the head stays with the
  // first row.
  static PrintBlock table(PrintBlock head, std::vector<PrintBlock> rows, qreal gap = 0);
  static PrintBlock space(qreal height);
  static PrintBlock flexSpace();

  PrintBlock withWidth(qreal w) const;
  PrintBlock withFlex(qreal share) const;
  PrintBlock hugging() const;
  PrintBlock withPadding(const QMarginsF &p) const;
  PrintBlock withPadding(qreal all) const { return withPadding(QMarginsF(all, all, all, all)); }
  PrintBlock withBox(const PrintBox &b) const;
  PrintBlock keptTogether() const;
  PrintBlock withMinHeight(qreal h) const;
  PrintBlock inMiddle() const;
  PrintBlock covering() const;
};
