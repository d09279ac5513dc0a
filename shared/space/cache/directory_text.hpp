#pragma once
// The cached directory's stored JSON text, built entry by entry. An entry equal to one the
// last directory held keeps that entry's text, so a directory with one changed entry encodes
// one entry; the result is byte for byte what cacheRecordJson() writes for the whole
// directory. Holds a copy of the last directory's entries with their texts; one lock, held for
// the whole build, makes concurrent builds safe.

#include <mutex>
#include <string>
#include <vector>

#include "shared/space/space_conversation_directory.hpp"

namespace vorla::space {

class DirectoryText {
 public:
  std::string of(const SpaceConversationDirectory& directory);

 private:
  struct Encoded {
    SpaceConversationEntry entry;
    std::string text;
  };

  std::string build(const SpaceConversationDirectory& directory);

  std::mutex mutex_;
  // The last directory's entries in its order.
  std::vector<Encoded> held_;  // guarded by mutex_
};

}  // namespace vorla::space
