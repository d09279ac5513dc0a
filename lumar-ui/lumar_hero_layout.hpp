#pragma once
// The widths and heights of the kit's hero layout, from the layout scale and the page size.
// Two arrangements, different on purpose: with scrolling actions the side padding lies inside
// `contentMaxWidth` (the content is at most contentMaxWidth - 2 x page wide); with pinned
// actions it lies outside (the content may be contentMaxWidth wide).

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "lumar-ui/lumar_layout.hpp"

namespace lumar::ui {

// Actions scrolling with the content: the padded column's width, at most contentMaxWidth, and
// the content's inside it.
double heroScrollingColumnWidth(const LumarLayout& layout, double pageWidth);
double heroScrollingContentWidth(const LumarLayout& layout, double pageWidth);

// Actions pinned at the foot: the content's width in a scroll area `width` wide, the least
// height of the content in one `height` high (a short content fills the visible height less
// the `section` padding above and below), and the actions' width.
double heroPinnedContentWidth(const LumarLayout& layout, double width);
double heroPinnedMinimumHeight(const LumarLayout& layout, double height);
double heroPinnedActionsWidth(const LumarLayout& layout, double pageWidth);

// The same for QML (the singleton LumarHeroGeometry).
class LumarHeroGeometry : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE double scrollingColumnWidth(const lumar::ui::LumarLayout& layout, double pageWidth) const {
    return heroScrollingColumnWidth(layout, pageWidth);
  }
  Q_INVOKABLE double scrollingContentWidth(const lumar::ui::LumarLayout& layout, double pageWidth) const {
    return heroScrollingContentWidth(layout, pageWidth);
  }
  Q_INVOKABLE double pinnedContentWidth(const lumar::ui::LumarLayout& layout, double width) const {
    return heroPinnedContentWidth(layout, width);
  }
  Q_INVOKABLE double pinnedMinimumHeight(const lumar::ui::LumarLayout& layout, double height) const {
    return heroPinnedMinimumHeight(layout, height);
  }
  Q_INVOKABLE double pinnedActionsWidth(const lumar::ui::LumarLayout& layout, double pageWidth) const {
    return heroPinnedActionsWidth(layout, pageWidth);
  }
};

}  // namespace lumar::ui
