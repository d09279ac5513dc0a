import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings

// The access activity page (pushed, "Activity") over a trusted devices view model (made with
// the page unless given): the entries of its access changes, newest first, in one card (each
// with its icon by kind, tinted as an error for a warning, its time label and the dot while
// unseen), or the empty text. Rows have no action and no menu; the page makes no call at all, so
// opening it neither reloads nor marks anything seen.
// Inputs: viewModel.
Item {
    id: root
    objectName: "accessActivityView"

    property TrustedDevicesViewModel viewModel: null

    readonly property var entries: SecurityPages.activity(root.viewModel ? root.viewModel.changes : ({}))
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Component.onCompleted: {
        if (!root.viewModel)
            root.viewModel = SettingsFlowScreens.trustedDevicesViewModel(root)
    }

    ModalFlowScaffold {
        anchors.fill: parent
        navigation: FlowChrome.pushed("Activity")
        subtitle: null
        subtitleImage: null

        FlowForm {
            objectName: "accessActivityForm"
            spacing: 12

            SettingsCardGroup {
                objectName: "accessActivityCard"
                visible: root.entries.length > 0
                // The delegates read the page's ids (Qt 6.4's lint takes them for unqualified).
                // qmllint disable unqualified
                Repeater {
                    model: root.entries
                    delegate: Column {
                        id: cell
                        required property var modelData
                        required property int index
                        objectName: "accessEntry_" + cell.modelData.id
                        width: parent ? parent.width : 0

                        SettingsDivider {
                            visible: cell.index > 0
                            inset: 36 * root.s + 26
                        }
                        SettingsRow {
                            width: cell.width
                            title: cell.modelData.text
                            subtitle: cell.modelData.subtitle
                            titleColor: DesignColors.asset("primaryTextColor", root.scheme)
                            showsAttentionDot: cell.modelData.unseen
                            leading: Component {
                                SettingsIconBadge {
                                    icon: cell.modelData.icon
                                    tint: DesignColors.asset(cell.modelData.tint, root.scheme)
                                }
                            }
                        }
                    }
                }
                // qmllint enable unqualified
            }

            Text {
                objectName: "accessActivityEmpty"
                visible: root.entries.length === 0
                width: parent ? parent.width : 0
                topPadding: 40
                text: "Changes to your family and devices will appear here."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: DesignKit.font("Figtree-Regular", 15 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
