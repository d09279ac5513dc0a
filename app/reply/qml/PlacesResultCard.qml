import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat.Hover
import Vorla.Reply

// The card of a places result on glass (corners of 16, padded 12, rows 12 apart): the header
// (`near`, and with two or more places "Previous place" and "Next place"), the 180-point map
// slot (the web map with a usable token and places, else "Map unavailable") and the 82-point
// pager of place cards (width C = max(W - 64, 220), one card resting in the middle). Only the
// first ten places are shown; one is selected at a time, the first until the user picks
// another, and the selection, the pager and the map's marker follow each other (0.18 s).
// Inputs in order: places (a places presentation map).
Item {
    id: root

    property var places: ({})
    readonly property int colorScheme: Environment.colorScheme
    // The index the user last selected, -1 for none.
    property int selectedPlaceIndex: -1
    readonly property real placeCardHeight: 82
    readonly property real placeCardSpacing: 8
    readonly property real placeCardSidePeek: 32

    readonly property real s: MacTextSize.scale
    readonly property var allPlaces: root.places.places ?? []
    readonly property var visiblePlaces: ToolCardRules.visiblePlaces(root.allPlaces)
    readonly property int effectiveSelectedIndex: ToolCardRules.effectiveSelectedIndex(root.visiblePlaces.length,
                                                                                      root.selectedPlaceIndex)
    // Read afresh each time the card is made.
    readonly property string mapAccessToken: ToolCardRules.mapAccessToken()
    readonly property bool showsMap: root.mapAccessToken !== "" && root.allPlaces.length > 0
    readonly property alias pager: pager

    // The one way the selection changes: only the index of a visible place.
    function choosePlace(index: int) {
        if (index < 0 || index >= root.visiblePlaces.length)
            return
        root.selectedPlaceIndex = index
    }

    function targetIndex(step: int): int {
        return ToolCardRules.targetIndex(root.visiblePlaces.length, root.selectedPlaceIndex, step)
    }

    function normalizeSelection() {
        if (root.selectedPlaceIndex !== root.effectiveSelectedIndex)
            root.selectedPlaceIndex = root.effectiveSelectedIndex
    }

    // The pager came to rest: the card in the middle is selected.
    function pagerSettled() {
        if (pager.currentIndex >= 0 && pager.currentIndex !== root.effectiveSelectedIndex)
            root.choosePlace(pager.currentIndex)
    }

    objectName: "placesResultCard"
    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 24

    Component.onCompleted: {
        root.normalizeSelection()
        pager.highlightMoveDuration = 0
        pager.currentIndex = root.effectiveSelectedIndex
        pager.positionViewAtIndex(Math.max(root.effectiveSelectedIndex, 0), ListView.Center)
        pager.highlightMoveDuration = 180
    }
    onEffectiveSelectedIndexChanged: {
        if (pager.currentIndex !== root.effectiveSelectedIndex)
            pager.currentIndex = root.effectiveSelectedIndex
    }
    onVisiblePlacesChanged: root.normalizeSelection()

    ControlGlassSurface {
        objectName: "placesCardGlass"
        anchors.fill: parent
        radius: 16
    }

    Column {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: 12

        Item {
            objectName: "placesHeader"
            width: parent.width
            height: Math.max(nearText.implicitHeight, buttons.visible ? 28 : 0)

            Text {
                id: nearText
                objectName: "placesNear"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (buttons.visible ? buttons.width + 8 : 8)
                text: root.places.near ?? ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.colorScheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Row {
                id: buttons
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                visible: root.visiblePlaces.length >= 2

                Repeater {
                    model: [{ name: "previousPlaceButton", step: -1, icon: "ic_chevron_left", label: "Previous place" },
                            { name: "nextPlaceButton", step: 1, icon: "ic_chevron_right", label: "Next place" }]
                    delegate: Item {
                        id: stepButton
                        required property var modelData
                        readonly property int target: root.targetIndex(stepButton.modelData.step) // qmllint disable unqualified
                        readonly property bool enabledStep: stepButton.target >= 0
                                                            && stepButton.target !== root.effectiveSelectedIndex // qmllint disable unqualified
                        objectName: stepButton.modelData.name
                        width: 28
                        height: 28
                        enabled: stepButton.enabledStep
                        opacity: stepButton.enabled ? 1 : 0.4
                        Accessible.role: Accessible.Button
                        Accessible.name: stepButton.modelData.label
                        ToolTip.visible: stepHover.hovered
                        ToolTip.delay: 600
                        ToolTip.text: stepButton.modelData.label

                        HoverHandler {
                            id: stepHover
                        }
                        MacHoverHighlight {
                            anchors.fill: parent
                            radius: 14
                        }
                        TemplateIcon {
                            anchors.centerIn: parent
                            iconName: stepButton.modelData.icon
                            color: DesignColors.asset("secondaryTextColor", root.colorScheme) // qmllint disable unqualified
                            side: 16 * root.s // qmllint disable unqualified
                        }
                        MouseArea {
                            anchors.fill: parent
                            containmentMask: QtObject {
                                function contains(point: point): bool {
                                    const dx = point.x - 14
                                    const dy = point.y - 14
                                    return dx * dx + dy * dy <= 196
                                }
                            }
                            onClicked: root.choosePlace(stepButton.target) // qmllint disable unqualified
                        }
                    }
                }
            }
        }

        Item {
            objectName: "placesMapSlot"
            width: parent.width
            height: 180
            clip: true

            MapUnavailablePanel {
                anchors.fill: parent
                visible: !root.showsMap
            }

            // Made from its file only when a map is shown: the web engine's module is loaded
            // only where a map is.
            Loader {
                id: map
                objectName: "placesMapLoader"
                anchors.fill: parent
                Component.onCompleted: {
                    if (root.showsMap)
                        map.setSource("MapboxWebPlacesMap.qml", {
                            places: root.places,
                            selectedPlaceIndex: root.effectiveSelectedIndex,
                            accessToken: root.mapAccessToken,
                            colorScheme: root.colorScheme,
                            onSelectPlace: index => root.choosePlace(index)
                        })
                }
            }
            Binding {
                target: map.item
                property: "selectedPlaceIndex"
                value: root.effectiveSelectedIndex
                when: map.item !== null
            }
            Binding {
                target: map.item
                property: "colorScheme"
                value: root.colorScheme
                when: map.item !== null
            }
            Binding {
                target: map.item
                property: "places"
                value: root.places
                when: map.item !== null
            }
        }

        ListView {
            id: pager
            objectName: "placesPager"
            readonly property real cardWidth: ToolCardRules.pagerCardWidth(pager.width)
            readonly property real sideMargin: ToolCardRules.pagerSideMargin(pager.width)
            width: parent.width
            height: root.placeCardHeight
            orientation: ListView.Horizontal
            spacing: root.placeCardSpacing
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            snapMode: ListView.SnapOneItem
            highlightRangeMode: ListView.StrictlyEnforceRange
            preferredHighlightBegin: pager.sideMargin
            preferredHighlightEnd: pager.sideMargin + pager.cardWidth
            highlightMoveDuration: 180
            model: root.visiblePlaces
            onMovementEnded: root.pagerSettled()
            delegate: Item {
                id: slot
                required property var modelData
                width: pager.cardWidth // qmllint disable unqualified
                height: pager.height // qmllint disable unqualified

                PlaceCard {
                    anchors.verticalCenter: parent.verticalCenter
                    width: slot.width
                    index: slot.modelData.index
                    place: slot.modelData.place
                    isSelected: root.effectiveSelectedIndex === slot.modelData.index // qmllint disable unqualified
                    onSelect: root.choosePlace(slot.modelData.index) // qmllint disable unqualified
                }
            }
        }
    }
}
