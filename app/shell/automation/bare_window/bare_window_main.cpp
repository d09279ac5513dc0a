// vorla-bare-window --automation SOCKET
//
// An empty Qt Quick window and the test driver's socket, nothing else: the baseline against
// which the application's time from start to its first shown frame is measured
// (scripts/bench-first-window asks both programs through their sockets).
#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <cstdio>
#include <exception>
#include <string>

#include "app/shell/automation/automation_server.hpp"

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  const qsizetype at = arguments.indexOf(QStringLiteral("--automation"));
  if (at < 0 || at + 1 >= arguments.size()) {
    std::fputs("usage: vorla-bare-window --automation SOCKET\n", stderr);
    return 2;
  }
  QQmlApplicationEngine engine;
  engine.loadData(QByteArrayLiteral("import QtQuick\nWindow { width: 900; height: 640; visible: true; title: \"Bare\" }\n"));
  if (engine.rootObjects().isEmpty()) return 1;
  try {
    vorla::app::startAutomationServer(arguments.at(at + 1).toStdString());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorla-bare-window: %s\n", e.what());
    return 1;
  }
  return QGuiApplication::exec();
}
