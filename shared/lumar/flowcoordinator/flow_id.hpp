#pragma once
// The one source of identities for flow visits, history revisions, child-flow invocations
// and transient notices.

#include <string>

namespace lumar {

// A fresh random version-4 UUID from the secure random source, canonical lower-case text
// (36 characters, 8-4-4-4-12).
std::string newFlowId();

}  // namespace lumar
