#pragma once
// Text an input method is still composing in a field (a dead key's accent, a syllable not yet
// converted, shown underlined) is not yet the field's text: a field or window that goes with it,
// or a draft read from the field, loses it. On this desktop a composition is committed when its
// window closes or the application quits, so what the person sees typed is what is kept: the
// platform's input method is asked to commit its own composition first, and a field still
// showing composed text then takes that text as typed.

class QQuickWindow;

namespace platform {

// The composition in the field holding the keyboard in `window`, when there is one.
void commitComposition(QQuickWindow& window);
// The composition in every window of the application.
void commitCompositions();

}  // namespace platform
