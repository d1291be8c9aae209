#pragma once

#include "core/ui/view_kit.h"

#include <QString>

class QLabel;
class QWidget;

// The front desk draws with the shared view kit; these names keep its views
// reading as they always have.
namespace hsv {

using vk::bold;
using vk::btn;
using vk::BtnLook;
using vk::card;
using vk::heading;
using vk::kpi;
using vk::kv;
using vk::note;
using vk::row;

// A guest's name in bold on one line: where the place is narrower than the
// name it ends with "…" (the name read from its start), and the whole name
// shows as its tooltip.
QLabel *guestName(const QString &name, QWidget *parent = nullptr);

// The source tag of a stay: "زنتافو" for a marketplace stay, "داخلي" otherwise.
QLabel *srcTag(bool platform, QWidget *parent = nullptr);

} // namespace hsv

// The business date plus the offset, the desk's day offsets counting from it:
// weekday, day/month ("الأحد 7/3").
QString hsDayLong(int offset);
