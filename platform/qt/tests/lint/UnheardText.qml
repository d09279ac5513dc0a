import QtQuick
import QtQuick.Controls

Item {
    // A nested item's Accessible property is not the text's own.
    Text {
        text: "Only someone signed in with this email can use it."
        textFormat: Text.PlainText
        Item { Accessible.name: "inner" }
    }
    Label { text: model.title; textFormat: Text.PlainText }
}
