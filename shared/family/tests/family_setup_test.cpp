/*
 * Checks the family setup calls in both directions: which RPC name and parameter JSON go out, and
 * how strictly the replies are read back. Most tests set a reply or a throwing handler on a
 * ScriptedRpc, drive a backend, status reader or membership clear over it, then inspect the calls
 * it recorded. Those calls pile up in one shared object, so an index such as calls[1] depends on
 * the calls made earlier in the same test. The remaining tests build state values by hand and need
 * no transport.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/core/values.hpp"
#include "platform/json/json_error.hpp"
#include "shared/family/family_access.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/family/family_state.hpp"
#include "shared/family/membership_clears.hpp"
#include "shared/family/tests/scripted_rpc.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::family::family_setup_test {
namespace {

using platform::OrderedJson;
using testing::ScriptedRpc;

// Each id starts with a different letter, so a swapped id shows up in a comparison, and an
// upper-case copy really differs from the original.
constexpr const char* kAccount = "a0000000-0000-4000-8000-000000000001";
constexpr const char* kFamily = "f0000000-0000-4000-8000-000000000001";
constexpr const char* kRequest = "c0000000-0000-4000-8000-000000000001";

template <class Fn>
std::string failureOf(Fn&& fn) {
  // Handlers are tried from the top, so the JsonError one stays first; behind the general handler
  // its kind would be lost to the plain message.
  try {
    fn();
  } catch (const platform::JsonError& e) {
    return "json:" + std::string(platform::jsonErrorKindName(e.kind()));
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<none>";
}

TEST(FamilySetupOperationTest, CatalogueNamesAndOrder) {
  const auto& all = allFamilySetupOperations();
  // Fatal on a mismatch, because front() and back() below need a list that isn't empty. Ordinals
  // count from zero, so 32 entries put the last one at 31.
  ASSERT_EQ(all.size(), 32u);
  EXPECT_EQ(all.front(), FamilySetupOperation::ACCOUNT_STATUS);
  EXPECT_EQ(all.back(), FamilySetupOperation::LIST_MEMBER_CLEAR);
  EXPECT_EQ(ordinal(FamilySetupOperation::LIST_MEMBER_CLEAR), 31);
  EXPECT_EQ(rpc(FamilySetupOperation::ENVELOPE), "envelope_get");
  EXPECT_EQ(rpc(FamilySetupOperation::FAMILY_ACCESS_STATUS), "family_access_status");
  EXPECT_EQ(rpc(FamilySetupOperation::LIST_FAMILY_ACCESS_APPROVE), "list_family_access_approve");
  for (FamilySetupOperation operation : all) {
    const std::string& name = rpc(operation);
    // Stops the test before front() is called on an empty name.
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(name.front() >= 'a' && name.front() <= 'z') << name;
    EXPECT_LE(name.size(), 64u);
  }
}

TEST(FamilySetupBackendTest, SendsTheEmptyObjectAndPassesRepliesAndRefusals) {
  auto scripted = std::make_shared<ScriptedRpc>();
  SupabaseFamilySetupBackend backend(scripted);
  scripted->reply = OrderedJson();  // an empty body
  EXPECT_TRUE(backend.call(kAccount, FamilySetupOperation::FAMILY_STATUS).is_null());
  ASSERT_EQ(scripted->calls.size(), 1u);
  EXPECT_EQ(scripted->calls[0].function, "family_status");
  // A call made without parameters still sends an object, not null.
  EXPECT_EQ(scripted->calls[0].parameters.dump(), "{}");

  backend.call(kAccount, FamilySetupOperation::ENVELOPE, OrderedJson{{"p_space_id", kFamily}, {"p_epoch", 2}});
  EXPECT_EQ(scripted->calls[1].function, "envelope_get");
  // The dumped text is compared, so key order counts too: OrderedJson keeps insertion order, and
  // p_space_id has to come before p_epoch.
  EXPECT_EQ(scripted->calls[1].parameters.dump(), R"({"p_space_id":")" + std::string(kFamily) + R"(","p_epoch":2})");

  scripted->handler = [](const ScriptedRpc::Call&) -> OrderedJson {
    throw model::AccountRpcException(409, std::string("authority_changed"));
  };
  // Caught by hand because both the status code and the reason must arrive unchanged through the
  // backend. Without the ADD_FAILURE, a call that returned normally would skip the catch block and
  // the test would pass.
  try {
    backend.call(kAccount, FamilySetupOperation::FAMILY_END);
    ADD_FAILURE() << "a refusal passed";
  } catch (const model::AccountRpcException& e) {
    EXPECT_EQ(e.statusCode(), 409);
    EXPECT_EQ(e.reason(), "authority_changed");
  }
}

TEST(FamilyReplyReadersTest, StringsBooleansIdsAndRequests) {
  // One key for each kind of value, so every reader can be offered a wrong type: "q" is the text
  // "true" and "n" a number, and neither may pass as a boolean.
  const OrderedJson reply = OrderedJson::parse(
      R"({"s":"x","n":42,"b":true,"q":"true","nul":null,"upper":"C0000000-0000-4000-8000-000000000001","id":")" +
      std::string(kRequest) + R"("})");
  EXPECT_EQ(requireReplyString(reply, "s"), "x");
  EXPECT_EQ(failureOf([&] { requireReplyString(reply, "n"); }), "Unexpected family access response");
  EXPECT_EQ(failureOf([&] { requireReplyString(reply, "nul"); }), "Unexpected family access response");
  EXPECT_EQ(failureOf([&] { requireReplyString(reply, "missing"); }), "Unexpected family access response");
  // Null and missing count as the same absence: the optional reader gives nullopt for both, where
  // the required one above fails for both.
  EXPECT_EQ(optionalReplyString(reply, "nul"), std::nullopt);
  EXPECT_EQ(optionalReplyString(reply, "missing"), std::nullopt);
  EXPECT_TRUE(requireReplyBoolean(reply, "b"));
  EXPECT_EQ(failureOf([&] { requireReplyBoolean(reply, "q"); }), "Unexpected family access response");
  EXPECT_EQ(failureOf([&] { requireReplyBoolean(reply, "n"); }), "Unexpected family access response");
  EXPECT_EQ(requireReplyId(reply, "id"), kRequest);
  // Only the leading C differs in case from a well-formed id, and that is enough for refusal. Id
  // failures carry their own message, which lets the table in the next test tell which check
  // failed.
  EXPECT_EQ(failureOf([&] { requireReplyId(reply, "upper"); }), "Unexpected PIN response");
  EXPECT_EQ(failureOf([&] { requireReplyId(reply, "s"); }), "Unexpected PIN response");
  // An array has no keys to look up, so the JSON layer's type error comes out instead of the
  // reader's message.
  EXPECT_EQ(failureOf([&] { requireReplyString(OrderedJson::array(), "s"); }), "json:WrongType");

  OrderedJson request{{"id", kRequest}, {"state", "stale"}, {"created_at", "c"}, {"expires_at", "e"}};
  EXPECT_EQ(readFamilyAccessRequest(request),
            (FamilyAccessRequest{kRequest, FamilyAccessRequestState::STALE, "c", "e", std::nullopt}));
  request["decided_at"] = "d";
  EXPECT_EQ(readFamilyAccessRequest(request).decidedAt, "d");
  // State names are matched by exact case: "stale" was read above, but "Pending" is refused.
  request["state"] = "Pending";
  EXPECT_EQ(failureOf([&] { readFamilyAccessRequest(request); }), "Unexpected family access response");
  EXPECT_EQ(wireName(FamilyAccessRequestState::CANCELLED), "cancelled");
}

// The access-status reply table: reply text, expected status text or failure.
TEST(FamilyStatusReadsTest, AccessReadsTheReplyStrictlyInOrder) {
  auto scripted = std::make_shared<ScriptedRpc>();
  const FamilyStatusReads reads = FamilyStatusReads::over(std::make_shared<SupabaseFamilySetupBackend>(scripted));
  const std::string family = kFamily;
  const std::string upper = "F0000000-0000-4000-8000-000000000001";
  // Here expected holds either the text of the parsed status or the failure string from failureOf.
  struct Case {
    std::string reply;
    std::string expected;
  };
  // Replies with two faults fix the order of the checks. An upper-case family_id with held "true"
  // gives the id message, so family_id is read before held. With no family_id, held "true" fails
  // on its type, while a real true fails with the id message, since holding access requires a
  // family.
  const std::vector<Case> cases = {
      {R"({"held":false})", "FamilyAccessStatus(familyId=null, held=false, request=null)"},
      {R"({"family_id":null,"held":false,"request":null})", "FamilyAccessStatus(familyId=null, held=false, request=null)"},
      {R"({"family_id":")" + family + R"(","held":true})",
       "FamilyAccessStatus(familyId=" + family + ", held=true, request=null)"},
      {R"({"held":true})", "Unexpected PIN response"},
      {R"({"family_id":null,"held":true})", "Unexpected PIN response"},
      {R"({"family_id":")" + upper + R"(","held":false})", "Unexpected PIN response"},
      {R"({"family_id":"f00000000000400080000000000000001","held":false})", "Unexpected PIN response"},
      {R"({"family_id":5,"held":false})", "Unexpected family access response"},
      {R"({"family_id":5,"held":"true"})", "Unexpected family access response"},
      {R"({"family_id":")" + upper + R"(","held":"true"})", "Unexpected PIN response"},
      {R"({"held":"true"})", "Unexpected family access response"},
      {R"({"held":null})", "Unexpected family access response"},
      {R"({"held":1})", "Unexpected family access response"},
      {R"({})", "Unexpected family access response"},
      {R"({"held":false,"request":[]})", "json:WrongType"},
      {R"([])", "json:WrongType"},
      {R"({"family_id":")" + family + R"(","held":true,"request":{"id":")" + std::string(kRequest) +
           R"(","state":"pending","created_at":"c","expires_at":"e"}})",
       "FamilyAccessStatus(familyId=" + family + ", held=true, request=FamilyAccessRequest(id=" + kRequest +
           ", state=PENDING, createdAt=c, expiresAt=e, decidedAt=null))"},
  };
  for (const Case& c : cases) {
    scripted->reply = OrderedJson::parse(c.reply);
    std::string got;
    const std::string failure = failureOf([&] { got = platform::toText(reads.access(kAccount)); });
    // If access() threw, got is still empty, so it is compared only when no failure was reported.
    EXPECT_EQ(failure == "<none>" ? got : failure, c.expected) << c.reply;
  }
  for (const auto& call : scripted->calls) {
    EXPECT_EQ(call.function, "family_access_status");
    EXPECT_EQ(call.parameters.dump(), "{}");
  }
}

// Both over() overloads, raw RPC and backend, must hand back the reply JSON as it came, null
// included.
TEST(FamilyStatusReadsTest, StatusComesUnparsedOverEitherTransport) {
  auto scripted = std::make_shared<ScriptedRpc>();
  scripted->reply = OrderedJson();
  EXPECT_TRUE(FamilyStatusReads::over(scripted).status(kAccount).is_null());
  EXPECT_EQ(scripted->calls.back().function, "family_status");
  EXPECT_EQ(scripted->calls.back().parameters.dump(), "{}");
  scripted->reply = OrderedJson{{"family_id", kFamily}, {"members", OrderedJson::array()}};
  EXPECT_EQ(FamilyStatusReads::over(std::make_shared<SupabaseFamilySetupBackend>(scripted)).status(kAccount),
            scripted->reply);
}

TEST(FamilyStateTest, ShownFamilyAndAccess) {
  FamilyState state;
  state.accountId = kAccount;
  state.members.familyId = kFamily;
  EXPECT_EQ(state.shownFamily(), kFamily);
  // Before the status is read, the family of the member list is shown. Afterwards only familyId
  // counts, even when unset, so the result drops from kFamily to nullopt here.
  state.statusRead = true;
  EXPECT_EQ(state.shownFamily(), std::nullopt);
  state.familyId = "other";
  state.held = true;
  EXPECT_EQ(state.shownFamily(), "other");
  EXPECT_EQ(state.access(), (FamilyAccessStatus{std::string("other"), true, std::nullopt}));
  const FamilyMembers alone{std::nullopt, {FamilyMember{kAccount, true, false}}, false, true};
  EXPECT_TRUE(alone.alone());
  EXPECT_FALSE(FamilyMembers::NONE.alone());

  state.membersFailure = std::make_exception_ptr(platform::IllegalStateError("boom"));
  const std::string text = platform::toText(state);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(text.rfind("FamilyState(accountId=", 0), 0u) << text;
  // The closing bracket in the searched text pins membersFailure as the last field printed.
  EXPECT_NE(text.find("membersFailure=IllegalStateError: boom)"), std::string::npos) << text;
}

TEST(FamilyMembershipTest, EmitsReadStatesOnlyAndDropsRepeats) {
  auto state = [](std::optional<std::string> account, bool read, std::optional<std::string> family, bool held) {
    FamilyState s;
    s.accountId = std::move(account);
    s.statusRead = read;
    s.familyId = std::move(family);
    s.held = held;
    return s;
  };
  const std::string b = "b0000000-0000-4000-8000-000000000002";
  // This state and withMembers differ from the plain read state only in names and members, which a
  // membership doesn't carry, so both must be dropped as repeats.
  FamilyState named = state(kAccount, true, kFamily, false);
  named.names.put("x", "Ada");
  FamilyState withMembers = named;
  withMembers.members.familyId = kFamily;
  const std::vector<FamilyState> states = {
      state(std::nullopt, true, std::nullopt, false),  // initial state, no account
      state(kAccount, false, kFamily, false),          // not read yet
      state(kAccount, true, kFamily, false),
      named,
      withMembers,
      state(kAccount, true, kFamily, true),
      state(b, true, std::nullopt, false),
  };
  std::vector<FamilyMembership> got;
  // The flow is finite, so got is complete once collect returns. Seven states leave three values:
  // the first two are skipped, the next three collapse into one, then held turning true and the
  // change of account each add one.
  platform::collect(membership(platform::flowOf(states)), [&](const FamilyMembership& m) { got.push_back(m); });
  EXPECT_EQ(got, (std::vector<FamilyMembership>{{kAccount, std::string(kFamily), false},
                                                {kAccount, std::string(kFamily), true},
                                                {b, std::nullopt, false}}));
}

TEST(MembershipClearsTest, ParametersInOrderOverEitherTransport) {
  auto scripted = std::make_shared<ScriptedRpc>();
  scripted->reply = OrderedJson();
  const std::string member = "b0000000-0000-4000-8000-000000000002";
  // The clear goes over the raw RPC and the leave over a backend, yet both land in the same
  // recorder, as calls[0] and calls[1].
  MembershipClears::over(scripted).clear(kAccount, kFamily, member, 7);
  MembershipClears::over(std::make_shared<SupabaseFamilySetupBackend>(scripted)).leave(kAccount, kFamily, 8);
  ASSERT_EQ(scripted->calls.size(), 2u);
  EXPECT_EQ(scripted->calls[0].function, "list_member_clear");
  EXPECT_EQ(scripted->calls[0].parameters.dump(),
            R"({"p_family_id":")" + std::string(kFamily) + R"(","p_account_id":")" + member + R"(","p_expected_revision":7})");
  EXPECT_EQ(scripted->calls[1].function, "family_leave");
  // Unlike the clear, a leave sends no p_account_id, although it is given the account as an
  // argument.
  EXPECT_EQ(scripted->calls[1].parameters.dump(),
            R"({"p_family_id":")" + std::string(kFamily) + R"(","p_expected_revision":8})");

  const MemberRemovalRefusedException refused(MemberRemovalRefusal::OTHERS_REMAIN);
  EXPECT_STREQ(refused.what(), "Member removal refused (OTHERS_REMAIN)");
  EXPECT_EQ(refused.refusal(), MemberRemovalRefusal::OTHERS_REMAIN);
}

}  // namespace
}  // namespace vorla::family::family_setup_test
