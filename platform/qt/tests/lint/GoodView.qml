import QtQuick
import QtQuick.Controls

Item {
    Text { text: "ok"; textFormat: Text.PlainText; Accessible.role: Accessible.StaticText; Accessible.name: text }
    Label {
        text: "ok"
        textFormat: Text.PlainText
        Accessible.ignored: true
    }
    // A text that shows no words of its own (its words are set elsewhere) needs no rule.
    Text { id: measuring; textFormat: Text.PlainText }
    function allowedHelper() { return 1 }
}
