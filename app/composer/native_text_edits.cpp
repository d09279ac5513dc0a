#include "app/composer/native_text_edits.hpp"

namespace vorla::app {

bool NativeTextEdits::accepts(const QString& text) {
  if (pending && *pending != text && superseded.contains(text)) return false;
  pending.reset();
  superseded.clear();
  return true;
}

void NativeTextEdits::recordEdit(const QString& current, const QString& edited) {
  superseded.insert(current);
  if (pending) superseded.insert(*pending);
  pending = edited;
}

void NativeTextEdits::reset() {
  pending.reset();
  superseded.clear();
}

}  // namespace vorla::app
