/*
 * Hands a portable key sequence to `macKeySequenceText` and returns its text unchanged.
 */
#include "app/shell/shortcut/mac_key_text.hpp"

#include "app/shell/shortcut/mac_shortcut_keys.hpp"

namespace vorla::app {

QString MacKeyText::of(const QString& portableSequence) const { return macKeySequenceText(portableSequence); }

}  // namespace vorla::app
