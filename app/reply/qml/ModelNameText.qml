import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Reply

// A model's name in "primaryTextColor" and, after one blank, its reasoning-effort label in
// "secondaryTextColor", as one text that wraps and takes the caller's `font` together.
// Inputs in order: name, effort.
Text {
    id: root

    property string name
    property var effort: null

    readonly property int scheme: Environment.colorScheme
    readonly property bool hasEffort: root.effort !== null && root.effort !== undefined

    objectName: "modelNameText"
    textFormat: Text.StyledText
    wrapMode: Text.Wrap
    color: DesignColors.asset("primaryTextColor", root.scheme)
    // Both parts escaped: the names are data, only the colour span is ours.
    text: ChainRules.modelNameMarkup(root.name, root.effort, DesignColors.asset("secondaryTextColor", root.scheme))
    Accessible.name: root.hasEffort ? root.name + " " + root.effort : root.name
}
