#pragma once

#include <string>
#include <string_view>

namespace vorla::model::dto {

// The display title of a catalogue category name: a name that already holds an upper-case
// character is kept as it is; otherwise each word's first letter is title-cased, where words
// are separated by anything that is not a letter or an apostrophe ("e-mail" -> "E-Mail",
// "don't panic" -> "Don't Panic", "3d printing" -> "3D Printing"). Works on UTF-16 units.
std::string connectorCategoryTitle(std::string_view name);

}  // namespace vorla::model::dto
