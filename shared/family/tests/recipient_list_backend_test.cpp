/*
 * Feeds scripted JSON replies to the recipient list backend and checks what it accepts, how it
 * refuses and which function and parameters it sent. A test sets rpc->reply, calls the backend,
 * and lets outcome turn the result or exception into a short word that a table can compare.
 * Replies are held to strict rules on order, range and identity, and the kind of error matters as
 * well as the refusal. The last test covers the list view values by themselves, without a backend.
 */
#include "shared/family/lists/recipient_list_backend.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "platform/json/json_error.hpp"
#include "shared/family/lists/list_views.hpp"
#include "shared/family/tests/scripted_rpc.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family::recipient_list_backend_test {
namespace {

using encryption::ListBytes;
using platform::OrderedJson;
using testing::ScriptedRpc;

constexpr const char* kAccount = "a0000000-0000-4000-8000-000000000001";
// Sixty-four hex digits make 32 bytes of 0xaa, which the receipt test compares against.
const std::string kHash(64, 'a');

ListBytes idOf(const std::string& text) { return ListBytes(model::uuidToBytes(text)); }
const std::string kList = "10000000-0000-4000-8000-000000000001";
// The two account ids differ in the last digit alone, so kA1 sorts before kA2. The order cases for
// allHeads and withheld depend on that.
const std::string kA1 = "20000000-0000-4000-8000-000000000001";
const std::string kA2 = "20000000-0000-4000-8000-000000000002";
const std::string kF1 = "30000000-0000-4000-8000-000000000001";
const std::string kF2 = "30000000-0000-4000-8000-000000000002";

// "ok", "protocol", "json:<kind>", "number" or another message.
template <class Fn>
std::string outcome(Fn&& fn) {
  // The specific handlers come before std::exception, which would otherwise take any of them that
  // derives from it and return its message. An unexpected error therefore shows its own text in
  // the failed comparison.
  try {
    fn();
  } catch (const ListProtocolException& e) {
    // Every protocol refusal must carry this one fixed message, whatever check caused it.
    EXPECT_STREQ(e.what(), "Malformed recipient list reply");
    return "protocol";
  } catch (const platform::JsonError& e) {
    return "json:" + std::string(platform::jsonErrorKindName(e.kind()));
  } catch (const platform::NumberFormatError&) {
    return "number";
  } catch (const std::exception& e) {
    return e.what();
  }
  return "ok";
}

class RecipientListBackendTest : public ::testing::Test {
 protected:
  RecipientListBackendTest() : rpc(std::make_shared<ScriptedRpc>()), backend(rpc) {}

  // Builds the reply as text and parses it, so a case can place any JSON value where an
  // incarnation or hash belongs. An empty hash or listId selects the default.
  OrderedJson headsReply(const std::string& incarnations, const std::string& hash = "", int kind = 1,
                         const std::string& listId = "") {
    // A given hash is pasted as raw JSON, so the caller supplies the quotes. That is what lets a
    // case pass null.
    const std::string h = hash.empty() ? "\"" + kHash + "\"" : hash;
    std::string items;
    std::string rest = incarnations;
    // "3,5" -> head objects with that incarnation
    std::size_t start = 0;
    // For "3,5" the first round takes "3" and moves start to 2, and the second finds no comma,
    // takes "5" and stops. An empty string skips the loop and leaves the array empty.
    while (!rest.empty() && start <= rest.size()) {
      const std::size_t comma = rest.find(',', start);
      const std::string one = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!items.empty()) items += ",";
      items += R"({"incarnation":)" + one + R"(,"seq":1,"hash":)" + h + "}";
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return OrderedJson::parse(R"({"list_kind":)" + std::to_string(kind) + R"(,"list_id":")" +
                              (listId.empty() ? kList : listId) + R"(","incarnations":[)" + items + "]}");
  }

  // Declared before backend, which is constructed from it. Both share the one object, so setting
  // reply here changes what the backend sees next.
  std::shared_ptr<ScriptedRpc> rpc;
  SupabaseRecipientListBackend backend;
};

