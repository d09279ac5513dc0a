#include "lumar-ui/lumar_hero_layout.hpp"

#include <algorithm>

namespace lumar::ui {

double heroScrollingColumnWidth(const LumarLayout& layout, double pageWidth) {
  return std::clamp(pageWidth, 0.0, std::max(layout.contentMaxWidth, 0.0));
}

double heroScrollingContentWidth(const LumarLayout& layout, double pageWidth) {
  return std::max(heroScrollingColumnWidth(layout, pageWidth) - 2 * layout.page, 0.0);
}

double heroPinnedContentWidth(const LumarLayout& layout, double width) {
  return std::min(std::max(width - 2 * layout.page, 0.0), layout.contentMaxWidth);
}

double heroPinnedMinimumHeight(const LumarLayout& layout, double height) {
  return std::max(height - 2 * layout.section, 0.0);
}

double heroPinnedActionsWidth(const LumarLayout& layout, double pageWidth) {
  return std::max(std::min(layout.contentMaxWidth, pageWidth - 2 * layout.page), 0.0);
}

}  // namespace lumar::ui
