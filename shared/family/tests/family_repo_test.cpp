// The family repository over a scripted backend: the cached status and its freshness, the
// status merge, member names, the stored state, and the readers of access-request replies.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/core/errors.hpp"
#include "shared/family/tests/family_repo_fixture.hpp"

namespace vorla::family::family_repo_test {
namespace {

using namespace testing;
using Op = FamilySetupOperation;
using AccessPtr = FamilyRepo::AccessStatePtr;

// Builds a new object on every call, so two calls for one account give different pointers with
// equal contents. The freshness test depends on that difference.
AccessPtr readyState(const std::string& accountId) {
  return std::make_shared<const model::AccountAccessState>(model::account_access::SpaceReady{accountId, "k", "p"});
}

// The base fixture supplies the scripted backend, the storage and the lists. Call counts on the
// backend run on through a whole test, so expectations such as 1, 2, 3 and 5 are running totals,
// not calls per step.
class FamilyRepoTest : public FamilyRepoFixture {
 protected:
  // Without `access` the repository follows no access state, so an account enters through the
  // calls a test makes. With `withLists` false the list collaborator is null, which suits tests
  // that need only status, names or requests. Repositories made within one test share the same
  // backend script and storage.
  std::unique_ptr<FamilyRepo> makeRepo(std::optional<FamilyRepo::AccessStates> access = std::nullopt,
                                       bool withLists = true) {
    return std::make_unique<FamilyRepo>(FamilyRepo::Collaborators{
        .backend = scripted,
        .lists = withLists ? repo : nullptr,
        // No `devices` nor `crypto`: no member operations here.
        .storage = storage,
        .accessStates = access,
        .scope = scope});
  }
  // Starts out ready for the fixture's account. As a fixture member it outlives the repository,
  // which the test bodies hold in a local variable.
  platform::MutableStateStream<AccessPtr> accessStates{readyState(accountId)};
};
using FamilyRepoThreads = FamilyRepoTest;

// Holds the first status read inside the backend while a second thread asks for the same account,
// then checks that both get equal results from a single backend call.
TEST_F(FamilyRepoThreads, ConcurrentCurrentCallsShareOneRead) {
  std::promise<void> open;
  // A shared future lets the handler wait on the gate more than once. If reads were not shared,
  // the second one would also pass through here and show up in the count.
  std::shared_future<void> gate = open.get_future().share();
  scripted->on(Op::FAMILY_ACCESS_STATUS, [&](const std::string&, const Json&) {
    // The wait is bounded, so a gate that is never opened delays the handler by five seconds
    // instead of blocking it for good.
    gate.wait_for(std::chrono::seconds(5));
    return accessStatus(FAMILY_ID);
  });
  auto family = makeRepo(accessStates.asStateStream());
  std::optional<FamilyState> first;
  std::optional<FamilyState> second;
  std::thread a([&] { first = family->current(accountId); });
  // The second thread must not start before the first read has reached the backend; otherwise it
  // could become the first reader itself.
  ASSERT_TRUE(scripted->awaitCalls(Op::FAMILY_ACCESS_STATUS, 1));
  std::thread b([&] { second = family->current(accountId); });
  // The second thread may call `current` before or after the gate opens. It then joins the running
  // read or finds the status just cached, and the count is 1 in both cases.
  open.set_value();
  // `first` and `second` are plain variables written by the threads. The joins make those writes
  // visible before the checks below.
  a.join();
  b.join();
  EXPECT_EQ(scripted->count(Op::FAMILY_ACCESS_STATUS), 1u);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(first->familyId, FAMILY_ID);
  EXPECT_TRUE(first->statusRead);
}

TEST_F(FamilyRepoTest, TheCachedStatusStaysFreshUntilSomethingMakesItStale) {
  scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(FAMILY_ID));
  auto family = makeRepo(accessStates.asStateStream());
  // The first call reads from the backend and the second is answered from the cache, so two calls
  // leave a count of 1.
  family->current(accountId);
  family->current(accountId);
  EXPECT_EQ(scripted->count(Op::FAMILY_ACCESS_STATUS), 1u);

  // A new access-state object equal in value is a new state all the same.
  accessStates.set(readyState(accountId));
  family->current(accountId);
  EXPECT_EQ(scripted->count(Op::FAMILY_ACCESS_STATUS), 2u);

