/*
 * Numbers the document's revisions by its recorded changes and checks the owner's texts against
 * the earlier ones. documentChanged has to run before recordEdit, which numbers the pending text
 * by the changes recorded so far. accepts then looks for an incoming text among the superseded
 * values, walking the changes back from the pending text where a value is only a revision. A match
 * is refused; anything else clears the record.
 */
#include "app/composer/native_text_edits.hpp"

#include <QStringView>

#include <algorithm>

namespace vorla::app {

namespace {

// The same characters held once: a test that costs nothing and never holds for different texts.
bool isSameText(const QString& a, const QString& b) { return a.size() == b.size() && a.constData() == b.constData(); }

}  // namespace

void NativeTextEdits::documentChanged(qsizetype position, QString before, qsizetype added) {
  changes_.push_back({position, std::move(before), added});
}

// Compares storage, not characters: an equal text held in another buffer is unknown here, and
// recordEdit then keeps it as text.
std::optional<NativeTextEdits::Value> NativeTextEdits::knownValue(const QString& text) const {
  if (pending && isSameText(text, *pending)) return Value{text.size(), pendingRevision_, {}};
  if (refused_ && isSameText(text, refused_->first)) return refused_->second;
  return std::nullopt;
}

bool NativeTextEdits::revisionHolds(std::uint64_t revision, const QString& text) const {
  const QString& latest = *pending;
  if (revision == pendingRevision_) return latest == text;
  // Changes before firstRevision_ are gone, so an older revision cannot be rebuilt and would index
  // outside changes_ below.
  if (revision < firstRevision_ || revision > pendingRevision_) return false;
  // The revision is latest's first `prefix` characters, then `window`, then its last `suffix`
  // ones: each change back from the latest widens the window to cover what it added, and puts
  // back what it replaced.
  const QStringView whole(latest);
  qsizetype prefix = -1;
  qsizetype suffix = 0;
  QString window;
  // With "cat" at revision 0 and "cats" pending at 1, the change {3, "", 1} starts with prefix 3
  // and suffix 1. The window takes in the "s", suffix falls to 0, and the replace empties the
  // window, which leaves the first three characters, "cat".
  for (std::uint64_t next = pendingRevision_; next-- > revision;) {
    const Change& change = changes_[static_cast<std::size_t>(next - firstRevision_)];
    if (prefix < 0) {
      prefix = std::clamp<qsizetype>(change.position, 0, latest.size());
      suffix = latest.size() - prefix;
    }
    const qsizetype length = prefix + window.size() + suffix;
    const qsizetype end = change.position + change.added;
    if (change.position < 0 || end > length) return false;  // not a change of this text
    if (change.position < prefix) {
      window.prepend(whole.sliced(change.position, prefix - change.position));
      prefix = change.position;
    }
    if (const qsizetype tail = length - suffix; end > tail) {
      window.append(whole.sliced(latest.size() - suffix, end - tail));
      suffix -= end - tail;
    }
    window.replace(change.position - prefix, change.added, change.before);
  }
  // Lengths have to agree first, since first, sliced and last need ranges inside the text.
  if (text.size() != prefix + window.size() + suffix) return false;
  const QStringView candidate(text);
  return candidate.first(prefix) == whole.first(prefix) && candidate.sliced(prefix, window.size()) == window &&
         candidate.last(suffix) == whole.last(suffix);
}

bool NativeTextEdits::holds(const Value& value, const QString& text) const {
  if (value.length != text.size()) return false;
  return value.revision ? revisionHolds(*value.revision, text) : value.text == text;
}

bool NativeTextEdits::accepts(const QString& text) {
  if (pending && *pending != text) {
    // Echoes come in order, the oldest near the front: found at once, and nothing before it can
    // come any more.
    const auto found = std::find_if(superseded.begin(), superseded.end(),
                                    [&](const Value& value) { return holds(value, text); });
    if (found != superseded.end()) {
      // The matched value stays at the front, so the same echo is refused again if repeated: of
      // r1, r2, r3, an echo of r2 drops only r1.
      superseded.erase(superseded.begin(), found);
      // Lets the next recordEdit store this text as what it is known to be, without a new copy of
      // it.
      refused_.emplace(text, superseded.front());
      dropUnneededChanges();
      return false;
    }
  }
  reset();
  return true;
}

void NativeTextEdits::supersede(Value value) {
  if (!superseded.empty()) {
    const Value& last = superseded.back();
    const bool same = value.revision ? last.revision == value.revision
                                     : !last.revision && isSameText(last.text, value.text);
    if (same) return;
  }
  superseded.push_back(std::move(value));
}

void NativeTextEdits::recordEdit(const QString& current, const QString& edited) {
  auto value = knownValue(current);
  supersede(value ? *value : Value{current.size(), std::nullopt, current});
  // Where `current` was the pending text itself, supersede drops this repeat.
  if (pending) supersede({pending->size(), pendingRevision_, {}});
  pending = edited;
  pendingRevision_ = firstRevision_ + changes_.size();
  dropUnneededChanges();
}

void NativeTextEdits::dropUnneededChanges() {
  std::uint64_t earliest = firstRevision_ + changes_.size();
  if (pending) earliest = std::min(earliest, pendingRevision_);
  for (const Value& value : superseded) {
    // All values are looked at, since a refused one can be recorded again behind later revisions,
    // so the front need not be the earliest.
    if (value.revision) earliest = std::min(earliest, *value.revision);
  }
  if (refused_ && refused_->second.revision) earliest = std::min(earliest, *refused_->second.revision);
  while (firstRevision_ < earliest && !changes_.empty()) {
    changes_.pop_front();
    ++firstRevision_;
  }
}

void NativeTextEdits::reset() {
  pending.reset();
  superseded.clear();
  refused_.reset();
  // Numbering goes on past the cleared changes, so the size is read before the clear.
  firstRevision_ += changes_.size();
  changes_.clear();
}

}  // namespace vorla::app
