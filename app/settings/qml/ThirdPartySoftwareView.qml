import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Settings

// The software notices page: "Third-party software", pushed. Each time it is shown it loads the
// application's notices file off the main thread (ThirdPartyNoticesLoader): the kit's loading
// view meanwhile, then the rows in a selectable column at most 640 wide, or the failure text
// when the file is missing, unreadable, not UTF-8 or gives no rows. No retry, no refresh.
Item {
    id: root
    objectName: "thirdPartySoftwareView"

    readonly property real s: MacTextSize.scale
    readonly property ThirdPartyNoticesLoader loader: ThirdPartyNoticesLoader {}

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Component.onCompleted: root.loader.load()

    ModalFlowScaffold {
        anchors.fill: parent
        navigation: FlowChrome.pushed("Third-party software")
        subtitle: null
        subtitleImage: null

        ListView {
            id: list
            objectName: "thirdPartyNoticesList"
            visible: root.loader.hasRows
            anchors.fill: parent
            topMargin: (typeof list.Environment.named.macFlowHeaderInset === "number" ? list.Environment.named.macFlowHeaderInset : 0) + 16 // qmllint disable type
            bottomMargin: 16
            clip: true
            model: root.loader.hasRows ? root.loader.rows : null
            ScrollIndicator.vertical: ScrollIndicator { Accessible.ignored: true }
            // The delegate reads the list (Qt 6.4's lint takes it for unqualified).
            // qmllint disable unqualified
            delegate: Item {
                id: row
                required property int rowId
                required property string kind
                required property string text
                width: list.width
                height: notice.height

                ThirdPartyNoticeRowView {
                    id: notice
                    x: (row.width - width) / 2
                    width: Math.min(640, row.width) - 32
                    kind: row.kind
                    text: row.text
                }
            }
            // qmllint enable unqualified
        }

        Text {
            objectName: "thirdPartyNoticesFailed"
            visible: !root.loader.hasRows && root.loader.loadFailed
            anchors.centerIn: parent
            width: parent.width - 32
            text: "Vorla couldn’t open its list of third-party software."
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 17 * root.s)
            color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        LoadingView {
            objectName: "thirdPartyNoticesLoading"
            visible: !root.loader.hasRows && !root.loader.loadFailed
            anchors.fill: parent
            label: null
        }
    }
}