  // Invalidating sends nothing by itself. The following `current` does the read, which takes the
  // count from 2 to 3.
  family->invalidate(accountId);
  family->current(accountId);
  EXPECT_EQ(scripted->count(Op::FAMILY_ACCESS_STATUS), 3u);

  // status and refresh never use the cache.
  EXPECT_EQ(family->status(accountId).familyId, FAMILY_ID);
  // `status` and `refresh` add one read each, 3 + 1 + 1 = 5. What they read counts as fresh, so
  // the `current` after them leaves the total at 5.
  family->refresh(accountId);
  EXPECT_EQ(scripted->count(Op::FAMILY_ACCESS_STATUS), 5u);
  family->current(accountId);
  EXPECT_EQ(scripted->count(Op::FAMILY_ACCESS_STATUS), 5u);

  // A failed read passes through and leaves the published state.
  const FamilyState before = family->state().value();
  // The return type is spelled out because the body only throws: it would otherwise be deduced as
  // void, which does not fit a handler that returns Json.
  scripted->on(Op::FAMILY_ACCESS_STATUS, [](const std::string&, const Json&) -> Json {
    throw model::AccountRpcException(503);
  });
  EXPECT_THROW(family->status(accountId), model::AccountRpcException);
  EXPECT_EQ(family->state().value(), before);
}

// Each case builds a full state under FAMILY_ID, applies a second status, and checks which parts
// survive. Names depend on the family staying the same; pending requests also need the account not
// to be held.
TEST_F(FamilyRepoTest, TheStatusMergeKeepsWhatBelongsToTheSameFamily) {
  const std::string a = accountId;
  // `next` and `held` describe the second status reply. The two `keeps` flags say what must still
  // be in the published state afterwards.
  struct Case {
    const char* name;
    std::optional<std::string> next;
    bool held;
    bool keepsNames;
    bool keepsRequests;
  };
  const std::vector<Case> cases{
      {"same family", FAMILY_ID, false, true, true},
      {"same family, held", FAMILY_ID, true, true, false},
      {"another family", OTHER_ID, false, false, false},
      {"no family", std::nullopt, false, false, false},
  };
  // The reply reader is strict about the id and the 64-digit lower-case hash, so these have to be
  // well formed. The timestamps need only be text, which is why "c" and "e" will do.
  const Json request = Json::parse(R"({"id":"60000000-0000-4000-8000-000000000006","account_id":")" + std::string(BEA) +
                                   R"(","created_at":"c","expires_at":"e","recipient_hash":")" + std::string(64, 'a') +
                                   R"(","devices":[]})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new repository for each case, so nothing published in the case before takes part in the
    // merge.
    auto family = makeRepo(std::nullopt, false);
    scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(FAMILY_ID));
    scripted->reply(Op::FAMILY_MEMBER_NAMES, Json::array({Json{{"account_id", a}, {"name", "Ann"}}}));
    scripted->reply(Op::FAMILY_ACCESS_REQUESTS, Json::array({request}));
    family->refresh(a);
    family->namesFor(a, FAMILY_ID, {});
    family->pendingRequests(a);
    // Proves that a name was there before the second status. Without this, an empty name map at
    // the end could mean that none was ever loaded.
    ASSERT_EQ(family->knownName(a), "Ann");

    scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(c.next, c.held));
    family->refresh(a);
    const FamilyState state = family->state().value();
    EXPECT_EQ(state.familyId, c.next);
    EXPECT_EQ(state.held, c.held);
    // The flags say "keeps" while the check asks for "empty", hence the negation: for "same
    // family, held" names must not be empty and requests must be.
    EXPECT_EQ(state.names.empty(), !c.keepsNames);
    EXPECT_EQ(state.pendingRequests.empty(), !c.keepsRequests);
  }
}

TEST_F(FamilyRepoTest, AReadThatFindsAnotherFamilyStartsOneMemberLoad) {
  AuthoredFamily family = founded();
  publish(family);
  // An empty names reply is enough, because the members checked below come from the authored
  // family list and not from this reply.
  scripted->reply(Op::FAMILY_MEMBER_NAMES, Json::array());
  auto repoUnderTest = makeRepo();
  scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(OTHER_ID));
  repoUnderTest->refresh(accountId);
  EXPECT_EQ(scripted->count(Op::FAMILY_MEMBER_NAMES), 0u);

  scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(FAMILY_ID));
  repoUnderTest->refresh(accountId);
  // The member load runs on its own and asks for the names of the family it listed.
  ASSERT_TRUE(scripted->awaitCalls(Op::FAMILY_MEMBER_NAMES, 1));
  // The names call can be seen before the loaded members are published, so reading the state at
  // once could still show no members. Waiting for the family id of the member list closes that
  // gap.
  const FamilyState loaded = repoUnderTest->state().waitUntil(
      [](const FamilyState& s) { return s.members.familyId.has_value(); });
  EXPECT_EQ(loaded.members.familyId, FAMILY_ID);
  ASSERT_EQ(loaded.members.members.size(), 1u);
  EXPECT_TRUE(loaded.members.members[0].isSelf);
}