TEST_F(RecipientListBackendTest, HeadsReadIncarnationsAndHashesStrictly) {
  struct Case {
    std::string incarnations;
    std::string hash;
    std::string expected;
  };
  // Incarnations must rise strictly and lie between 1 and 4294967295, so 4294967296 is refused as
  // one too many. A quoted "5" is read as a number, while 5.0, null and a value beyond 64-bit
  // signed range are number errors. A hash must be exactly 64 lowercase hex digits: 62 and 66 are
  // one byte short and long, and 63 is half a byte off.
  const std::vector<Case> cases = {
      {"3,5", "", "ok"},
      {"5,3", "", "protocol"},
      {"3,3", "", "protocol"},
      {"0", "", "protocol"},
      {"4294967296", "", "protocol"},
      {"1,4294967295", "", "ok"},
      {"\"5\"", "", "ok"},
      {"5.0", "", "number"},
      {"null", "", "number"},
      {"18446744073709551615", "", "number"},
      {"{}", "", "json:WrongType"},
      {"1", "\"" + std::string(64, 'A') + "\"", "protocol"},
      {"1", "\"" + std::string(62, 'a') + "\"", "protocol"},
      {"1", "\"" + std::string(66, 'a') + "\"", "protocol"},
      {"1", "\"" + std::string(63, 'a') + "\"", "protocol"},
      {"1", "null", "protocol"},
  };
  for (const Case& c : cases) {
    rpc->reply = headsReply(c.incarnations, c.hash);
    EXPECT_EQ(outcome([&] { backend.heads(kAccount, encryption::ListKind::ACCOUNT, idOf(kList)); }), c.expected)
        << c.incarnations << " " << c.hash;
  }
  rpc->reply = headsReply("1,4294967295");
  const ServerListHeads heads = backend.heads(kAccount, encryption::ListKind::ACCOUNT, idOf(kList));
  // The largest 32-bit value must come through unsigned and unchanged.
  EXPECT_EQ(heads.maximum()->incarnation, 4294967295u);
  EXPECT_EQ(heads.at(1)->seq, 1u);
  // Asking for an incarnation the server did not list gives an empty result, not an error.
  EXPECT_EQ(heads.at(2), std::nullopt);
  EXPECT_EQ(rpc->calls.back().function, "list_heads");
  EXPECT_EQ(rpc->calls.back().parameters.dump(), R"({"p_list_kind":1,"p_list_id":")" + kList + R"("})");

  // A capitalised undashed id is the same list; another kind or list is not an answer.
  std::string undashed = "10000000000040008000000000000001";
  // The ids are compared as 16 bytes, so dashes and letter case in the reply make no difference.
  rpc->reply = headsReply("", "", 1, undashed);
  EXPECT_EQ(backend.heads(kAccount, encryption::ListKind::ACCOUNT, idOf(kList)).listId, idOf(kList));
  rpc->reply = headsReply("", "", 1, "1000000000004000800000000000000A");
  EXPECT_EQ(backend.heads(kAccount, encryption::ListKind::ACCOUNT, idOf("10000000-0000-4000-8000-00000000000a")).listId,
            idOf("10000000-0000-4000-8000-00000000000a"));
  rpc->reply = headsReply("", "", 2);
  EXPECT_EQ(outcome([&] { backend.heads(kAccount, encryption::ListKind::ACCOUNT, idOf(kList)); }), "protocol");
  // Text that is no id at all fails in the id parser, and that message passes through without
  // being turned into a protocol error.
  rpc->reply = headsReply("", "", 1, "not-an-id");
  EXPECT_EQ(outcome([&] { backend.heads(kAccount, encryption::ListKind::ACCOUNT, idOf(kList)); }),
            "value is not a 128-bit hexadecimal identifier");
  // A list without incarnations is a valid answer, so maximum has to cope with an empty list.
  rpc->reply = headsReply("", "", 1);
  EXPECT_EQ(backend.heads(kAccount, encryption::ListKind::ACCOUNT, idOf(kList)).maximum(), std::nullopt);
}

