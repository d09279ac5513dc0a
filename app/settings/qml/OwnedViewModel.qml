import QtQuick

// A page made together with a view model it does not make itself: `factory` (called with this
// holder, which becomes the model's parent) runs once, when the holder is first shown at its
// place in the stack; `content` is then made with the model as its `viewModel`. The model and
// the page go with the holder, so each visit gets fresh ones.
// Inputs in order: factory, content.
Item {
    id: root

    property var factory: null
    property Component content: null
    property QtObject model: null
    property Item page: null

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Component.onCompleted: {
        if (typeof root.factory === "function")
            root.model = root.factory(root) // qmllint disable type
        if (root.content && root.model)
            root.page = root.content.createObject(root, { viewModel: root.model, width: Qt.binding(() => root.width),
                                                           height: Qt.binding(() => root.height) })
    }
}
