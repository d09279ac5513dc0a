#pragma once
// The plain pointer a push notification carries to the record it is about, its reason code and
// the two presentation rules derived from them, the strict reader of a push's JSON object, and
// the router through which the application shell hands over every notification the user opens
// or that arrives while the application runs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/async/shared_stream.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/json/json.hpp"

namespace vorla::flowcoordinator {

enum class PushCode { NOTE, REPLY_READY, WAITING_ON_YOU, REPLY_FAILED, ACTION_PROPOSAL };
// 1 to 5, in declaration order.
std::int32_t wire(PushCode code);
// The entry with that wire number, or none.
std::optional<PushCode> pushCodeOfWire(std::int32_t wire);

enum class PushProminence { QUIET, INTERRUPTING };
// QUIET for a note, INTERRUPTING for every other reason.
PushProminence prominenceOfCode(PushCode code);

enum class PushPresentation { LIST_ONLY, ALERTING };
PushPresentation presentationOfAppInForeground(bool inForeground);

struct PushPointer {
  std::string spaceId;
  std::string objectId;
  std::int32_t recordKind = 0;
  std::int32_t codeWire = 0;

  // None for a wire number outside the table; the pointer stays valid.
  std::optional<PushCode> code() const { return pushCodeOfWire(codeWire); }

  bool operator==(const PushPointer&) const = default;
  std::size_t hashCode() const;
  std::string toText() const;
};

struct PushPayload {
  static constexpr std::int32_t kByteMin = 0;
  static constexpr std::int32_t kByteMax = 255;
  // The pointer of a push's JSON object, or none when any rule is broken. Never throws.
  static std::optional<PushPointer> parse(const platform::Json& payload);
};

// Thread-safe; no operation throws.
class PushOpenRouter {
 public:
  PushOpenRouter() = default;
  PushOpenRouter(const PushOpenRouter&) = delete;
  PushOpenRouter& operator=(const PushOpenRouter&) = delete;

  // The opened notification nobody has consumed yet.
  platform::StateStream<std::optional<PushPointer>> pendingOpen() const { return pending_.asStateStream(); }
  // No replay; one buffered arrival per observer, the oldest dropped when it is full.
  platform::Flow<PushPointer> arrivals() const { return arrivals_.asFlow(); }

  // The user opened a notification: the pointer, if any, becomes the pending one.
  bool openData(const platform::Json& payload);
  // A notification arrived while the application runs: offered to the observers, never waiting.
  bool receivedData(const platform::Json& payload);
  // Clears the pending pointer only while it still equals `pointer`.
  void consumePointer(const PushPointer& pointer);
  void clear();

 private:
  platform::MutableStateStream<std::optional<PushPointer>> pending_{std::nullopt};
  platform::MutableSharedStream<PushPointer> arrivals_{0, 1, platform::BufferOverflow::DropOldest};
};

}  // namespace vorla::flowcoordinator

template <>
struct std::hash<vorla::flowcoordinator::PushPointer> {
  std::size_t operator()(const vorla::flowcoordinator::PushPointer& pointer) const noexcept {
    return pointer.hashCode();
  }
};
