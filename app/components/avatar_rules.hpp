#pragma once
// What the family avatars show: a member's initial and colour.

#include <QString>

#include <optional>

#include "app/resources/app_assets.hpp"

namespace vorla::app {

// "?" without a name or when nothing is left after trimming the Unicode space separators and
// the tab from both ends (line breaks stay); else the first user-perceived character, upper-cased
// by the locale-independent full mapping ("ß" gives "SS").
QString memberInitial(const std::optional<QString>& name);

// "secondaryTextColor" without an index; else the avatar palette's entry at index modulo six.
NamedColor memberColor(const std::optional<long long>& colorIndex);

}  // namespace vorla::app
