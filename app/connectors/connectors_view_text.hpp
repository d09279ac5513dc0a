#pragma once
// The connectors screen's wording, translated in the "ConnectorsView" context.
#include <QCoreApplication>
#include <QString>

#include <string>

namespace vorla::app {

// `text` translated for the connectors screen, as UTF-8.
inline std::string trConnectors(const char* text) {
  return QCoreApplication::translate("ConnectorsView", text).toStdString();
}

}  // namespace vorla::app
