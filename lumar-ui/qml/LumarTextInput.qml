import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI

// The kit's single-line field: an optional icon and a borderless field on a rounded `surface`
// washed with `inputOverlay`, padded by `page`, as wide as offered and at least
// `controlMinHeight` tall, ringed in `accent` while the field has focus in the active window.
// The text is the caller's: `text` in, every user edit out through `textEdited`. A secure input
// masks its entry and offers no way to reveal it. The kit dims nothing when disabled. A blank
// typed into an e-mail address (LumarTextInputContentType.EmailAddress) is taken before the field
// shows it: the address holds none, and a reader is told of nothing the field drops.
// Assistive technologies read the field as `accessibleName` (none: the label).
// Inputs in order: label, text, icon, isDisabled, isSecure, contentType; accessibleName. Focusing the input
// focuses its field. Return or Enter in the field emits `submitted`. Each change of
// `selectAllRequest` selects the field's whole text.
FocusScope {
    id: root

    property string label
    property string text
    property var icon: null
    property bool isDisabled: false
    property bool isSecure: false
    property int contentType: LumarTextInputContentType.None
    property string accessibleName: root.label
    signal textEdited(string text)
    signal submitted()

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)
    readonly property bool hasIcon: root.icon !== null && root.icon !== undefined
    // The icon, when there is one, then `medium` of space before the field.
    readonly property real fieldStart: root.theme.layout.page + (root.hasIcon ? root.theme.layout.icon + root.theme.layout.medium : 0)
    readonly property bool ringShown: field.activeFocus && field.Window.active
    property int selectAllRequest: 0
    onSelectAllRequestChanged: field.selectAll()

    width: parent ? parent.width : implicitWidth
    implicitWidth: row.implicitWidth + 2 * root.theme.layout.page
    implicitHeight: Math.max(root.theme.layout.controlMinHeight, row.implicitHeight + 2 * root.theme.layout.page)

    Rectangle {
        objectName: "inputSurface"
        anchors.fill: parent
        radius: root.theme.layout.cornerRadius
        color: root.colors.surface

        Rectangle {
            objectName: "inputOverlay"
            anchors.fill: parent
            radius: parent.radius
            color: root.colors.inputOverlay
        }
    }

    Item {
        id: row
        x: root.theme.layout.page
        y: root.theme.layout.page
        width: root.width - 2 * root.theme.layout.page
        height: root.height - 2 * root.theme.layout.page
        implicitWidth: field.implicitWidth + root.fieldStart - root.theme.layout.page
        implicitHeight: Math.max(field.implicitHeight, root.hasIcon ? root.theme.layout.icon : 0)

        // A name without an image leaves this frame empty, laid out all the same.
        Item {
            objectName: "inputIconFrame"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.hasIcon
            width: root.theme.layout.icon
            height: root.theme.layout.icon
            Accessible.ignored: true

            Image {
                objectName: "inputIcon"
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                // Cheap to draw again; Qt's image cache would keep the texture past the
                // process's leak check.
                cache: false
                sourceSize: Qt.size(root.theme.layout.icon, root.theme.layout.icon) // qmllint disable type
                source: root.hasIcon ? Lumar.templateIcon(root.theme.iconSource(root.icon), root.colors.secondaryText) : ""
            }
        }

        T.TextField {
            id: field
            objectName: "inputField"
            focus: true
            anchors.verticalCenter: parent.verticalCenter
            x: root.fieldStart - root.theme.layout.page
            width: row.width - field.x
            padding: 0
            // The template has no size of its own: the text's, an empty line included.
            implicitWidth: field.contentWidth
            implicitHeight: field.contentHeight
            enabled: !root.isDisabled
            text: root.text
            font: root.theme.typography.title3
            color: field.enabled ? root.colors.text : LumarStyle.disabledContent(root.colors.text)
            selectionColor: Qt.rgba(root.colors.accent.r, root.colors.accent.g, root.colors.accent.b, 0.35)
            selectedTextColor: root.colors.text
            placeholderTextColor: field.enabled ? root.colors.secondaryText : LumarStyle.disabledContent(root.colors.secondaryText)
            verticalAlignment: TextInput.AlignVCenter
            echoMode: LumarInputTraits.echoMode(root.isSecure)
            inputMethodHints: LumarInputTraits.inputMethodHints(root.contentType, root.isSecure)
            Accessible.name: root.accessibleName
            Accessible.passwordEdit: root.isSecure

            // The placeholder is drawn here and never given to the template, which would make it
            // the field's description: a reader hears the field by its name alone.
            Text {
                objectName: "inputPlaceholder"
                anchors.fill: parent
                visible: field.length === 0 && field.preeditText.length === 0
                text: root.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                font: field.font
                color: field.placeholderTextColor
                Accessible.ignored: true
            }

            // Taken here, before the field would show it (and a reader hear it typed) to lose it.
            Keys.onPressed: event => { if (LumarInputTraits.dropsKey(root.contentType, event.text, event.modifiers)) event.accepted = true }
            onTextEdited: root.textEdited(field.text)
            onAccepted: root.submitted()

            LumarTextMenu { }
        }
    }

    // Over everything, inside the shape's edge; takes no clicks.
    Rectangle {
        objectName: "inputFocusRing"
        anchors.fill: parent
        visible: root.ringShown
        radius: root.theme.layout.cornerRadius
        color: "transparent"
        border.color: root.colors.accent
        border.width: root.theme.layout.focusBorderWidth
    }
}
