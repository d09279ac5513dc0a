import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit
import Vorla.Components

// The outer chrome of the model card by its `style`: a rounded card of 16 (ModelCardStyle.Card),
// a glass surface of the same shape with no fill or shadow of its own (Glass: Qt Quick's
// software scene graph has no material, the design kit's translucent glass stands in), or
// nothing (Embedded: the card sits in a surface that draws its own container).
// Inputs in order: style, content.
Item {
    id: root

    property int style: ModelCardStyle.Card
    default property alias content: body.data

    objectName: "modelCardChrome"
    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height

    RoundedCard {
        objectName: "modelCardRaised"
        anchors.fill: parent
        visible: root.style === ModelCardStyle.Card
        cornerRadius: 16
    }

    ControlGlassSurface {
        objectName: "modelCardGlass"
        anchors.fill: parent
        visible: root.style === ModelCardStyle.Glass
        radius: 16
    }

    Item {
        id: body
        objectName: "modelCardContent"
        anchors.fill: parent
        clip: root.style === ModelCardStyle.Card
    }
}
