#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// The import of a fingerprint device's punch file: the file dialog, the
// reading, the preview, the batches to the backend, the messages on the
// screen. True when every batch was accepted.
QCoro::Task<bool> hotelAttImport(QWidget *screen, QString pid);

// The file a person chose, or none (tests put their own file in place).
using AttFileChooser = std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)>;
void setAttFileChooserForTests(AttFileChooser chooser);
