#include "app/composer/native_text_edits.hpp"

#include <QHash>

#include <algorithm>

namespace vorla::app {

NativeTextEdits::Fingerprint NativeTextEdits::fingerprintOf(const QString& text) {
  return {text.size(), static_cast<std::size_t>(qHash(text, 0x9e3779b97f4a7c15ULL))};
}

bool NativeTextEdits::accepts(const QString& text) {
  if (pending && *pending != text) {
    const Fingerprint print = fingerprintOf(text);
    // Echoes come in order, the oldest near the front: found at once, and nothing before it can
    // come any more.
    const auto found = std::find(superseded.begin(), superseded.end(), print);
    if (found != superseded.end()) {
      superseded.erase(superseded.begin(), found);
      return false;
    }
  }
  pending.reset();
  superseded.clear();
  return true;
}

void NativeTextEdits::supersede(const QString& text) {
  const Fingerprint print = fingerprintOf(text);
  if (superseded.empty() || !(superseded.back() == print)) superseded.push_back(print);
}

void NativeTextEdits::recordEdit(const QString& current, const QString& edited) {
  supersede(current);
  if (pending) supersede(*pending);
  pending = edited;
}

void NativeTextEdits::reset() {
  pending.reset();
  superseded.clear();
}

}  // namespace vorla::app
