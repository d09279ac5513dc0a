#pragma once
// A tool mention inside a draft or message text: the span [start, end) in UTF-16 units that
// the picked capability covers.

#include <boost/describe.hpp>

#include <cstdint>
#include <type_traits>

#include "shared/model/agent_tool/tool_capability.hpp"
#include "shared/model/codec/record_codec.hpp"

namespace vorla::model {

struct DraftToolMention {
  ToolCapability capability;
  std::int32_t start = 0;
  std::int32_t end = 0;

  bool operator==(const DraftToolMention&) const = default;
};
BOOST_DESCRIBE_STRUCT(DraftToolMention, (), (capability, start, end))

inline auto jsonSchema(std::type_identity<DraftToolMention>) {
  using namespace codec;
  return recordSchema<DraftToolMention>("agent.tool.DraftToolMention",
                                        requiredField("capability", &DraftToolMention::capability),
                                        requiredField("start", &DraftToolMention::start),
                                        requiredField("end", &DraftToolMention::end));
}

}  // namespace vorla::model
