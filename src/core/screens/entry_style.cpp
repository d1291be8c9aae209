/*
 * Gives buttons and style sheets their look at the current text scale and opens dialogs that a
 * coroutine can await. Style sheets pass through sheet(), which rewrites their point sizes at the
 * moment they are set; after a later change of scale the caller must set them again, and
 * onTextScale() tells it when. confirm() builds its dialog from these pieces and hands it to
 * await(), which turns the dialog's end into a result code.
 */
#include "core/screens/entry_style.h"

#include "core/vel_app.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

#include <qcoro/qcorosignal.h>

namespace EntryStyle {
double textScale() {
  return VelApp::instance() ? VelApp::instance()->textScale() : 1.0;
}

// Copies the text between matches unchanged and writes each size anew with two decimals. At a
// scale of 1.2, "font-size:15pt" becomes "font-size:18.00pt". Sizes in other units, such as px, do
// not match and stay as they are.
QString scaled(const QString &styleSheet) {
  static const QRegularExpression size(QStringLiteral("font-size:\\s*([0-9.]+)pt"));
  const double k = textScale();
  if (qFuzzyCompare(k, 1.0)) return styleSheet;
  QString out;
  qsizetype last = 0;
  for (auto it = size.globalMatch(styleSheet); it.hasNext();) {
    const auto m = it.next();
    out += styleSheet.mid(last, m.capturedStart() - last);
    out += QStringLiteral("font-size:%1pt").arg(m.captured(1).toDouble() * k, 0, 'f', 2);
    last = m.capturedEnd();
  }
  return out + styleSheet.mid(last);
}

void sheet(QWidget *widget, const QString &styleSheet) {
  widget->setStyleSheet(scaled(styleSheet));
}

void onTextScale(QObject *owner, std::function<void()> fn) {
  // Without a VelApp nothing is connected, and fn will not be called for one created later.
  if (VelApp *app = VelApp::instance())
    QObject::connect(app, &VelApp::textScaleChanged, owner, [fn = std::move(fn)](double) { fn(); });
}

namespace {
// Background and border are written with their alpha, because the plain name would turn the
// transparent colour of DangerOutline into opaque black. A transparent background has no colour to
// darken for hovering either, so that case takes a fixed tint.
QString css(const QColor &bgColor, const QColor &fg, const QColor &border) {
  return QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:10px;"
                        "padding:9px 16px;font-weight:700;}"
                        "QPushButton:hover{background:%4;}"
                        "QPushButton:disabled{background:%5;color:%6;border-color:%5;}")
      .arg(bgColor.name(QColor::HexArgb), fg.name(), border.name(QColor::HexArgb),
           bgColor.alpha() ? bgColor.darker(108).name() : QStringLiteral("#FDECEC"),
           QColor(0xE3, 0xE7, 0xF0).name(), muted.name());
}
} // namespace

QPushButton *style(QPushButton *b, Button kind) {
  switch (kind) {
  case Button::Primary:
    EntryStyle::sheet(b, css(blue, Qt::white, blue));
    break;
  case Button::Ghost:
    EntryStyle::sheet(b, css(soft, blue, soft));
    break;
  case Button::DangerOutline:
    EntryStyle::sheet(b, css(QColor(0, 0, 0, 0), red, red));
    break;
  case Button::Danger:
    EntryStyle::sheet(b, css(red, Qt::white, red));
    break;
  case Button::Text:
    b->setFlat(true);
    EntryStyle::sheet(b, QStringLiteral("QPushButton{background:transparent;border:none;color:%1;"
                                        "padding:4px 6px;font-weight:600;}"
                                        "QPushButton:disabled{color:%2;}")
                             .arg(blue.name(), muted.name()));
    break;
  }
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QPushButton *button(const QString &text, Button kind, QWidget *parent) {
  return style(new QPushButton(text, parent), kind);
}
} // namespace EntryStyle

namespace EntryDialogs {
QCoro::Task<int> await(QDialog *dialog) {
  // Shared with the handler below, which stores the code before it tells the end. If the dialog is
  // destroyed without finishing, 0 remains, the value of QDialog::Rejected.
  auto result = std::make_shared<int>(0);
  // A separate object carries the end, so the wait does not depend on a dialog that may already be
  // gone. finished and destroyed can both arrive; the first one counts.
  auto *end = new DialogEnd;
  QObject::connect(dialog, &QDialog::finished, end, [result, end](int r) {
    *result = r;
    end->finish();
  });
  QObject::connect(dialog, &QObject::destroyed, end, [end] { end->finish(); });
  dialog->open();
  co_await qCoro(end, &DialogEnd::done);
  end->deleteLater();
  co_return *result;
}

QCoro::Task<bool> confirm(QWidget *parent, QString title, QString text, QString okText,
                          bool danger) {
  auto *dlg = new QDialog(parent);
  // The dialog deletes itself once closed, so each call builds a new one; await() keeps the result
  // outside it.
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowTitle(title);
  dlg->setLayoutDirection(Qt::RightToLeft);
  EntryStyle::sheet(dlg, QStringLiteral("QDialog{background:white;}"));
  auto *col = new QVBoxLayout(dlg);
  col->setContentsMargins(22, 20, 22, 16);
  col->setSpacing(12);
  auto *head = new QLabel(title, dlg);
  head->setObjectName(QStringLiteral("dialogTitle"));
  EntryStyle::sheet(
      head, QStringLiteral("font-size:15pt;font-weight:700;color:%1;").arg(EntryStyle::ink.name()));
  head->setWordWrap(true);
  auto *body = new QLabel(text, dlg);
  body->setObjectName(QStringLiteral("dialogText"));
  body->setWordWrap(true);
  body->setMinimumWidth(360);
  col->addWidget(head);
  col->addWidget(body);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *cancel = EntryStyle::button(QStringLiteral("إلغاء"), EntryStyle::Button::Text, dlg);
  auto *ok = EntryStyle::button(
      okText, danger ? EntryStyle::Button::Danger : EntryStyle::Button::Primary, dlg);
  row->addWidget(cancel);
  row->addWidget(ok);
  col->addLayout(row);
  QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
  co_return co_await await(dlg) == QDialog::Accepted;
}
} // namespace EntryDialogs
