#pragma once

#include <string>
#include <string_view>

namespace vorla::model {

// One of six avatar colours, chosen by the name's 31-multiplier hash over its UTF-16 units, so
// that a name always gets the same colour.
std::string avatarColorHex(std::string_view name);

// The avatar's initials: the name's first character upper-cased by the locale-independent
// Unicode rules (which may give more than one character); empty for an empty name.
std::string senderInitials(std::string_view name);

}  // namespace vorla::model