// Runs every delivery on the thread that published the value.
struct InlineDispatcher final : platform::Dispatcher {
  // Returns only after the task has run, which lets the subscriber below step in while the
  // repository is still in the middle of its read.
  void dispatch(Task task) override { task(); }
};

TEST_F(FamilyRepoTest, AReadOvertakenByAnotherWriterIsReturnedButNotPublished) {
  scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(FAMILY_ID));
  auto family = makeRepo(std::nullopt, false);
  // The moment the read's switch publishes the account, the account is dropped again: the
  // merge then finds a state of no account.
  std::atomic<bool> dropped{false};
  auto subscription = family->state().subscribe(std::make_shared<InlineDispatcher>(), [&](const FamilyState& s) {
    // `forget` publishes again and so re-enters this callback on the same thread. That state has
    // no matching account, and the exchange makes sure that `forget` runs once even if the account
    // is published again.
    if (s.accountId == accountId && !dropped.exchange(true)) family->forget(accountId);
  });
  // The caller still gets the complete result of its own read, although the state it would have
  // been merged into is gone.
  const FamilyState read = family->current(accountId);
  EXPECT_EQ(read.accountId, accountId);
  EXPECT_EQ(read.familyId, FAMILY_ID);
  EXPECT_TRUE(read.statusRead);
  EXPECT_TRUE(dropped.load());
  // The state is still what `forget` left behind. Had the late read been published, the dropped
  // account would be back.
  EXPECT_EQ(family->state().value(), FamilyState{});
}

TEST_F(FamilyRepoTest, NamesAreTrimmedKeptInReplyOrderAndReloadedOnlyOnce) {
  const std::string a = "a0000000-0000-4000-8000-00000000000a";
  const std::string b = "b0000000-0000-4000-8000-00000000000b";
  const std::string c = "c0000000-0000-4000-8000-00000000000c";
  scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(FAMILY_ID));
  // The reply puts b before a, so a container sorted by id would fail the order check. It also
  // holds a name padded with ASCII spaces and the ideographic space U+3000, an entry with a null
  // account id, and a blank name for c.
  scripted->reply(Op::FAMILY_MEMBER_NAMES,
                  Json::parse(R"([{"account_id":")" + b + R"(","name":"Bea"},{"account_id":")" + a +
                              "\",\"name\":\"  Ann\u3000\"},{\"account_id\":null},{\"account_id\":\"" + c +
                              R"(","name":"   "}])"));
  auto family = makeRepo(std::nullopt, false);
  family->refresh(accountId);
  const FamilyRepo::NamesPtr names = family->namesFor(accountId, FAMILY_ID, {});
  // Three ids but two names: c is listed although its name trims to nothing, and the entry with
  // the null id leaves no trace in either collection.
  EXPECT_EQ(std::vector<std::string>(names->accountIds.begin(), names->accountIds.end()),
            (std::vector<std::string>{b, a, c}));
  ASSERT_EQ(names->names.size(), 2u);
  EXPECT_EQ(names->names.begin()->first, b);
  EXPECT_EQ(names->names.at(a), "Ann");
  EXPECT_EQ(family->knownName(a), "Ann");
  EXPECT_EQ(scripted->count(Op::FAMILY_MEMBER_NAMES), 1u);

  // Listed without a name: no reload. Not listed: one reload, then none.
  EXPECT_EQ(family->memberName(c), std::nullopt);
  EXPECT_EQ(scripted->count(Op::FAMILY_MEMBER_NAMES), 1u);
  const std::string d = "d0000000-0000-4000-8000-00000000000d";
  // The first lookup of d raises the count from 1 to 2. The second finds d still missing and sends
  // nothing, so an unknown id cannot cause a call on every lookup.
  EXPECT_EQ(family->memberName(d), std::nullopt);
  EXPECT_EQ(family->memberName(d), std::nullopt);
  EXPECT_EQ(scripted->count(Op::FAMILY_MEMBER_NAMES), 2u);
  EXPECT_EQ(family->name(a), "Ann");
  EXPECT_EQ(scripted->count(Op::FAMILY_MEMBER_NAMES), 2u);
}

