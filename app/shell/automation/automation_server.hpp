#pragma once
// The local test driver's door into a running application (builds configured with
// VORLA_LOCAL_SERVICES=ON only): a Unix socket taking one command per line, which finds items
// of the application's windows by object name or shown text, presses, types, reads properties
// and saves screenshots.
//
// Each line is one JSON object, answered by one JSON line; a command that cannot be done is
// answered {"error": "..."}. Commands ("cmd"):
//   find      a selector (below) and optional "props": [names]: {"found": false} or
//             {"found": true, "objectName", "type", "visible", "enabled", "text", "x", "y",
//              "width", "height" (in the window), "window" (its index), "props": {...}}
//   count     a selector: {"count": n}
//   click     a selector: a left press and release at the item's centre, on its window
//   type      "text", and optionally a selector: the item is given focus first; each character
//             is a key press and release to the window's focus item. With "set": true the
//             item's "text" is set and its cursor put at the end instead.
//   compose   "text": shown in the focused item as an input method's composition, not yet
//             typed (a dead key's accent); "" ends it
//   key       "key": a key chord as written in menus ("Return", "Ctrl+Q", "ctrl+q")
//   property  a selector and "property": {"value": ...}
//   windows   {"windows": [{"title", "visible", "active", "width", "height"}]}
//   resize    "width", "height": the shown main window to that size; {"width", "height"} after
//   screenshot "path", optional "window" (index, default the first shown): writes a PNG
//   firstFrame {"shown": false} or {"shown": true, "sinceStartMs", "epochMs"}: when the first
//             frame of any window was shown, measured from the process's start
// A selector is "name" (object name) or "text" (the shown text: an item's "text", "title" or
// "label" string, else its accessible name; "contains": true matches a part), with an optional
// "index" (the n-th match, from 0). Only items shown in a shown window match: visible, not
// fully transparent, and at least partly inside the window (unless "anywhere": true).

#include <QByteArray>

#include <filesystem>

namespace vorla::app {

// On the main thread, once. Throws std::runtime_error when the socket cannot be listened on:
// its path is taken by something that is not a socket, or its folder cannot be made private.
// The socket is made readable and writable by the user only; a stale socket is replaced.
void startAutomationServer(const std::filesystem::path& socket);

// One command line answered, as the socket does (no trailing newline). On the main thread.
QByteArray answerAutomationCommand(const QByteArray& line);

}  // namespace vorla::app
