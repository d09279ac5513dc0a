import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// The application's rounded search field: the "ic_search" magnifier (20 × s, "secondaryTextColor")
// and a plain field 8 apart (Figtree Regular 17 × s, "primaryTextColor", "accent" selection),
// 8 in from the sides, at least 34 tall, on a "foregroundColor" card of radius 10 with a soft
// shadow, ringed by MacFocusRing while typed in. The text is the caller's: `text` in, every edit
// out through `textEdited`; there is no submit or cancel.
// Inputs in order: text, prompt.
MacFocusRing {
    id: root
    objectName: "macSearchField"

    property string text
    property string prompt
    signal textEdited(string text)

    readonly property int scheme: Environment.colorScheme
    readonly property real iconSide: 20 * MacTextSize.scale

    cornerRadius: 10
    width: parent ? parent.width : implicitWidth
    implicitWidth: 240
    implicitHeight: Math.max(34, Math.max(root.iconSide, field.implicitHeight))

    RoundedCard {
        objectName: "searchCard"
        anchors.fill: parent
        cornerRadius: 10

        Item {
            width: root.width
            height: root.height

            Image {
                objectName: "searchIcon"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: root.iconSide
                height: root.iconSide
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(root.iconSide, root.iconSide) // qmllint disable type
                source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_search"), DesignColors.asset("secondaryTextColor", root.scheme))
                Accessible.ignored: true
            }

            T.TextField {
                id: field
                objectName: "searchInput"
                focus: true
                x: 8 + root.iconSide + 8
                width: parent.width - field.x - 8
                anchors.verticalCenter: parent.verticalCenter
                padding: 0
                implicitWidth: field.contentWidth
                implicitHeight: field.contentHeight
                text: root.text
                font: DesignKit.font("Figtree-Regular", 17 * MacTextSize.scale)
                color: DesignColors.asset("primaryTextColor", root.scheme)
                selectionColor: DesignKit.withOpacity(DesignColors.asset("accent", root.scheme), 0.35)
                selectedTextColor: DesignColors.asset("primaryTextColor", root.scheme)
                verticalAlignment: Text.AlignVCenter
                Accessible.name: root.prompt
                // The insertion point in the tint, as the selection.
                cursorDelegate: Rectangle {
                    objectName: "searchCaret"
                    width: 1
                    visible: field.cursorVisible // qmllint disable unqualified
                    color: DesignColors.asset("accent", root.scheme) // qmllint disable unqualified
                }

                // Drawn here, never given to the template (which would make it the field's
                // description): a reader hears the field by its name alone.
                Text {
                    objectName: "searchPlaceholder"
                    anchors.fill: parent
                    visible: field.length === 0 && field.preeditText.length === 0
                    text: root.prompt
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    font: field.font
                    color: DesignColors.asset("secondaryTextColor", root.scheme)
                    Accessible.ignored: true
                }

                onTextEdited: root.textEdited(field.text)

                LumarTextMenu { }
            }
        }
    }
}
