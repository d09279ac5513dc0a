#pragma once
// The identity of one selectable sidebar row, the place of a row in its group, and the chrome
// rules every row follows: its highlight, its hover marker, and the card slice behind it.

#include <QVariant>

#include <cstddef>
#include <optional>
#include <string>

namespace vorla::app {

struct MacSidebarItem {
  // In declaration order; the number is what hashing feeds first.
  enum class Case { home = 0, connectors = 1, agents = 2, settings = 3, chat = 4, searchResult = 5 };

  Case kind = Case::home;
  std::string id;  // the conversation id of chat and searchResult; empty otherwise

  static MacSidebarItem home() { return {Case::home, {}}; }
  static MacSidebarItem connectors() { return {Case::connectors, {}}; }
  static MacSidebarItem agents() { return {Case::agents, {}}; }
  static MacSidebarItem settings() { return {Case::settings, {}}; }
  static MacSidebarItem chat(std::string id) { return {Case::chat, std::move(id)}; }
  static MacSidebarItem searchResult(std::string id) { return {Case::searchResult, std::move(id)}; }

  bool hasPayload() const { return kind == Case::chat || kind == Case::searchResult; }
  // Same case and, for chat and searchResult, the same id.
  friend bool operator==(const MacSidebarItem& a, const MacSidebarItem& b) {
    return a.kind == b.kind && (!a.hasPayload() || a.id == b.id);
  }

  // QML's form: {kind: "home" | "connectors" | "agents" | "settings" | "chat" | "searchResult",
  // id}. Anything else (an unknown kind, no map) is no item.
  static std::optional<MacSidebarItem> fromVariant(const QVariant& value);
  QVariantMap toVariant() const;
};

// The case number first, then the id of the two payload cases.
std::size_t hashOf(const MacSidebarItem& item);

struct MacSidebarRowPlace {
  bool isFirst = true;
  bool isLast = true;
};

// The row chrome's rules.
namespace sidebarrow {

// The highlight's opacity of "primaryTextColor": 0.12 selected, 0.1 hovered, else 0 (clear).
double highlightOpacity(bool isSelected, const std::optional<MacSidebarItem>& hoveredItem, const MacSidebarItem& item);
// The hover marker after the pointer enters `item`'s row.
std::optional<MacSidebarItem> afterEntry(const MacSidebarItem& item);
// After it leaves: cleared only while it still marks `item`.
std::optional<MacSidebarItem> afterExit(const std::optional<MacSidebarItem>& hoveredItem, const MacSidebarItem& item);

}  // namespace sidebarrow

// How a row's card slice is cut: the card reaches past the row's edge where the row has a
// neighbour in its group (and is clipped to the row), so the group reads as one card.
struct MacSidebarCardSliceGeometry {
  double cornerRadius = 16;
  double strokeWidth = 1;  // inside the edge
  double topReach = 0;     // beyond the row's top edge
  double bottomReach = 0;  // beyond its bottom edge
  bool showsDivider = false;
  double dividerInset = 12;  // on the leading edge
  double sideInset = 8;      // the slice's padding from the list row's leading and trailing edges

  static MacSidebarCardSliceGeometry of(const MacSidebarRowPlace& place);
};

// The destination row's sizes at the text-size factor `scale`.
struct MacSidebarDestinationMetrics {
  double iconSide = 20;
  double titleSize = 17;
  static MacSidebarDestinationMetrics at(double scale);
};

}  // namespace vorla::app

template <>
struct std::hash<vorla::app::MacSidebarItem> {
  std::size_t operator()(const vorla::app::MacSidebarItem& item) const noexcept { return vorla::app::hashOf(item); }
};
