#include "sidebar_keys.hpp"

namespace vorla::app {

using platform::FocusKind;
using platform::KeyLoop;

SearchKeyAction searchKeyAction(bool isActive, std::uint32_t flags, FocusKind focus, int key) {
  namespace kf = platform::keyflags;
  if (!isActive) return SearchKeyAction::pass;
  if ((flags & (kf::shift | kf::control | kf::option | kf::command)) != 0) return SearchKeyAction::pass;
  if (focus != FocusKind::EditableText && focus != FocusKind::Composer) return SearchKeyAction::pass;
  switch (key) {
    case Qt::Key_Down:
      return SearchKeyAction::down;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return SearchKeyAction::enter;
    case Qt::Key_Escape:
      return SearchKeyAction::escape;
    default:
      return SearchKeyAction::pass;
  }
}

bool repairsKeyLoop(int key) { return key == Qt::Key_Tab || key == Qt::Key_Backtab; }

bool isFullKeyboardAccessEnabled() { return false; }

std::optional<KeyLoopLinks> keyLoopLinks(const std::vector<KeyLoopCandidate>& candidates) {
  std::optional<std::size_t> list;
  std::optional<std::size_t> search;
  std::optional<std::size_t> composer;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!candidates[i].isShown) continue;
    switch (candidates[i].role) {
      case KeyLoop::List:
        if (!list) list = i;
        break;
      case KeyLoop::Search:
        if (!search) search = i;
        break;
      case KeyLoop::Composer:
        composer = i;
        break;
      case KeyLoop::None:
        break;
    }
  }
  if (!list || !search || !composer) return std::nullopt;
  return KeyLoopLinks{*list, *search, *composer};
}

}  // namespace vorla::app
