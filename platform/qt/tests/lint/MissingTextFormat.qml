import QtQuick

Item {
    Text {
        text: model.title
        Rectangle { property int textFormat: 1 }
    }
}
