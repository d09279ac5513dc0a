import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings
import Vorla.Settings.Gallery

// One scheme's model cards: the list (the recommended active variant, a download, a variant this
// device cannot run), a paused download beside the built-in one, the storage box, and the two
// boxes without variants; raised cards, then glass.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 460
    height: 1200

    ModelCardSamples { id: samples }

    Column {
        id: cards
        x: 20
        y: 20
        width: 420
        spacing: 20

        ModelCard { objectName: "listCard"; width: parent.width; viewModel: samples.card("list") }
        ModelCard { width: parent.width; viewModel: samples.card("paused"); style: ModelCardStyle.Glass }
        ModelCard { width: parent.width; viewModel: samples.card("storage"); style: ModelCardStyle.Glass }
        ModelCard { width: parent.width; viewModel: samples.card("unsupportedBuild") }
        ModelCard { width: parent.width; viewModel: samples.card("unsuitableDevice"); style: ModelCardStyle.Glass }
    }
}
