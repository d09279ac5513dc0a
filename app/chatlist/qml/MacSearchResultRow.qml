import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.ChatList

// One conversation that matched a search: the title (at most 2 lines, Figtree SemiBold 17 × s)
// beside the time of its last activity (Figtree Regular 12 × s, "secondaryTextColor"), and the
// snippet below when there is one (at most 2 lines, Figtree Regular 15 × s,
// "secondaryTextColor"); every occurrence of every query word in Figtree Bold and
// "primaryTextColor". A title that is blank once trimmed shows "Untitled" in
// "secondaryTextColor"; the results list (`listStyle`) shows "Untitled" only for an empty
// title, in "primaryTextColor", and pads 14 instead of 4 × 8. The data is escaped before it is
// styled, so markup in a title shows as typed. Read as one element, "Opens the conversation".
// Inputs in order: query, result.
Item {
    id: root

    property string query
    property var result: ({})
    property bool listStyle: false

    readonly property real s: MacTextSize.scale
    readonly property color primary: DesignColors.asset("primaryTextColor", Environment.colorScheme)
    readonly property color secondary: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
    readonly property string rawTitle: root.result.title ?? ""
    readonly property bool untitled: root.listStyle ? root.rawTitle.length === 0 : ChatList.isBlankTitle(root.rawTitle)
    readonly property string shownTitle: root.untitled ? (root.listStyle ? "Untitled" : qsTr("Untitled")) : root.rawTitle
    readonly property bool hasSnippet: root.result.snippet !== null && root.result.snippet !== undefined
    readonly property real sidePadding: root.listStyle ? 14 : 4
    readonly property real endPadding: root.listStyle ? 14 : 8

    objectName: "searchResultRow"
    implicitWidth: 320
    implicitHeight: stack.implicitHeight + 2 * root.endPadding
    Accessible.role: Accessible.Button
    Accessible.name: root.shownTitle + (root.hasSnippet ? ", " + root.result.snippet : "") + ", " + (root.result.formattedLastActivity ?? "")
    Accessible.description: qsTr("Opens the conversation")

    Column {
        id: stack
        x: root.sidePadding
        y: root.endPadding
        width: root.width - 2 * root.sidePadding
        spacing: 4

        Item {
            width: stack.width
            height: Math.max(title.implicitHeight, time.implicitHeight)

            Text {
                id: title
                objectName: "searchResultTitle"
                width: Math.max(0, parent.width - time.implicitWidth - 8)
                text: ChatList.highlighted(root.shownTitle, root.query, root.primary)
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
                color: root.untitled && !root.listStyle ? root.secondary : root.primary
                Accessible.ignored: true
            }
            Text {
                id: time
                objectName: "searchResultTime"
                anchors.right: parent.right
                y: title.baselineOffset - time.baselineOffset
                text: root.result.formattedLastActivity ?? ""
                textFormat: Text.PlainText
                font: DesignKit.font("Figtree-Regular", 12 * root.s)
                color: root.secondary
                Accessible.ignored: true
            }
        }
        Text {
            objectName: "searchResultSnippet"
            visible: root.hasSnippet
            width: stack.width
            text: root.hasSnippet ? ChatList.highlighted(root.result.snippet, root.query, root.primary) : ""
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font: DesignKit.font("Figtree-Regular", 15 * root.s)
            color: root.secondary
            Accessible.ignored: true
        }
    }
}
