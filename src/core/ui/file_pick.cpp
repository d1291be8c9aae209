/*
 * Both public calls end in pick(), which asks either the installed answer or the system dialog and
 * turns each chosen path into a name and its bytes. The answer is state shared by the whole
 * process: it stays in force until setAnswer() replaces it.
 */
#include "core/ui/file_pick.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace filepick {

namespace {

Answer &answerHook() {
  static Answer hook;
  return hook;
}

QList<PickedFile> pick(QWidget *parent, const QString &title, const QString &filter, bool many) {
  if (answerHook()) return answerHook()(filter, many);
  QStringList paths;
  if (many) {
    paths = QFileDialog::getOpenFileNames(parent, title, QString(), filter);
  } else {
    const QString path = QFileDialog::getOpenFileName(parent, title, QString(), filter);
    if (!path.isEmpty()) paths << path;
  }
  QList<PickedFile> out;
  for (const QString &path : paths) {
    QFile f(path);
    PickedFile p{QFileInfo(path).fileName(), {}};
    // A file that fails to open stays in the list, with its name and empty bytes.
    if (f.open(QIODevice::ReadOnly)) p.bytes = f.readAll();
    out << p;
  }
  return out;
}

} // namespace

QList<PickedFile> images(QWidget *parent, const QString &title) {
  return pick(parent, title, QStringLiteral("الصور (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG)"), true);
}

QList<PickedFile> one(QWidget *parent, const QString &title, const QString &filter) {
  return pick(parent, title, filter, false);
}

void setAnswer(Answer answer) {
  answerHook() = std::move(answer);
}

} // namespace filepick
