import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat

// The sentence of a stopped or failed reply (not a localization key) in Figtree 12 × s,
// "secondaryTextColor", read as a static text of its words, as a reply's words are.
// Inputs in order: kind (the ReplyRecoveryKind's name).
Text {
    id: root

    property string kind

    objectName: "recoveryLabel"
    text: ChatRowRules.recoveryText(root.kind)
    textFormat: Text.PlainText
    font: DesignKit.font("Figtree-Regular", 12 * MacTextSize.scale)
    color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text
}
