import QtQuick
import PlatformUI
import Vorla.DesignKit

// The app background of the main window's content and of the sheets over it, filling its
// parent: the content centred in all the space given, "backgroundColor" behind it edge to edge,
// the window theme (MacWindowTheme), and "accent" as the tint of its controls. Qt Quick has no
// soft scroll edges: the content stays as it is.
MacWindowTheme {
    id: root

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    palette.highlight: DesignColors.asset("accent", Environment.colorScheme)
    palette.link: DesignColors.asset("accent", Environment.colorScheme)

    background: Rectangle {
        objectName: "sheetBackground"
        color: DesignColors.asset("backgroundColor", Environment.colorScheme)
    }
}