TEST_F(FamilyRepoTest, AClientErrorCachesNoNamesAServerErrorShowsThePublishedOnes) {
  scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(FAMILY_ID));
  scripted->reply(Op::FAMILY_MEMBER_NAMES, Json::array({Json{{"account_id", accountId}, {"name", "Ann"}}}));
  auto family = makeRepo(std::nullopt, false);
  family->refresh(accountId);
  family->reloadNames(accountId);
  ASSERT_EQ(family->knownName(accountId), "Ann");

  // 503: the cache (Ann) stays; a load for a family without cache falls back to the published names.
  int status = 503;
  // `status` is captured by reference, so assigning 404 further down changes what this same
  // handler throws.
  scripted->on(Op::FAMILY_MEMBER_NAMES, [&](const std::string&, const Json&) -> Json {
    throw model::AccountRpcException(status);
  });
  family->reloadNames(accountId);  // the failed load leaves no cache behind
  const FamilyRepo::NamesPtr fallback = family->namesFor(accountId, FAMILY_ID, {});
  // Empty ids beside a filled name map mark the fallback: the record loaded earlier listed this
  // account, while this one only carries over the published names.
  EXPECT_TRUE(fallback->accountIds.empty());
  EXPECT_EQ(fallback->names.at(accountId), "Ann");
  EXPECT_EQ(family->knownName(accountId), "Ann");
  const std::size_t calls = scripted->count(Op::FAMILY_MEMBER_NAMES);
  // A fallback is not cached. The same request goes to the backend again, so the count rises by
  // one.
  family->namesFor(accountId, FAMILY_ID, {});
  EXPECT_EQ(scripted->count(Op::FAMILY_MEMBER_NAMES), calls + 1);

  // 404: an empty record is cached and published; no further call.
  status = 404;
  const FamilyRepo::NamesPtr empty = family->namesFor(accountId, FAMILY_ID, {accountId});
  EXPECT_TRUE(empty->accountIds.empty());
  EXPECT_TRUE(empty->names.empty());
  // Compares the pointers, so it proves that the cached record itself came back and not an equal
  // new one.
  EXPECT_EQ(family->namesFor(accountId, FAMILY_ID, {accountId}), empty);
  EXPECT_EQ(family->memberName(accountId), std::nullopt);
  // One call for the repeated 503 and one for the 404 make `calls + 2`. The second `namesFor` and
  // `memberName` were answered from the cached empty record.
  EXPECT_EQ(scripted->count(Op::FAMILY_MEMBER_NAMES), calls + 2);
  EXPECT_TRUE(family->state().value().names.empty());
}

