#pragma once
// A menu bar's titles (Qt Quick Controls' MenuBarItem, of every menu bar of the application) as a
// reader meets them: each a menu item of its bar, named and described as its Accessible says,
// which opens its menu when a reader presses it. Qt Quick Controls 6.4 reads a control's role
// from the control's own class whatever its Accessible.role says (and writes that role over
// Accessible.role as accessibility turns on): every title was read as a menu bar of its own inside
// the bar ("menu bar File"). A title's accessible side here is one element, as Qt's is: what it
// draws is not spoken on its own.
// Installed once for the application, before its first window with a menu bar is made (a
// reader listening then reads each title as it is made); later calls do nothing. Main thread
// only.

namespace platform {

class MenuBarTitles {
 public:
  static void install();
};

}  // namespace platform
