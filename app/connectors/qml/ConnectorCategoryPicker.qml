pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Connectors

// The sheet that narrows the catalogue to one category: "Categories" with the close button
// "Close categories" (calls `dismiss` alone), the search field "Find a category" 14 in, and the
// rows: "All categories" (the empty id) always, then each category whose name holds the search
// (ConnectorCategoryFilter), labelled with its title (Figtree Regular 17 × s,
// "primaryTextColor"), at least 44 high, 6 in from the sides; the row of `selectedID` carries
// "ic_check" tinted "accent" and is read as checked (the rows are list items). Picking a row
// emits `select` with its id, then `dismiss`. The search starts empty with each sheet. Sized by
// the fitted sheet; a list longer than its place scrolls by the wheel and shows its scroll bar
// while it moves.
// Inputs in order: categories ([{id, name, title}]), selectedID, onSelect, onDismiss.
Item {
    id: root

    property var categories: []
    property string selectedID
    signal select(string id)
    signal dismiss()
    property string query

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property var rows: ConnectorCategoryFilter.rows(root.categories, root.query)

    objectName: "connectorCategoryPicker"
    implicitWidth: fitted.implicitWidth
    implicitHeight: fitted.implicitHeight
    width: implicitWidth
    height: implicitHeight

    MacFittedSheet {
        id: fitted

        ModalFlowScaffold {
            objectName: "categoryScaffold"
            navigation: FlowChrome.modalRoot(DesignKit.localized("Categories"), DesignKit.localized("Close categories"),
                                             () => root.dismiss())

            Item {
                id: page
                objectName: "categoryPage"
                anchors.fill: parent
                readonly property real headerInset: page.Environment.named.macFlowHeaderInset ?? 0 // qmllint disable type

                MacSearchField {
                    id: search
                    objectName: "categorySearch"
                    x: 14
                    y: page.headerInset + 14
                    width: page.width - 28
                    text: root.query
                    prompt: DesignKit.localized("Find a category")
                    onTextEdited: text => root.query = text
                }

                ListView {
                    id: list
                    objectName: "categoryList"
                    y: search.y + search.height + 14
                    width: page.width
                    height: Math.max(0, page.height - list.y)
                    clip: true
                    model: root.rows
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    Accessible.role: Accessible.List
                    Accessible.name: DesignKit.localized("Categories")

                    // One choice of several: list items, the chosen one checked (a reader heard
                    // push buttons, told nothing of the choice; Qt reads a checkable button as a
                    // check box, whatever role it is given). Exclusive, so a press of the chosen row
                    // leaves it checked.
                    delegate: T.ItemDelegate {
                        id: row
                        required property var modelData
                        readonly property bool isChosen: row.modelData.id === root.selectedID
                        objectName: "categoryRow_" + row.modelData.id
                        x: 6
                        width: list.width - 12
                        height: Math.max(44, label.implicitHeight)
                        padding: 0
                        hoverEnabled: true
                        background: null
                        // A Tab stop, as each button of the sheet (a delegate takes none of itself).
                        focusPolicy: Qt.StrongFocus
                        checkable: true
                        autoExclusive: true
                        checked: row.isChosen
                        Accessible.name: row.modelData.title
                        onClicked: {
                            root.select(row.modelData.id)
                            root.dismiss()
                        }

                        contentItem: Item { // qmllint disable deferred-property-id
                            Text {
                                id: label
                                objectName: "categoryRowTitle"
                                anchors.left: parent.left
                                anchors.right: check.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.modelData.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font: DesignKit.font("Figtree-Regular", 17 * root.s)
                                color: DesignColors.asset("primaryTextColor", root.scheme)
                                Accessible.ignored: true
                            }

                            Image {
                                id: check
                                objectName: "categoryRowCheck"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                visible: row.isChosen
                                width: row.isChosen ? implicitWidth : 0
                                cache: false
                                source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_check"), DesignColors.asset("accent", root.scheme))
                                Accessible.ignored: true
                            }

                            MacRowHover {
                                anchors.fill: parent
                                cornerRadius: 10
                                inset: 0
                            }
                        }
                    }
                }
            }
        }
    }
}
