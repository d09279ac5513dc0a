#pragma once
// A modal alert of its own window: the message in bold, the informative text under it and the
// buttons in a row, the last one the default. Waits in a nested event loop for a choice.

#include <QString>

#include <vector>

namespace vorla::app {

// The index of the chosen button; closing the window counts as the first.
int showModalAlert(const QString& message, const QString& informative, const std::vector<QString>& buttons);

}  // namespace vorla::app
