#pragma once
// What the reply's view tests share: settings of their own, and the shown items of one name.

#include <QQuickItem>
#include <QString>

#include <cstdlib>
#include <string>
#include <vector>

namespace vorla::app::reply::testing {

// Points the settings at a fresh folder named after `prefix`, so that no test reads or writes
// the user's; called once, before the first view is made.
inline bool usePrivateSettings(const std::string& prefix) {
  std::string folder = "/tmp/" + prefix + "-XXXXXX";
  if (mkdtemp(folder.data()) != nullptr) setenv("VORLA_CONFIG_HOME", folder.c_str(), 1);
  return true;
}

// Every visible item named `name` at or below `item`, in tree order.
inline void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
  if (item == nullptr) return;
  if (item->objectName() == name && item->isVisible()) found.push_back(item);
  for (QQuickItem* child : item->childItems()) collect(child, name, found);
}

}  // namespace vorla::app::reply::testing
