import QtQuick
import PlatformUI
import Vorla.DesignKit

// The plain full-area background of the application's screens: the named colour
// "backgroundColor" of the colour scheme, filling all the space it is given.
Rectangle {
    objectName: "screenBackground"
    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    color: DesignColors.asset("backgroundColor", Environment.colorScheme)
}