TEST_F(FamilyRepoTest, TheStoredStateIsOneCompactRecordRestoredStrictly) {
  AuthoredFamily authored = founded();
  publish(authored);
  scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(FAMILY_ID));
  scripted->reply(Op::FAMILY_MEMBER_NAMES, Json::array({Json{{"account_id", accountId}, {"name", "Ann"}}}));
  auto family = makeRepo();
  // The status supplies the family id and the held flag, then `members` fills in the member list
  // and the names. The text below needs both.
  family->current(accountId);
  family->members(accountId);
  const std::string key = "family-state." + accountId;
  // Compared as exact text, so the order of the keys and the absence of spaces are part of the
  // stored format.
  const std::string stored = "{\"format\":1,\"family_id\":\"" + std::string(FAMILY_ID) +
                             "\",\"held\":false,\"members\":[{\"account_id\":\"" + accountId +
                             "\",\"is_self\":true,\"pending\":false}],\"can_remove\":false,\"can_leave\":true,"
                             "\"names\":{\"" + accountId + "\":\"Ann\"}}";
  EXPECT_EQ(storage->retrieveString(key), stored);

  const std::optional<FamilyState> restored = family->restore(accountId);
  ASSERT_TRUE(restored);
  FamilyState expected = family->state().value();
  // The record has no field for the read flag or for an access request. A restored state therefore
  // comes back as not yet read and without a request.
  expected.statusRead = false;
  expected.request.reset();
  EXPECT_EQ(*restored, expected);

  // Changes the first match only. `from` must occur in the stored text, since `replace` throws
  // when `find` returns npos.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = stored;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string name;
    std::string text;
    bool restores;
  };
  // Text is accepted for a number or a boolean, so "1" and "TRUE" restore, but the number 1 is no
  // boolean. A missing key or a single character after the record rejects all of it.
  const std::vector<Case> cases{
      {"format 2", replaced("\"format\":1", "\"format\":2"), false},
      {"format as digits", replaced("\"format\":1", "\"format\":\"1\""), true},
      {"no format", replaced("\"format\":1,", ""), false},
      {"another family", replaced(FAMILY_ID, OTHER_ID), false},
      {"boolean as upper-case text", replaced("\"is_self\":true", "\"is_self\":\"TRUE\""), true},
      {"boolean as a number", replaced("\"is_self\":true", "\"is_self\":1"), false},
      {"missing held", replaced("\"held\":false,", ""), false},
      {"trailing data", stored + "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storage->storeString(key, c.text);
    EXPECT_EQ(family->restore(accountId).has_value(), c.restores);
  }
  // A bare null in place of a name is read as the text "null" and does not reject the record.
  storage->storeString(key, replaced("\"Ann\"", "null"));
  EXPECT_EQ(family->restore(accountId)->names.at(accountId), "null");

  // Two stored family lists: nothing restores.
  storage->storeString(key, stored);
  // The record was put back in its valid form just before, so the refusal comes from the second
  // family list and not from the text.
  listWriter->persist(accountId, ListKind::FAMILY, otherId, authored.versions);
  EXPECT_FALSE(family->restore(accountId));

  // Forgetting another account leaves the published one; forgetting it resets and deletes.
  family->forget(BEA);
  EXPECT_EQ(family->state().value().accountId, accountId);
  family->forget(accountId);
  EXPECT_EQ(family->state().value(), FamilyState{});
  EXPECT_FALSE(storage->retrieveString(key));
}

TEST_F(FamilyRepoTest, APersistWithoutAShownFamilyDeletesTheStoredCopy) {
  scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(FAMILY_ID));
  auto family = makeRepo(std::nullopt, false);
  family->refresh(accountId);
  // Makes sure there is a copy to delete, since the last check would also hold if nothing had ever
  // been stored.
  ASSERT_TRUE(storage->retrieveString("family-state." + accountId));
  scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(std::nullopt));
  family->refresh(accountId);
  EXPECT_FALSE(storage->retrieveString("family-state." + accountId));
}

