#pragma once
// This device's key material as the device identity store lends it for one block of code,
// the device a backend read says it was served for, and the lending interface through which
// repositories borrow the identity.
//
// The lending operations take the caller's block type-erased (a std::function); the typed
// wrappers beside them keep the caller's result type and, for a served read, the type of the
// data the read hands to the block.

#include <boost/describe.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/bytes/bytes.hpp"
#include "platform/core/errors.hpp"

namespace vorla::family {

// This device's identity for one account. Not a value: the seed belongs to the lender and is
// zeroed when the lending block ends, so a borrower keeps neither the seed nor the object.
struct FamilyDeviceIdentity {
  using IsSecret = void;

  std::string accountId;
  std::string personalSpaceId;
  std::string keyId;
  platform::Bytes seed;

  std::string toText() const { return "FamilyDeviceIdentity(REDACTED)"; }
};

// Zeroes the identity's seed when the lending block is left, by return or by exception.
class SeedWipe {
 public:
  explicit SeedWipe(FamilyDeviceIdentity& identity) noexcept : identity_(identity) {}
  ~SeedWipe();
  SeedWipe(const SeedWipe&) = delete;
  SeedWipe& operator=(const SeedWipe&) = delete;

 private:
  FamilyDeviceIdentity& identity_;
};

// Runs block with the identity and zeroes its seed on every way out.
template <class Fn>
auto lendIdentity(FamilyDeviceIdentity& identity, Fn&& block) -> std::invoke_result_t<Fn, const FamilyDeviceIdentity&> {
  SeedWipe wipe(identity);
  return std::forward<Fn>(block)(std::as_const(identity));
}

// The device a backend read was served for. An absent personal space matches any.
struct ServingDevice {
  std::string accountId;
  std::string deviceKeyId;
  std::optional<std::string> personalSpaceId;

  bool operator==(const ServingDevice&) const = default;

  bool serves(const std::string& accountId, const std::string& deviceKeyId,
              const std::string& personalSpaceId) const;
  // IllegalStateError "History was served for another device" unless it serves the device.
  void requireServes(const FamilyDeviceIdentity& device) const;
  // 31 × (31 × hash(account id) + hash(device key id)) + hash(personal space), 0 when absent.
  std::size_t hashCode() const noexcept;
};
BOOST_DESCRIBE_STRUCT(ServingDevice, (), (accountId, deviceKeyId, personalSpaceId))

class IFamilyDeviceAccess {
 public:
  using Block = std::function<void(const FamilyDeviceIdentity&)>;
  // A served read: names the device the backend served and keeps the data for the block.
  using Read = std::function<ServingDevice()>;

  virtual ~IFamilyDeviceAccess() = default;

  // The erased lending operations, in slot order. Each blocks, lends the identity to block
  // and zeroes the seed when the block ends.
  virtual void withDeviceErased(const std::string& accountId, const Block& block) = 0;
  virtual void withDeviceLeavingErased(const std::string& accountId, const Block& block) = 0;
  virtual void withFreshDeviceErased(const std::string& accountId, const Block& block) = 0;
  virtual void withServedReadErased(const std::string& accountId, const Read& read, const Block& block) = 0;

  template <class Fn>
  auto withDevice(const std::string& accountId, Fn&& block) {
    return lend(std::forward<Fn>(block), [&](const Block& erased) { withDeviceErased(accountId, erased); });
  }
  template <class Fn>
  auto withDeviceLeaving(const std::string& accountId, Fn&& block) {
    return lend(std::forward<Fn>(block), [&](const Block& erased) { withDeviceLeavingErased(accountId, erased); });
  }
  template <class Fn>
  auto withFreshDevice(const std::string& accountId, Fn&& block) {
    return lend(std::forward<Fn>(block), [&](const Block& erased) { withFreshDeviceErased(accountId, erased); });
  }

  // read() → std::pair<ServingDevice, Data>; block(identity, data) → the result.
  template <class ReadFn, class Fn>
  auto withServedRead(const std::string& accountId, ReadFn&& read, Fn&& block) {
    using Pair = std::invoke_result_t<ReadFn>;
    using Data = typename Pair::second_type;
    std::optional<Data> data;
    Read erasedRead = [&]() -> ServingDevice {
      Pair pair = read();
      data.emplace(std::move(pair.second));
      return std::move(pair.first);
    };
    return lend(
        [&](const FamilyDeviceIdentity& identity) { return block(identity, std::move(*data)); },
        [&](const Block& erased) { withServedReadErased(accountId, erasedRead, erased); });
  }

 private:
  template <class Fn, class Call>
  static auto lend(Fn&& block, Call&& call) -> std::invoke_result_t<Fn, const FamilyDeviceIdentity&> {
    using R = std::invoke_result_t<Fn, const FamilyDeviceIdentity&>;
    if constexpr (std::is_void_v<R>) {
      call(Block([&](const FamilyDeviceIdentity& identity) { block(identity); }));
    } else {
      std::optional<R> result;
      call(Block([&](const FamilyDeviceIdentity& identity) { result.emplace(block(identity)); }));
      // An implementation that returns without running the block breaks the contract.
      if (!result) throw platform::IllegalStateError();
      return std::move(*result);
    }
  }
};

}  // namespace vorla::family

template <>
struct std::hash<vorla::family::ServingDevice> {
  std::size_t operator()(const vorla::family::ServingDevice& device) const noexcept { return device.hashCode(); }
};
