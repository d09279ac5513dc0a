/*
 * Turns sidebar items into QML maps and back, hashes them, and computes row highlight, hover and
 * card geometry. The functions keep no state: the hover marker is passed in and its next value
 * returned, for the caller to store.
 */
#include "sidebar_item.hpp"

#include <QJSValue>
#include <QVariantMap>

#include <array>
#include <boost/container_hash/hash.hpp>

namespace vorla::app {

namespace {

// The index is the Case number in both directions, so the order must match the enum: "chat" at 4
// is Case::chat.
constexpr std::array<const char*, 6> kCaseNames{"home", "connectors", "agents", "settings", "chat", "searchResult"};

}  // namespace

std::optional<MacSidebarItem> MacSidebarItem::fromVariant(const QVariant& given) {
  // An item handed on by QML arrives as the script object it became there.
  const QVariant value =
      given.metaType() == QMetaType::fromType<QJSValue>() ? given.value<QJSValue>().toVariant() : given;
  if (value.metaType() != QMetaType::fromType<QVariantMap>()) return std::nullopt;
  const QVariantMap map = value.toMap();
  const QString kind = map.value(QStringLiteral("kind")).toString();
  for (std::size_t i = 0; i < kCaseNames.size(); ++i) {
    if (kind != QLatin1String(kCaseNames[i])) continue;
    MacSidebarItem item{static_cast<Case>(i), {}};
    // An id given with "home" is dropped, while a chat without one becomes an item with an empty
    // id.
    if (item.hasPayload()) item.id = map.value(QStringLiteral("id")).toString().toStdString();
    return item;
  }
  return std::nullopt;
}

QVariantMap MacSidebarItem::toVariant() const {
  return {{QStringLiteral("kind"), QString::fromLatin1(kCaseNames[static_cast<std::size_t>(kind)])},
          {QStringLiteral("id"), QString::fromStdString(id)}};
}

std::size_t hashOf(const MacSidebarItem& item) {
  std::size_t seed = 0;
  boost::hash_combine(seed, static_cast<int>(item.kind));
  // Equality ignores the id of the other cases, so hashing it there could give equal items
  // different hashes.
  if (item.hasPayload()) boost::hash_combine(seed, item.id);
  return seed;
}

namespace sidebarrow {

double highlightOpacity(bool isSelected, const std::optional<MacSidebarItem>& hoveredItem, const MacSidebarItem& item) {
  if (isSelected) return 0.12;
  if (hoveredItem && *hoveredItem == item) return 0.1;
  return 0;
}

std::optional<MacSidebarItem> afterEntry(const MacSidebarItem& item) { return item; }

std::optional<MacSidebarItem> afterExit(const std::optional<MacSidebarItem>& hoveredItem, const MacSidebarItem& item) {
  // When the pointer enters row B before row A reports its exit, the marker is already B and must
  // survive.
  if (hoveredItem && *hoveredItem == item) return std::nullopt;
  return hoveredItem;
}

}  // namespace sidebarrow

MacSidebarCardSliceGeometry MacSidebarCardSliceGeometry::of(const MacSidebarRowPlace& place) {
  MacSidebarCardSliceGeometry geometry;
  // In a group of three, the first row gets reaches 0 and 16 without a divider, the middle one 16
  // and 16 with it.
  geometry.topReach = place.isFirst ? 0 : 16;
  geometry.bottomReach = place.isLast ? 0 : 16;
  geometry.showsDivider = !place.isFirst;
  return geometry;
}

MacSidebarDestinationMetrics MacSidebarDestinationMetrics::at(double scale) { return {20 * scale, 17 * scale}; }

}  // namespace vorla::app
