import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// The centred title block of a sheet header: `title` in Figtree SemiBold 22 × s,
// "primaryTextColor", one line cut at the tail (a heading, spoken as the title), over an
// optional subtitle row: the template image `subtitleImage` at `subtitleImageSize` and
// `subtitle` in Figtree Regular 11 × s, both "secondaryTextColor". When the environment's
// `macFocusesHeaderTitle` is set as it is shown, assistive technologies are sent to the title
// once, a main turn later (the keyboard focus stays); a later change of the flag does nothing.
// Inputs in order: title, subtitle, subtitleImage, subtitleImageSize.
Column {
    id: root

    property string title
    property var subtitle: null
    property var subtitleImage: null
    property real subtitleImageSize: 16 * MacTextSize.scale

    readonly property bool hasSubtitle: root.subtitle !== null && root.subtitle !== undefined
    readonly property bool hasSubtitleImage: root.subtitleImage !== null && root.subtitleImage !== undefined
    readonly property color secondary: DesignColors.asset("secondaryTextColor", Environment.colorScheme)

    spacing: 0

    onVisibleChanged: if (root.visible) FlowChrome.focusTitleWhenAsked(titleText)
    Component.onCompleted: if (root.visible) FlowChrome.focusTitleWhenAsked(titleText)

    Text {
        id: titleText
        objectName: "navigationTitle"
        width: Math.min(implicitWidth, root.width)
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.title
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font: DesignKit.font("Figtree-SemiBold", 22 * MacTextSize.scale)
        color: DesignColors.asset("primaryTextColor", Environment.colorScheme)
        Accessible.role: Accessible.Heading
        Accessible.name: root.title
        // No title, no heading: a sheet whose page has no title of its own draws none.
        Accessible.ignored: root.title.length === 0
    }

    Row {
        objectName: "navigationSubtitleRow"
        visible: root.hasSubtitle
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4

        Image {
            objectName: "navigationSubtitleImage"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.hasSubtitleImage
            width: root.subtitleImageSize
            height: root.subtitleImageSize
            fillMode: Image.PreserveAspectFit
            cache: false
            sourceSize: Qt.size(root.subtitleImageSize, root.subtitleImageSize) // qmllint disable type
            source: root.hasSubtitleImage ? Lumar.templateIcon(AppTheme.theme.iconSource(root.subtitleImage), root.secondary) : ""
            Accessible.ignored: true
        }

        Text {
            objectName: "navigationSubtitle"
            anchors.verticalCenter: parent.verticalCenter
            text: root.hasSubtitle ? root.subtitle : ""
            textFormat: Text.PlainText
            maximumLineCount: 1
            font: DesignKit.font("Figtree-Regular", 11 * MacTextSize.scale)
            color: root.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
