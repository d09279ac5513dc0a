import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.ChatList

// A message search's outcome, 14 apart: the matching chats in a rounded card (radius 16, the
// control glass), each a result row that opens its chat, a divider inset 14 before every row
// but the first; with no results and no search running, the "No matches" notice; and while
// searching, the status line (inset 14) below, faded in and out (at once under reduce motion).
// `onOpen` (a property named on…) is set from script.
// Inputs in order: query, results, isSearching, onOpen.
Item {
    id: root

    property string query
    property var results: []
    property bool isSearching: false
    property var onOpen: null

    readonly property bool hasResults: root.results.length > 0

    objectName: "chatSearchResultsView"
    implicitWidth: 320
    implicitHeight: stack.implicitHeight

    Column {
        id: stack
        width: root.width
        spacing: 14

        Item {
            objectName: "searchResultsCard"
            visible: root.hasResults
            width: stack.width
            height: list.implicitHeight

            ControlGlassSurface {
                anchors.fill: parent
                radius: 16
                enabled: false
            }
            Column {
                id: list
                width: parent.width

                Repeater {
                    model: root.results
                    delegate: Column {
                        id: entry
                        required property var modelData
                        required property int index
                        width: list.width // qmllint disable unqualified

                        Rectangle {
                            objectName: "searchResultDivider"
                            visible: entry.index > 0
                            x: 14
                            width: entry.width - 14
                            height: 1
                            color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
                            opacity: 0.25
                        }
                        MacSearchResultRow {
                            width: entry.width
                            listStyle: true
                            query: root.query // qmllint disable unqualified
                            result: entry.modelData
                            TapHandler {
                                onTapped: {
                                    const action = root.onOpen // qmllint disable unqualified
                                    if (typeof action === "function")
                                        action(entry.modelData)
                                }
                            }
                        }
                    }
                }
            }
        }

        MacSearchStatusRow {
            objectName: "searchResultsNotice"
            visible: !root.hasResults && !root.isSearching
            width: stack.width
            query: root.query
            isSearching: false
        }

        MacSearchStatusRow {
            objectName: "searchResultsStatus"
            visible: opacity > 0
            opacity: root.isSearching ? 1 : 0
            width: stack.width
            sideInset: 14
            query: root.query
            isSearching: true
            Behavior on opacity {
                enabled: !Environment.reduceMotion
                NumberAnimation { duration: 150; easing: ChatList.easeOut() }
            }
        }
    }
}