TEST_F(FamilyRepoTest, AccessRepliesAreReadStrictly) {
  const std::string id = "60000000-0000-4000-8000-000000000006";
  const Json good = Json::parse(R"({"id":")" + id + R"(","account_id":")" + std::string(BEA) +
                                R"(","created_at":"c","expires_at":"e","recipient_hash":")" + std::string(64, 'a') +
                                R"(","devices":[{"key_id":")" + id + R"(","metadata":{"platform":"linux"}}]})");
  // Built directly, without a repository. Listing and declining are exercised here with the
  // backend as the one collaborator given.
  FamilyAccessOperations operations(scripted, nullptr, std::nullopt, nullptr);
  scripted->reply(Op::FAMILY_ACCESS_REQUESTS, Json::array({good}));
  const std::vector<PendingFamilyAccessRequest> read = operations.pendingRequests(accountId);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].devices, (std::vector<FamilyAccessDevice>{{id, "linux", std::nullopt}}));

  // Changes a copy, so every case differs from the valid request in one place.
  auto with = [&](const std::function<void(Json&)>& change) {
    Json request = good;
    change(request);
    return request;
  };
  struct Case {
    const char* name;
    Json request;
    std::string message;  // empty: read
  };
  const std::string shape(kUnexpectedFamilyAccessResponse);
  const std::string pin(kUnexpectedPinResponse);
  // A malformed id or hash gives the pin message, a value of the wrong type the general one, and
  // an absent key is named. Null metadata and an empty device list are valid.
  const std::vector<Case> cases{
      {"upper-case id", with([&](Json& r) { r["id"] = "60000000-0000-4000-8000-00000000000A"; }), pin},
      {"number for text", with([](Json& r) { r["created_at"] = 42; }), shape},
      {"63-digit hash", with([](Json& r) { r["recipient_hash"] = std::string(63, 'a'); }), pin},
      {"upper-case hash", with([](Json& r) { r["recipient_hash"] = std::string(64, 'A'); }), pin},
      {"null metadata", with([](Json& r) { r["devices"][0]["metadata"] = nullptr; }), ""},
      {"no devices", with([](Json& r) { r.erase("devices"); }), "Missing key \"devices\""},
      {"empty devices", with([](Json& r) { r["devices"] = Json::array(); }), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted->reply(Op::FAMILY_ACCESS_REQUESTS, Json::array({c.request}));
    if (c.message.empty()) {
      EXPECT_NO_THROW(operations.pendingRequests(accountId));
      continue;
    }
    // The message is compared as well as the throw, hence the explicit try. `ADD_FAILURE` records
    // a wrongly accepted reply and lets the remaining cases run.
    try {
      operations.pendingRequests(accountId);
      ADD_FAILURE() << "read";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }

  // Boolean and state words: only the exact literals.
  const Json status = Json::parse(R"({"held":"true"})");
  // Stricter than the stored state, which takes a boolean written as text: in a backend reply
  // "true" in quotes is refused.
  EXPECT_THROW(requireReplyBoolean(status, "held"), platform::IllegalStateError);
  const Json pending = Json::parse(R"({"id":")" + id + R"(","state":"Pending","created_at":"c","expires_at":"e"})");
  EXPECT_THROW(readFamilyAccessRequest(pending), platform::IllegalStateError);

  // A decline confirmed as approved, or naming another request.
  scripted->reply(Op::FAMILY_ACCESS_DECLINE, Json{{"request_id", id}, {"state", "approved"}});
  EXPECT_THROW(operations.decline(accountId, id), platform::IllegalStateError);
  scripted->reply(Op::FAMILY_ACCESS_DECLINE, Json{{"request_id", BEA}, {"state", "declined"}});
  EXPECT_THROW(operations.decline(accountId, id), platform::IllegalStateError);
  // The upper-case id is refused before anything is sent, so three declines make only two backend
  // calls.
  EXPECT_THROW(operations.decline(accountId, "60000000-0000-4000-8000-00000000000A"), platform::IllegalArgumentError);
  EXPECT_EQ(scripted->count(Op::FAMILY_ACCESS_DECLINE), 2u);
}

TEST_F(FamilyRepoTest, AskingAgainIsAnAccessChangeUnderANewIdEachTime) {
  scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(FAMILY_ID, true));
  // Echoes the id it was sent, so the ids compared below are those the repository chose for its
  // requests.
  scripted->on(Op::FAMILY_ACCESS_REQUEST, [](const std::string&, const Json& p) {
    return Json{{"id", p.at("p_request_id")}, {"state", "pending"}, {"created_at", "c"}, {"expires_at", "e"}};
  });
  auto family = makeRepo(std::nullopt, false);
  const FamilyAccessRequest first = family->askAgain(accountId);
  const FamilyAccessRequest second = family->askAgain(accountId);
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(scripted->calls(Op::FAMILY_ACCESS_REQUEST)[1]["p_request_id"], second.id);
  // Each success is followed by one status refresh.
  EXPECT_EQ(scripted->count(Op::FAMILY_ACCESS_STATUS), 2u);
  EXPECT_TRUE(family->state().value().statusRead);

  // A failure invalidates the status and passes on.
  scripted->on(Op::FAMILY_ACCESS_REQUEST, [](const std::string&, const Json&) -> Json {
    throw model::AccountRpcException(409, "request_exists");
  });
  EXPECT_THROW(family->askAgain(accountId), model::AccountRpcException);
  EXPECT_FALSE(family->state().value().statusRead);
  // Approving needs a family: without one nothing but the status read is sent.
  scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(std::nullopt));
  EXPECT_THROW(family->approve(accountId, PendingFamilyAccessRequest{}), platform::IllegalArgumentError);
}

