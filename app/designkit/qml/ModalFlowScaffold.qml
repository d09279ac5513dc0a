import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// One step of a flow shown in a sheet. From `navigation` (FlowChrome.modalRoot, .pushed or
// .inherited): a modal root gets a close button ("ic_x", spoken as its close title) that runs
// its action; a pushed step a back button ("ic_chevron_left", "Back") that calls the
// environment's "dismiss", read when pressed; both get a MacModalNavigationHeader pinned at the
// top (16 at the sides, 14 above and below, on the screen background), with the environment's
// `macFlowRefresh` as its refresh button, and Page Up, Page Down, Home and End for the step's
// scroll view, which shows its top as the keyboard comes into the header by Tab or Shift+Tab.
// The content (the children) fills the step and scrolls under the header: it sees
// the header's height as the environment's `macFlowHeaderInset` (a FlowForm starts below it)
// and no `macFlowRefresh` of its own, so a scaffold nested in it shows no refresh button of
// this step. The header comes before the content for assistive technologies, which see the step
// as a panel named by its title (none without a title). An inherited step is the content over the screen background
// alone, keeping the environment's refresh offer.
// Inputs in order: navigation, subtitle, subtitleImage, content.
Item {
    id: root

    property modalFlowNavigation navigation: FlowChrome.inherited()
    property var subtitle: null
    property var subtitleImage: null
    default property alias content: holder.data

    readonly property bool hasHeader: root.navigation.hasHeader
    readonly property var refresh: root.Environment.named.macFlowRefresh // qmllint disable type

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    Accessible.role: Accessible.Pane
    Accessible.name: root.navigation.headerTitle
    // A step without a title is no panel of its own: a reader meets its content in the sheet.
    Accessible.ignored: root.navigation.headerTitle.length === 0

    // The content's environment: the header's height above it, and no refresh offer under a header.
    function publish() {
        holder.Environment.named.macFlowHeaderInset = root.hasHeader ? headerBar.height : 0
        holder.Environment.named.macFlowRefresh = root.hasHeader ? null : undefined
    }
    onHasHeaderChanged: root.publish()
    Component.onCompleted: root.publish()

    WithScreenBackground {
        objectName: "scaffoldScreenBackground"

        SoftenScrollEdges {
            // Declared first, drawn last: assistive technologies read the header first.
            Item {
                id: headerBar
                objectName: "scaffoldHeaderBar"
                z: 1
                visible: root.hasHeader
                width: parent.width
                height: root.hasHeader ? header.implicitHeight + 28 : 0
                onHeightChanged: root.publish()

                ScreenBackground {}

                MacModalNavigationHeader {
                    id: header
                    objectName: "scaffoldHeader"
                    x: 16
                    y: 14
                    width: headerBar.width - 32
                    title: root.navigation.headerTitle
                    closeTitle: root.navigation.closeTitle
                    icon: root.navigation.icon
                    subtitle: root.subtitle
                    subtitleImage: root.subtitleImage
                    refresh: root.refresh
                    onClose: FlowChrome.leave(root.navigation, root)
                }
            }

            MacPageScrollKeys {
                objectName: "scaffoldPageKeys"
                header: headerBar
                anchors.centerIn: parent
                width: parent.width
                height: parent.height
                visible: root.hasHeader
            }

            LumarModalFlowScaffold {
                objectName: "scaffoldKitView"
                navigation: LumarFlow.inherited()

                Item {
                    id: holder
                    objectName: "scaffoldContent"
                    anchors.fill: parent
                }
            }
        }
    }
}