TEST_F(RecipientListBackendTest, PageChecksSeqsAndFailsEarlyForANegativeStart) {
  // The empty call list afterwards shows that the negative start was refused before anything was
  // sent.
  EXPECT_EQ(outcome([&] { backend.page(kAccount, encryption::ListKind::FAMILY, idOf(kList), 1, -1); }), "protocol");
  EXPECT_TRUE(rpc->calls.empty());

  // Here body and signature arrive as plain hex, unlike the prefixed form that append sends. The
  // head seq of 9 lies beyond the versions on the page.
  auto reply = [&](const std::vector<int>& seqs) {
    OrderedJson versions = OrderedJson::array();
    for (int seq : seqs) versions.push_back(OrderedJson{{"seq", seq}, {"body", "01ab"}, {"signature", "cd"}});
    return OrderedJson{{"list_kind", 2}, {"list_id", kList}, {"incarnation", 1}, {"versions", versions}, {"head_seq", 9}};
  };
  struct Case {
    std::vector<int> seqs;
    std::string expected;
  };
  // The start is 2 in each case. A page may begin later, as 4, 5, 6 does, but 4, 6 has a gap
  // inside and 2, 3 repeats a version the caller already has. An empty page is fine.
  for (const Case& c : std::vector<Case>{{{4, 5, 6}, "ok"}, {{4, 6}, "protocol"}, {{2, 3}, "protocol"}, {{}, "ok"}}) {
    rpc->reply = reply(c.seqs);
    EXPECT_EQ(outcome([&] { backend.page(kAccount, encryption::ListKind::FAMILY, idOf(kList), 1, 2); }), c.expected);
  }
  rpc->reply = reply({3});
  const auto page = backend.page(kAccount, encryption::ListKind::FAMILY, idOf(kList), 1, 2);
  ASSERT_TRUE(page.has_value());
  // The head seq comes from the reply's own field. The page ends at 3, so a caller can tell that
  // more versions follow.
  EXPECT_EQ(page->headSeq, 9);
  EXPECT_EQ(page->versions.at(0).second.body.toText(), "01ab");
  EXPECT_EQ(rpc->calls.back().parameters.dump(), R"({"p_list_kind":2,"p_list_id":")" + kList +
                                                     R"(","p_incarnation":1,"p_after_seq":2})");

  // A null reply means there is no page to give, which is kept apart from a malformed one.
  rpc->reply = OrderedJson();
  EXPECT_EQ(backend.page(kAccount, encryption::ListKind::FAMILY, idOf(kList), 1, 0), std::nullopt);
  rpc->reply = reply({3});
  // The reply still says incarnation 1 while 2 was asked for, so it answers another question.
  EXPECT_EQ(outcome([&] { backend.page(kAccount, encryption::ListKind::FAMILY, idOf(kList), 2, 0); }), "protocol");
  rpc->reply = reply({3});
  // A missing versions field surfaces as a JSON type error, not as an empty page.
  rpc->reply.erase("versions");
  EXPECT_EQ(outcome([&] { backend.page(kAccount, encryption::ListKind::FAMILY, idOf(kList), 1, 0); }),
            "json:WrongType");
}

