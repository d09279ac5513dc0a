import QtQuick

// The section for this computer on the settings page (the quick-chat shortcut and opening at
// login). Declared here so that the page places it; its owner draws it. Empty for now.
Item {
    objectName: "macSettingsSection"
    width: parent ? parent.width : 0
    height: 0
}
