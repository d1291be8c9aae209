#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

// Files the user picks with the system's file dialog, read whole.
struct PickedFile {
  QString name; // the file name without its folder
  QByteArray bytes;
};

namespace filepick {

// Image files, several at once; nothing when cancelled.
QList<PickedFile> images(QWidget *parent, const QString &title);
// One file of the filter's kinds ("*.pdf *.png"); nothing when cancelled.
QList<PickedFile> one(QWidget *parent, const QString &title, const QString &filter);

// Tests answer the dialog here instead of a person (unset: the real dialog).
using Answer = std::function<QList<PickedFile>(const QString &filter, bool many)>;
void setAnswer(Answer answer);

} // namespace filepick
