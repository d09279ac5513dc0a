import QtQuick
import Vorla.Reply

// A message's content blocks as the chat row places them: a QuibContentBlocks of the same inputs.
// Inputs in order: blocks, messageID.
QuibContentBlocks {
    objectName: "contentBlockView"
}
