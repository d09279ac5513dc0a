import QtQuick
import PlatformUI
import LumarUI

// One step of a modally presented flow. From `navigation` (LumarFlow.modalRoot, .pushed or
// .inherited) it draws a LumarFlowHeader (close "ic_x" or back "ic_chevron_left", disabled when
// the step is not enabled) over the content, on the palette's `background` filling the whole
// step; an inherited step is its content alone. A pushed step without an action of its own goes
// back through the environment's "dismiss", read when the control is pressed. The content (the
// children) fills what the header leaves. What the presenting sheet or stack reads:
// `interactiveDismissDisabled` (a modal root that is not enabled) and
// `hidesNavigationBackButton` (a pushed step).
// Inputs in order: navigation, content.
Item {
    id: root

    property lumarFlowNavigation navigation: LumarFlow.inherited()
    default property alias contentData: body.data

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)
    readonly property bool interactiveDismissDisabled: root.navigation.interactiveDismissDisabled
    readonly property bool hidesNavigationBackButton: root.navigation.hidesNavigationBackButton

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Rectangle {
        objectName: "scaffoldBackground"
        anchors.fill: parent
        visible: root.navigation.hasHeader
        color: root.colors.background
    }

    // Made only for a step with chrome: an inherited step has no header at all. Qt 6.4's lint
    // takes the component's reads of the scaffold for unqualified ones.
    // qmllint disable unqualified
    Loader {
        id: header
        width: root.width
        active: root.navigation.hasHeader
        sourceComponent: LumarFlowHeader {
            objectName: "scaffoldHeader"
            width: header.width
            title: root.navigation.headerTitle
            icon: root.navigation.headerIcon
            actionTitle: root.navigation.headerActionTitle
            isDisabled: root.navigation.headerIsDisabled
            onAction: {
                if (root.navigation.runAction())
                    return
                const presenter = Environment.named.dismiss
                if (presenter)
                    presenter.dismiss()
            }
        }
    }

    Item {
        id: body
        objectName: "scaffoldBody"
        y: header.active ? header.height : 0
        width: root.width
        height: root.height - body.y
    }
}
