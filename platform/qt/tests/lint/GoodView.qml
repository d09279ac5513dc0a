import QtQuick
import QtQuick.Controls

Item {
    Text { text: "ok"; textFormat: Text.PlainText }
    Label {
        text: "ok"
        textFormat: Text.PlainText
    }
    function allowedHelper() { return 1 }
}
