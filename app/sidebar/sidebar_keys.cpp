/*
 * A pure decision without state: MacSearchFieldKeys::handleKey passes in the press and the current
 * focus, then runs the action named here, so a pass leaves the key unconsumed.
 */
#include "sidebar_keys.hpp"

namespace vorla::app {

using platform::FocusKind;

SearchKeyAction searchKeyAction(bool isActive, bool isListOverResults, std::uint32_t flags, FocusKind focus,
                                int key) {
  namespace kf = platform::keyflags;
  if ((flags & (kf::shift | kf::control | kf::option | kf::command)) != 0) return SearchKeyAction::pass;
  // Decided before isActive is looked at, so Escape over the results works while the field is not
  // being edited.
  if (focus == FocusKind::List)
    return isListOverResults && key == Qt::Key_Escape ? SearchKeyAction::escape : SearchKeyAction::pass;
  if (!isActive) return SearchKeyAction::pass;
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

}  // namespace vorla::app
