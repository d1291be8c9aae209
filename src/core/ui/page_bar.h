#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <utility>

class QWidget;

// The top of a section page: its title bar and its row of tabs.
namespace vk {

// A page's navy title bar (#appBar): a back arrow ("back") that calls back
// when given, then the title ("title") in white.
QWidget *appBar(const QString &title, std::function<void()> back = {}, QWidget *parent = nullptr);
// A row of HsPill tabs (key, label), named "tab_" + key; the current one is
// selected, and pick gets the key of the one tapped.
QWidget *pillTabs(const QList<std::pair<QString, QString>> &tabs, const QString &current,
                  std::function<void(const QString &)> pick, QWidget *parent = nullptr);

} // namespace vk
