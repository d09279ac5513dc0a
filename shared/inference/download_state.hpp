#pragma once
// The state of the model library's one download. There is no state per variant: the library's
// downloading variant says which variant it refers to.

#include <boost/describe.hpp>

#include <cstdint>
#include <string>
#include <variant>

#include "platform/core/values.hpp"

namespace vorla::inference {

namespace download_state {
struct Idle {
  bool operator==(const Idle&) const = default;
  std::string toText() const { return "Idle"; }
};
struct Downloading {
  std::int64_t received = 0;
  std::int64_t total = 0;
  bool operator==(const Downloading&) const = default;
};
BOOST_DESCRIBE_STRUCT(Downloading, (), (received, total))
struct Paused {
  std::int64_t received = 0;
  std::int64_t total = 0;
  bool operator==(const Paused&) const = default;
};
BOOST_DESCRIBE_STRUCT(Paused, (), (received, total))
struct Completed {
  bool operator==(const Completed&) const = default;
  std::string toText() const { return "Completed"; }
};
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};
BOOST_DESCRIBE_STRUCT(Failed, (), (message))
struct InsufficientStorage {
  std::int64_t requiredBytes = 0;
  std::int64_t freeBytes = 0;
  bool operator==(const InsufficientStorage&) const = default;
};
BOOST_DESCRIBE_STRUCT(InsufficientStorage, (), (requiredBytes, freeBytes))
}  // namespace download_state

using DownloadState = std::variant<download_state::Idle, download_state::Downloading, download_state::Paused,
                                   download_state::Completed, download_state::Failed,
                                   download_state::InsufficientStorage>;

// "Downloading(received=120, total=150)", "Idle" and so on.
inline std::string toText(const DownloadState& state) { return platform::toText(state); }

}  // namespace vorla::inference
