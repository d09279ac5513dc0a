import QtQuick

Item {
    Text {
        text: model.title
        Accessible.ignored: true
        Rectangle { property int textFormat: 1 }
    }
}