TEST_F(RecipientListBackendTest, AllHeadsKeepsOneFamilyFirstAndAccountsRising) {
  auto list = [&](int kind, const std::string& id) { return headsReply("1", "", kind, id); };
  struct Case {
    std::vector<OrderedJson> lists;
    std::string expected;
  };
  // At most one family list is allowed and it must come first. Account ids must rise strictly,
  // which also rules out duplicates such as kA1 twice. Kind 3 is unknown, and having no lists at
  // all is valid.
  const std::vector<Case> cases = {
      {{list(2, kF1), list(1, kA1), list(1, kA2)}, "ok"},
      {{list(1, kA1)}, "ok"},
      {{}, "ok"},
      {{list(1, kA2), list(1, kA1)}, "protocol"},
      {{list(1, kA1), list(1, kA1)}, "protocol"},
      {{list(1, kA1), list(2, kF1)}, "protocol"},
      {{list(2, kF1), list(2, kF2)}, "protocol"},
      {{list(3, kA1)}, "protocol"},
  };
  for (const Case& c : cases) {
    rpc->reply = OrderedJson{{"lists", c.lists}};
    EXPECT_EQ(outcome([&] { backend.allHeads(kAccount); }), c.expected) << rpc->reply.dump();
  }
  // An object without "lists" is a protocol error like null or an array, so a missing field cannot
  // pass for having no lists.
  for (const OrderedJson& reply : {OrderedJson(), OrderedJson::array(), OrderedJson::object()}) {
    rpc->reply = reply;
    EXPECT_EQ(outcome([&] { backend.allHeads(kAccount); }), "protocol") << reply.dump();
  }
  EXPECT_EQ(rpc->calls.back().function, "list_heads_all");
  // No parameters are sent, so the account id passed to allHeads does not appear in them.
  EXPECT_EQ(rpc->calls.back().parameters.dump(), "{}");
}

TEST_F(RecipientListBackendTest, AppendSendsBackslashXHexAndReadsTheReceipt) {
  rpc->reply = OrderedJson{{"incarnation", 1}, {"seq", 2}, {"hash", kHash}};
  const ListReceipt receipt =
      backend.append(kAccount, encryption::SignedVersion{ListBytes(platform::Bytes{0x01, 0xab}), ListBytes(platform::Bytes{0xff})});
  EXPECT_EQ(rpc->calls.back().function, "list_append");
  // The dump escapes the backslash, so the value sent is a single backslash, x and the hex digits,
  // the text form Postgres reads as bytes.
  EXPECT_EQ(rpc->calls.back().parameters.dump(), R"({"p_body":"\\x01ab","p_signature":"\\xff"})");
  // The receipt's hash is decoded to bytes, so it can be compared directly with a head from a
  // list.
  EXPECT_EQ(receipt.head(), (encryption::Head{1, 2, ListBytes(platform::Bytes(32, 0xaa))}));

  // A refusal passes unchanged.
  rpc->handler = [](const ScriptedRpc::Call&) -> OrderedJson {
    throw model::AccountRpcException(409, std::string("list_head_changed"));
  };
  try {
    // An empty version will do, since the handler throws whatever it is sent.
    backend.append(kAccount, encryption::SignedVersion{});
    // Without this line the test would pass if append returned normally.
    ADD_FAILURE();
  } catch (const model::AccountRpcException& e) {
    // The reason has to survive the backend, because a caller needs it to tell a changed head from
    // another refusal with the same status.
    EXPECT_EQ(e.reason(), "list_head_changed");
  }
}

TEST_F(RecipientListBackendTest, FamilyHoldsAndWithheld) {
  const ListBytes a = idOf(kA1), b = idOf(kA2), c = idOf("20000000-0000-4000-8000-000000000003"),
                  d = idOf("20000000-0000-4000-8000-000000000004");
  // kA1 appears twice and is counted once, which gives two members.
  rpc->reply = OrderedJson{{"family_id", kF1}, {"members", {kA1, kA2, kA1}}, {"held", {kA2}}};
  const FamilyHolds holds = backend.familyHolds(kAccount, idOf(kF1));
  EXPECT_EQ(rpc->calls.back().parameters.dump(), R"({"p_family_id":")" + kF1 + R"("})");
  EXPECT_EQ(holds.members.size(), 2u);
  // Of the asked ids, a is a member and not held, so it is left out, while c and d are not
  // members. Then b is added because it is held, though it was not asked about. The result is in
  // rising order.
  EXPECT_EQ(holds.withheld({a, c, d}), (std::vector<ListBytes>{b, c, d}));

  // A held account must also be a member. Here kA2 is held but not listed, so the whole reply is
  // refused.
  rpc->reply = OrderedJson{{"family_id", kF1}, {"members", {kA1}}, {"held", {kA2}}};
  EXPECT_EQ(outcome([&] { backend.familyHolds(kAccount, idOf(kF1)); }), "protocol");
  rpc->reply = OrderedJson{{"family_id", kF2}, {"members", {kA1}}, {"held", OrderedJson::array()}};
  EXPECT_EQ(outcome([&] { backend.familyHolds(kAccount, idOf(kF1)); }), "protocol");
  rpc->reply = OrderedJson{{"family_id", kF1}, {"members", kA1}, {"held", OrderedJson::array()}};
  EXPECT_EQ(outcome([&] { backend.familyHolds(kAccount, idOf(kF1)); }), "json:WrongType");
}

