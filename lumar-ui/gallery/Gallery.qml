import QtQuick
import PlatformUI

// Every kit component, light and dark side by side: scripts/render-qml draws it for people.
// Sized up front: the renderer sizes its window once, before wrapped texts settle.
Column {
    width: 760
    height: 1040 + 1760

    Row {
        height: 1040
        KitColumn { scheme: Environment.Light; height: parent.height }
        KitColumn { scheme: Environment.Dark; height: parent.height }
    }
    Row {
        height: 1760
        FlowColumn { scheme: Environment.Light; height: parent.height }
        FlowColumn { scheme: Environment.Dark; height: parent.height }
    }
}
