#pragma once
// The kinds of navigation a web page view reports to its policy, as plain values: what asks
// for a policy needs no web engine of its own.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

namespace web_navigation {
Q_NAMESPACE
QML_NAMED_ELEMENT(WebNavigation)

enum Type {
  LinkClicked = 0,  // the user (or the page on the user's behalf) followed a link
  Typed = 1,        // the view was told to load an address
  FormSubmitted = 2,
  BackForward = 3,
  Reload = 4,
  Redirect = 5,  // the server answered the load with another address
  Other = 6,     // a scripted load, a frame's own load, anything else
};
Q_ENUM_NS(Type)
}  // namespace web_navigation

using WebNavigationType = web_navigation::Type;

}  // namespace vorla::app
