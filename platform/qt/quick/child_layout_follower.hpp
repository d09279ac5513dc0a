#pragma once
// What a layout item needs to follow its children: a child added or removed, or one whose
// implicit size (and, when asked, whose visibility) changes, and a change of the item's own
// width, each polish the item again, except while it is laying its children out itself.
//
// The item keeps one as a member and hands it its itemChange and geometryChange, and runs its
// layout inside `layOut`:
//   void itemChange(ItemChange c, const ItemChangeData& v) override {
//     QQuickItem::itemChange(c, v); follower_.itemChanged(c, v); }
//   void updatePolish() override { follower_.layOut([&] { ... }); }

#include <QQuickItem>
#include <QRectF>

namespace platform {

class ChildLayoutFollower {
 public:
  ChildLayoutFollower(QQuickItem* item, bool followsVisibility) : item_(item), followsVisibility_(followsVisibility) {}
  // Stops watching the children first: they outlive the item's own part while it is torn down.
  ~ChildLayoutFollower();
  ChildLayoutFollower(const ChildLayoutFollower&) = delete;
  ChildLayoutFollower& operator=(const ChildLayoutFollower&) = delete;

  // Polishes the item, unless it is laying out now.
  void relayout();
  void itemChanged(QQuickItem::ItemChange change, const QQuickItem::ItemChangeData& value);
  void geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry);

  template <class Layout>
  void layOut(Layout&& layout) {
    layingOut_ = true;
    layout();
    layingOut_ = false;
  }

 private:
  void watch(QQuickItem* child);

  QQuickItem* item_;
  bool followsVisibility_;
  bool layingOut_ = false;
};

}  // namespace platform
