#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Receives the links the desktop would open (QDesktopServices::setUrlHandler).
class LinkCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> opened;
public slots:
  void open(const QUrl &url) { opened << url; }
};
