/*
 * Works out what an avatar shows from an optional name and an optional colour index, each with its
 * own fallback when absent. The name is trimmed by whole code points and then split into grapheme
 * clusters, so a surrogate pair or a letter with combining marks stays in one piece.
 */
#include "app/components/avatar_rules.hpp"

#include <string>
#include <vector>

#include <unicode/uchar.h>

#include "app/designkit/design_colors.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "platform/text/graphemes.hpp"

namespace vorla::app {
namespace {

bool isTrimmed(char32_t codePoint) {
  return codePoint == U'\t' || u_charType(static_cast<UChar32>(codePoint)) == U_SPACE_SEPARATOR;
}

}  // namespace

QString memberInitial(const std::optional<QString>& name) {
  static const QString unknown = QStringLiteral("?");
  if (!name) return unknown;
  const std::u32string codePoints = name->toStdU32String();
  std::size_t begin = 0;
  std::size_t end = codePoints.size();
  while (begin < end && isTrimmed(codePoints[begin])) ++begin;
  while (end > begin && isTrimmed(codePoints[end - 1])) --end;
  // An empty or blank name has to leave here, because front() below needs at least one cluster.
  if (begin == end) return unknown;
  const std::string trimmed = QString::fromStdU32String(codePoints.substr(begin, end - begin)).toStdString();
  const std::vector<std::string> clusters = platform::graphemeClusters(trimmed);
  return QString::fromStdString(platform::toUpperCase(clusters.front()));
}

NamedColor memberColor(const std::optional<long long>& colorIndex) {
  if (!colorIndex) return DesignColors::asset("secondaryTextColor");
  return DesignColors::avatarColor(*colorIndex);
}

}  // namespace vorla::app
