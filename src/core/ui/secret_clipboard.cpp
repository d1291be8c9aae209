/*
 * Copies a text and clears the clipboard after a delay if it still holds that same text.
 */
#include "core/ui/secret_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

void hs::copySecret(const QString &text) {
  QClipboard *board = QGuiApplication::clipboard();
  board->setText(text);
  // Owned by the clipboard, the wait outlives the screen that asked for it.
  auto *timer = new QTimer(board);
  timer->setObjectName(QStringLiteral("secretClipboardTimer"));
  timer->setSingleShot(true);
  timer->setInterval(kSecretClipboardMs);
  QObject::connect(timer, &QTimer::timeout, board, [board, timer, text] {
    if (board->text() == text) board->clear();
    timer->deleteLater();
  });
  timer->start();
}
