#pragma once
// One run of the list and family reply readers over outside bytes: every reader of a backend
// reply gets the parsed value, and each may only refuse it with the failures its contract
// names. Shared by the libFuzzer target and the unit tests, which replay the seed corpus.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"
#include "platform/json/strict_parse.hpp"
#include "shared/encryption/protocol/list_kinds.hpp"
#include "shared/family/family_access.hpp"
#include "shared/family/family_state.hpp"
#include "shared/family/lists/recipient_list_backend.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family::fuzzing {

// Runs `fn`; the named refusals are fine, anything else escapes to the fuzzer.
template <class Fn>
void refusable(Fn&& fn) {
  try {
    fn();
  } catch (const platform::JsonError&) {
  } catch (const platform::IllegalArgumentError&) {  // number formats and identifiers too
  } catch (const platform::IllegalStateError&) {     // the list and family reply messages
  }
}

inline void runRepliesOnce(const std::uint8_t* data, std::size_t size) {
  platform::OrderedJson reply;
  try {
    reply = platform::parseStrict(std::string_view(reinterpret_cast<const char*>(data), size),
                                  platform::StrictParseOptions{64});
  } catch (const platform::JsonError&) {
    return;
  }
  const encryption::ListBytes listId(model::uuidToBytes("10000000-0000-4000-8000-000000000001"));
  refusable([&] { list_replies::parseHead(reply); });
  refusable([&] { list_replies::parseServerListHeads(reply); });
  refusable([&] { list_replies::parseAllHeads(reply); });
  refusable([&] { list_replies::parsePage(reply, encryption::ListKind::FAMILY, listId, 1, 0); });
  refusable([&] { list_replies::parseFamilyHolds(reply, listId); });
  refusable([&] { list_replies::parseFamilyCreatedAt(reply, listId); });
  refusable([&] { readFamilyAccessRequest(reply); });
  refusable([&] {
    FamilyStatusReads reads([&](const std::string&, FamilySetupOperation) { return reply; });
    reads.access("a0000000-0000-4000-8000-000000000001");
  });
}

}  // namespace vorla::family::fuzzing
