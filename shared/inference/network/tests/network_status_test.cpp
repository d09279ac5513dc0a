/*
 * Checks that simulated offline masks reports without losing them: a repo started in simulation
 * takes an online and a WIFI report, goes on showing OFFLINE, and shows both reports once
 * simulation ends.
 */
#include "shared/inference/network/network_status.hpp"

#include <gtest/gtest.h>


namespace vorla::inference::network_status_test {
namespace {

TEST(NetworkStatusRepoTest, SimulationHidesAndRestoresTheReportedState) {
  NetworkStatusRepo plain(true, false);
  EXPECT_TRUE(plain.isOnline().value());
  // Before the first report the link is none, which differs from both OTHER and OFFLINE.
  EXPECT_EQ(plain.link().value(), std::nullopt);
  EXPECT_FALSE(plain.isSimulatingOffline().value());

  NetworkStatusRepo repo(true, true);
  EXPECT_FALSE(repo.isOnline().value());
  EXPECT_EQ(repo.link().value(), NetworkLink::OFFLINE);
  EXPECT_TRUE(repo.isSimulatingOffline().value());
  repo.update(true);
  repo.updateLink(NetworkLink::WIFI);
  EXPECT_FALSE(repo.isOnline().value());
  EXPECT_EQ(repo.link().value(), NetworkLink::OFFLINE);
  repo.simulateOffline(false);
  EXPECT_TRUE(repo.isOnline().value());
  EXPECT_EQ(repo.link().value(), NetworkLink::WIFI);

  repo.update(false);  // the link waits for its own report
  EXPECT_EQ(repo.link().value(), NetworkLink::WIFI);
}

}  // namespace
}  // namespace vorla::inference::network_status_test
