#pragma once
// The shared core's one view of connectivity: whether the device is online, over what kind
// of link, and whether being offline is simulated. The path monitor reports; everyone else
// reads the state streams.

#include <boost/describe.hpp>

#include <optional>
#include <string_view>

#include "platform/async/state_stream.hpp"

namespace vorla::inference {

enum class NetworkLink { WIFI, CELLULAR, WIRED, OTHER, OFFLINE };
BOOST_DESCRIBE_ENUM(NetworkLink, WIFI, CELLULAR, WIRED, OTHER, OFFLINE)
std::string_view nameOf(NetworkLink link);

class INetworkStatusRepo {
 public:
  virtual ~INetworkStatusRepo() = default;
  virtual platform::StateStream<bool> isOnline() const = 0;
  virtual platform::StateStream<bool> isSimulatingOffline() const = 0;
  virtual platform::StateStream<std::optional<NetworkLink>> link() const = 0;
  virtual void update(bool isOnline) = 0;
  virtual void updateLink(NetworkLink link) = 0;
  virtual void simulateOffline(bool enabled) = 0;
};

// Published: online = reported online and not simulating; link = OFFLINE while simulating,
// else the reported link (none until the first report). Never blocks, never fails.
class NetworkStatusRepo final : public INetworkStatusRepo {
 public:
  NetworkStatusRepo(bool initialOnline, bool simulatingOffline);

  platform::StateStream<bool> isOnline() const override { return online_.asStateStream(); }
  platform::StateStream<bool> isSimulatingOffline() const override { return simulating_.asStateStream(); }
  platform::StateStream<std::optional<NetworkLink>> link() const override { return link_.asStateStream(); }
  void update(bool isOnline) override;
  void updateLink(NetworkLink link) override;
  void simulateOffline(bool enabled) override;

 private:
  void rederive();

  platform::MutableStateStream<bool> reportedOnline_;
  platform::MutableStateStream<std::optional<NetworkLink>> reportedLink_{std::nullopt};
  platform::MutableStateStream<bool> simulating_;
  platform::MutableStateStream<bool> online_;
  platform::MutableStateStream<std::optional<NetworkLink>> link_;
};

}  // namespace vorla::inference
