/*
 * Drives SpaceKeyReads::status over a scripted procedure client, checking both what is sent and
 * what is accepted back. The client records each call before returning its preset reply, so a test
 * sets reply first, calls status, then inspects asked.
 */
#include "shared/family/device/space_key_reads.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/json/json_error.hpp"

namespace vorla::family::space_key_reads_test {
namespace {

using platform::OrderedJson;

constexpr const char* kAccount = "a0000000-0000-4000-8000-000000000001";
constexpr const char* kSpace = "b0000000-0000-4000-8000-000000000001";

// Answers every procedure with a fixed reply and keeps what it was asked.
struct ScriptedRpc final : services::IAccountRpc {
  OrderedJson reply;
  std::vector<std::tuple<std::string, std::string, OrderedJson>> asked;
  OrderedJson call(const std::string& accountId, const std::string& function, const OrderedJson& parameters) override {
    asked.emplace_back(accountId, function, parameters);
    return reply;
  }
};

TEST(SpaceKeyReadsTest, StatusAsksSpaceStatusForTheSpaceAndNeedsAnObject) {
  auto rpc = std::make_shared<ScriptedRpc>();
  const SpaceKeyReads reads = SpaceKeyReads::over(rpc);
  rpc->reply = OrderedJson{{"space_id", kSpace}, {"epoch", 2}};
  EXPECT_EQ(reads.status(kAccount, kSpace), rpc->reply);
  ASSERT_EQ(rpc->asked.size(), 1u);
  // The tuple pins account, procedure name and the whole parameter object, so an extra parameter
  // would fail the comparison too.
  EXPECT_EQ(rpc->asked[0], std::make_tuple(std::string(kAccount), std::string("space_status"),
                                           OrderedJson{{"p_space_id", kSpace}}));

  // A default OrderedJson is null, so the three replies cover null, an array and a string. Each
  // must end in WrongType; a normal return reaches ADD_FAILURE.
  for (const OrderedJson& reply : {OrderedJson(), OrderedJson::array(), OrderedJson("status")}) {
    rpc->reply = reply;
    try {
      reads.status(kAccount, kSpace);
      ADD_FAILURE() << reply.dump() << " was taken for a status";
    } catch (const platform::JsonError& e) {
      EXPECT_EQ(e.kind(), platform::JsonErrorKind::WrongType) << reply.dump();
    }
  }
}

}  // namespace
}  // namespace vorla::family::space_key_reads_test
