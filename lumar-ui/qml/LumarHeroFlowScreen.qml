import QtQuick
import LumarUI

// One step of a flow as a hero screen: a LumarModalFlowScaffold (from `navigation`) around a
// LumarHeroLayout whose content is a LumarHeroIntro (`headline`, `description`, `icon`), the
// caller's `content` between two spaces of at least `medium` that share what height is spare,
// and whose actions are the optional `errorMessage` (verbatim, `subheadline`, the palette's
// `error`, wrapping centred) `medium` above the caller's `actions`. `content` and `actions` are
// items made once by the caller and placed, never made again; showing or clearing the error
// changes only the line. The line shown is a static text named by its text to assistive
// technologies (none while there is no error).
// Inputs in order: navigation, headline, description, icon, errorMessage (a text or null),
// scrollActions, content, actions.
LumarModalFlowScaffold {
    id: root

    property string headline
    property string description
    property var icon: null
    property var errorMessage: null
    property bool scrollActions: true
    property Item content: null
    property Item actions: null

    readonly property bool hasError: root.errorMessage !== null && root.errorMessage !== undefined

    function place() {
        if (root.content) {
            root.content.parent = contentSlot
            root.content.x = Qt.binding(() => root.content ? (contentSlot.width - root.content.width) / 2 : 0)
            root.content.y = 0
        }
        if (root.actions) {
            root.actions.parent = actionsSlot
            root.actions.x = 0
            root.actions.y = 0
            root.actions.width = Qt.binding(() => actionsSlot.width)
        }
    }
    onContentChanged: root.place()
    onActionsChanged: root.place()
    Component.onCompleted: root.place()

    LumarHeroLayout {
        id: layout
        objectName: "heroLayout"
        anchors.fill: parent
        scrollActions: root.scrollActions

        content: Item {
            id: contentBlock
            objectName: "heroContentBlock"
            readonly property real gap: root.theme.layout.medium
            readonly property real spare: Math.max(0, height - implicitHeight)
            implicitHeight: intro.height + contentSlot.height + 5 * gap

            LumarHeroIntro {
                id: intro
                objectName: "heroIntro"
                width: contentBlock.width
                headline: root.headline
                description: root.description
                icon: root.icon
            }

            Item {
                id: contentSlot
                objectName: "heroContentSlot"
                y: intro.height + 3 * contentBlock.gap + contentBlock.spare / 2
                width: contentBlock.width
                height: root.content ? root.content.height : 0
            }
        }

        actions: Column {
            id: actionsBlock
            objectName: "heroActionsBlock"
            spacing: root.theme.layout.medium

            Text {
                objectName: "heroError"
                visible: root.hasError
                width: actionsBlock.width
                text: root.hasError ? root.errorMessage : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: root.theme.typography.subheadline
                color: root.colors.error
                Accessible.role: Accessible.StaticText
                Accessible.name: root.hasError ? String(root.errorMessage) : ""
                Accessible.ignored: !root.hasError
            }

            Item {
                id: actionsSlot
                objectName: "heroActionsSlot"
                width: actionsBlock.width
                height: root.actions ? root.actions.height : 0
            }
        }
    }
}
