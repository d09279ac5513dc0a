#pragma once
// The check boxes and switches of the application (Qt Quick Templates' CheckBox and Switch, ours
// and Qt's own) as a reader meets them: each a check box named and described as its Accessible
// says (else by its text), checked as the control is, which offers one action, "Toggle", doing
// what a click does: the control's own accessibleToggleAction() where it has one (a check box
// whose state is its caller's), else the flip a click makes, told as the control tells one. Qt
// 6.4 offered a check box's Toggle beside a Press, and its Toggle did nothing. The accessible side
// is one element, as Qt's is: what the control draws is not spoken on its own.
// Installed once for the application, before its first window is made (a reader listening then
// reads each control as it is made); later calls do nothing. Main thread only.

namespace platform {

class CheckBoxAccessibility {
 public:
  static void install();
};

}  // namespace platform