TEST_F(FamilyRepoTest, AnApprovalIsRetriedOnceOnlyWhereThePinRulesSaySo) {
  scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(FAMILY_ID));
  std::string reason = "family_changed";
  // Failing here ends an attempt at its space status read, so the number of these reads equals the
  // number of attempts. `reason` is captured by reference and can be changed between approvals.
  scripted->on(Op::SPACE_STATUS, [&](const std::string&, const Json&) -> Json {
    throw model::AccountRpcException(409, reason);
  });
  auto family = makeRepo(std::nullopt, false);
  const PendingFamilyAccessRequest request{"60000000-0000-4000-8000-000000000006", BEA, "c", "e", std::string(64, 'a'), {}};
  EXPECT_THROW(family->approve(accountId, request), model::AccountRpcException);
  // "family_changed" gives the first attempt and one retry, 2 reads. "request_not_pending" is not
  // retried and adds 1, for a total of 3.
  EXPECT_EQ(scripted->count(Op::SPACE_STATUS), 2u);
  reason = "request_not_pending";
  EXPECT_THROW(family->approve(accountId, request), model::AccountRpcException);
  EXPECT_EQ(scripted->count(Op::SPACE_STATUS), 3u);
  // The revision is read before the missing flows are noticed.
  scripted->reply(Op::SPACE_STATUS, Json{{"authority_revision", 7}});
  EXPECT_THROW(family->approve(accountId, request), platform::IllegalStateError);
  EXPECT_EQ(scripted->count(Op::SPACE_STATUS), 4u);
}

// Records the followers and runs them on demand.
struct RecordingRefresh final : account::IAccountRefresh {
  // Stores the callback without calling it, so the test chooses the moment and the cause of each
  // refresh.
  void follow(account::FollowOptions options, Refresh refresh) override {
    followers.emplace_back(std::move(options), std::move(refresh));
  }
  std::vector<std::pair<account::FollowOptions, Refresh>> followers;
};

TEST_F(FamilyRepoTest, AnAccessRequestChangeReloadsRequestsOnlyAfterTheyWereListed) {
  scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(FAMILY_ID));
  scripted->reply(Op::FAMILY_ACCESS_REQUESTS, Json::array());
  auto family = makeRepo(std::nullopt, false);
  RecordingRefresh refresh;
  family->followRefreshes(refresh);
  // The checks below address the followers by position, so both their number and the order in
  // which they are registered matter.
  ASSERT_EQ(refresh.followers.size(), 3u);
  EXPECT_EQ(refresh.followers[0].first.step, account::RefreshStep::ACCOUNT);
  EXPECT_FALSE(refresh.followers[1].first.onForeground);
  EXPECT_EQ(refresh.followers[2].first.step, account::RefreshStep::REPOS);

  const account::RefreshCause changed =
      account::refresh_cause::Changed{{space::AuthorityEventKind::ACCESS_REQUESTS}};
  refresh.followers[0].second(accountId, changed);
  EXPECT_EQ(scripted->count(Op::FAMILY_ACCESS_STATUS), 1u);
  EXPECT_EQ(scripted->count(Op::FAMILY_ACCESS_REQUESTS), 0u);

  // Listing the requests makes the first call. From then on the same change makes the follower
  // reload them, which is the second.
  family->pendingRequests(accountId);
  refresh.followers[0].second(accountId, changed);
  EXPECT_EQ(scripted->count(Op::FAMILY_ACCESS_REQUESTS), 2u);
  refresh.followers[0].second(accountId, account::refresh_cause::Foreground{});
  EXPECT_EQ(scripted->count(Op::FAMILY_ACCESS_REQUESTS), 2u);

  // Held: no reload.
  scripted->reply(Op::FAMILY_ACCESS_STATUS, accessStatus(FAMILY_ID, true));
  // Nothing but the follower has read the status since the reply changed, so it must take the held
  // flag from its own read before deciding about the requests.
  refresh.followers[0].second(accountId, changed);
  EXPECT_EQ(scripted->count(Op::FAMILY_ACCESS_REQUESTS), 2u);
}

TEST_F(FamilyRepoTest, TheAccessStateFollowerSwitchesOnlyToAReadySpace) {
  // Declared before the repository so that it outlives it. It starts as revoked, so the switch can
  // come only from the ready state set later.
  platform::MutableStateStream<AccessPtr> states{
      std::make_shared<const model::AccountAccessState>(model::account_access::Revoked{})};
  auto family = makeRepo(states.asStateStream(), false);
  states.set(readyState(accountId));
  // Waits for the switch instead of reading the state at once, since the follower need not have
  // run by the time `set` returns.
  const FamilyState switched =
      family->state().waitUntil([&](const FamilyState& s) { return s.accountId == accountId; });
  // Following the access state changes the account but reads no status; that is left to a later
  // call.
  EXPECT_FALSE(switched.statusRead);
}

}  // namespace
}  // namespace vorla::family::family_repo_test