TEST_F(RecipientListBackendTest, FamilyCreatedAtAnswersOnlyForTheAskedFamily) {
  struct Case {
    OrderedJson reply;
    std::optional<std::int64_t> expected;
  };
  // The first time is 1,700,000,000 seconds after 1970, returned in milliseconds. Time zero,
  // unreadable text, null, another family and a null reply give an empty result, so a caller must
  // be ready for no creation time.
  const std::vector<Case> cases = {
      {OrderedJson{{"family_id", kF1}, {"created_at", "2023-11-14T22:13:20Z"}}, 1700000000000},
      {OrderedJson{{"family_id", kF1}, {"created_at", "1970-01-01T00:00:00Z"}}, std::nullopt},
      {OrderedJson{{"family_id", kF1}, {"created_at", "yesterday"}}, std::nullopt},
      {OrderedJson{{"family_id", kF1}, {"created_at", nullptr}}, std::nullopt},
      {OrderedJson{{"family_id", kF2}, {"created_at", "2023-11-14T22:13:20Z"}}, std::nullopt},
      {OrderedJson{{"family_id", "30000000-0000-4000-8000-00000000000A"}, {"created_at", "2023-11-14T22:13:20Z"}},
       std::nullopt},
      {OrderedJson(), std::nullopt},
  };
  for (const Case& c : cases) {
    rpc->reply = c.reply;
    EXPECT_EQ(backend.familyCreatedAt(kAccount, idOf(kF1)), c.expected) << c.reply.dump();
  }
  EXPECT_EQ(rpc->calls.back().function, "family_status");
  // A family id of the wrong JSON type throws, whereas a well-formed id of another family gives an
  // empty result.
  rpc->reply = OrderedJson{{"family_id", OrderedJson::array()}};
  EXPECT_EQ(outcome([&] { backend.familyCreatedAt(kAccount, idOf(kF1)); }), "json:WrongType");
  // The asked id must be 16 bytes, so 15 fail when it is converted to a UUID.
  EXPECT_EQ(outcome([&] { backend.familyCreatedAt(kAccount, ListBytes(platform::Bytes(15, 1))); }),
            "UUID must contain exactly 16 bytes");
}

TEST(ListViewsTest, LatestEqualityAndText) {
  // The view has no chain, so latest must return empty and not reach into it. The highest
  // incarnation shows whether the text prints it unsigned.
  OwnAccountView view{idOf(kA1), 4294967295u, ListSync::UNANCHORED, std::nullopt, false};
  EXPECT_EQ(view.latest(), std::nullopt);
  const std::string text = platform::toText(view);
  EXPECT_NE(text.find("incarnation=4294967295"), std::string::npos) << text;
  // Calling rfind with position 0 matches just at the start, so this is a prefix check. The id is
  // printed as hex without dashes.
  EXPECT_EQ(text.rfind("OwnAccountView(accountId=200000000000400080000000000000", 0), 0u) << text;

  FamilyView one{idOf(kF1), ListSync::CONFLICT, std::nullopt, {}, false, {}};
  FamilyView two = one;
  EXPECT_EQ(one, two);
  // Two views that differ in a member conflict alone must compare unequal, or the change would be
  // lost on code that compares views.
  two.memberConflicts.insert(idOf(kA1));
  EXPECT_NE(one, two);
  EXPECT_NE(platform::toText(two).find("accounts=AccountChains([])"), std::string::npos) << platform::toText(two);
}

}  // namespace
}  // namespace vorla::family::recipient_list_backend_test
