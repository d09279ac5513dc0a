// The family member and access-request stand-in inside every stand-in: requests a held
// member's device makes are listed to the other members until they end, names come from the
// account functions, departures change the family, its space's readers and who reads its list
// and are announced on the realtime topics of the family's space and of whoever left, and the
// requests come back after a restart on the same state directory.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/channel.hpp"
#include "platform/async/scope.hpp"
#include "platform/realtime/realtime_client.hpp"
#include "platform/time/clock.hpp"
#include "shared/model/uuid.hpp"
#include "testing/program/local_services.hpp"

namespace vorla::localservices::family_members_state_test {
namespace {

using Json = nlohmann::ordered_json;

// The id also names the family's space: it goes to spaceStatus and into the topic "space:" +
// kFamily. It must stay a well-formed UUID, since uuidToBytes turns it into the list id for the
// grants.
const std::string kFamily = "bbbbbbbb-cccc-4ddd-8eee-ffffffffffff";
const std::string kDevice = "11111111-2222-4333-8444-555555555555";
const std::string kRequest = "22222222-3333-4444-8555-666666666666";

// What a call needs to act as one person. The token comes from one sign-in, so the restart test
// signs in again and refills both accounts.
struct Account {
  std::string id;
  std::string token;
};

// Takes the session straight from the backend object, so no mailed code has to be read. Only the
// procedure calls go over HTTP.
Account signIn(LocalServices& services, const std::string& email) {
  const Json session = services.backend().issueSession(email);
  return Account{session["user"]["id"], session["access_token"]};
}

// Posts one procedure call as the account, with the publishable key and the account's own bearer
// token. `status` may be null. It is written only when a reply came, so a caller that reuses one
// variable sees the last answered call.
Json call(LocalServices& services, const Account& account, const std::string& procedure, const Json& body,
          int* status = nullptr) {
  httplib::Client client(services.backend().url());
  auto answered = client.Post(
      "/rest/v1/rpc/" + procedure,
      httplib::Headers{{"apikey", services.publishableKey()}, {"Authorization", "Bearer " + account.token}}, body.dump(),
      "application/json");
  if (!answered) return nullptr;
  if (status) *status = answered->status;
  // With exceptions off, a body that is no JSON becomes a discarded value instead of ending the
  // test with a throw. It is not an object, so checks such as is_object() still fail on it.
  return Json::parse(answered->body, nullptr, false);
}

class LocalServicesFamilyMembers : public ::testing::Test {
 protected:
  // Process ids come round again, so a folder left by a run that was cut short could carry this
  // name. Clearing it first makes a test start with no saved state. `folder` is already set here,
  // since members are initialized before the constructor's body runs.
  LocalServicesFamilyMembers() { std::filesystem::remove_all(folder); }
  ~LocalServicesFamilyMembers() override { std::filesystem::remove_all(folder); }

  // Ada and Bea in one family, Bea held, each with a device that reads the family's space.
  void seat(LocalServices& services, const Account& ada, const Account& bea) {
    // The last two lists are the members and, among them, those held. The family is then
    // registered once under each member's id.
    const ListStandIn::Family family{kFamily, "2026-01-01T00:00:00Z", {ada.id, bea.id}, {bea.id}};
    services.lists().family(ada.id, family);
    services.lists().family(bea.id, family);
    // This key is the one the access request later lists under "devices", and kFamily here is what
    // a departure must take away.
    services.spaces().reader(bea.id, {kDevice, "personal-bea", kFamily});
    // Only Ada gets a name. Bea's stays unset, so family_member_names has to answer null for her.
    services.accountFunctions().setStoredName(ada.id, "Ada");
  }

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("family-members-state-" + std::to_string(::getpid()));
};

// Two runs of the services share one folder. The first makes the request and stops; the second has
// to find it in the saved state and then takes the decisions on it.
TEST_F(LocalServicesFamilyMembers, ARequestIsListedUntilItEndsAndKeptAcrossARestart) {
  Account ada;
  Account bea;
  {
    LocalServices services(LocalServicesOptions{.stateDirectory = folder});
    ada = signIn(services, "ada@example.test");
    bea = signIn(services, "bea@example.test");
    seat(services, ada, bea);
    // The list is empty before Bea asks, so the single entry found below can only be her request.
    EXPECT_EQ(call(services, ada, "family_access_requests", Json::object()), Json::array());

    const Json asked = call(services, bea, "family_access_request", Json{{"p_request_id", kRequest}});
    EXPECT_EQ(asked["state"], "pending");
    const Json listed = call(services, ada, "family_access_requests", Json::object());
    // An assertion that ends the test, because the next lines index element 0, which must exist.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["id"], kRequest);
    EXPECT_EQ(listed[0]["account_id"], bea.id);
    EXPECT_EQ(listed[0]["devices"][0]["key_id"], kDevice);
    EXPECT_EQ(listed[0]["recipient_hash"].get<std::string>().size(), 64u);
    EXPECT_EQ(call(services, bea, "family_access_requests", Json::object()), Json::array());  // not its own
    const Json status = call(services, bea, "family_access_status", Json::object());
    EXPECT_EQ(status["held"], true);
    EXPECT_EQ(status["request"]["id"], kRequest);

    const Json names = call(services, ada, "family_member_names", Json{{"p_family_id", kFamily}});
    // Names come in the order of the family's members, Ada then Bea. The comparison of ordered
    // JSON also depends on key order, "account_id" before "name".
    EXPECT_EQ(names, (Json::array({Json{{"account_id", ada.id}, {"name", "Ada"}}, Json{{"account_id", bea.id}, {"name", nullptr}}})));
    // stop() writes the state a last time and tells whether all of it was saved. The second run
    // below reads that same folder.
    EXPECT_TRUE(services.stop());
  }
  // seat is not called again: the family, Bea's device and the request must all come back from the
  // folder.
  LocalServices again(LocalServicesOptions{.stateDirectory = folder});
  ada = signIn(again, "ada@example.test");
  bea = signIn(again, "bea@example.test");
  ASSERT_EQ(call(again, ada, "family_access_requests", Json::object()).size(), 1u);
  // Bea's own device cannot decide; Ada declines; a second decision finds it decided.
  int status = 0;
  // The refusal must leave the request undecided, or Ada's decline on the next line would not
  // answer 200.
  call(again, bea, "family_access_decline", Json{{"p_request_id", kRequest}}, &status);
  EXPECT_EQ(status, 403);
  EXPECT_EQ(call(again, ada, "family_access_decline", Json{{"p_request_id", kRequest}}, &status)["state"], "declined");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(call(again, ada, "family_access_requests", Json::object()), Json::array());
  // A decided request leaves Ada's list but stays in Bea's status, which is how the asking device
  // learns the outcome.
  EXPECT_EQ(call(again, bea, "family_access_status", Json::object())["request"]["state"], "declined");
  EXPECT_EQ(call(again, ada, "family_access_decline", Json{{"p_request_id", kRequest}}, &status)["message"],
            "family_request_decided");
  EXPECT_EQ(status, 409);
  again.stop();
}

TEST_F(LocalServicesFamilyMembers, ARequestExpiresAndDeparturesChangeTheFamily) {
  platform::ManualWallClock clock(platform::systemWallClock().now());
  LocalServices services;
  const Account ada = signIn(services, "ada@example.test");
  const Account bea = signIn(services, "bea@example.test");
  seat(services, ada, bea);
  // Set before the request is made, so that its start and its expiry are measured on the same
  // clock.
  services.familyMembers().setClock(clock);
  call(services, bea, "family_access_request", Json{{"p_request_id", kRequest}});
  // Advances by exactly the lifetime, which tests the edge: a request made at time t is already
  // expired at t + kRequestLifetimeMs, not one millisecond later.
  clock.advance(std::chrono::milliseconds(FamilyMembersStandIn::kRequestLifetimeMs));
  EXPECT_EQ(call(services, ada, "family_access_requests", Json::object()), Json::array());
  EXPECT_EQ(call(services, bea, "family_access_status", Json::object())["request"]["state"], "expired");
  int status = 0;
  EXPECT_EQ(call(services, ada, "family_access_decline", Json{{"p_request_id", kRequest}}, &status)["message"],
            "family_request_expired");

  // Who may read the family's list: the members only.
  for (const Account* member : {&ada, &bea}) {
    services.lists().grant(member->id, encryption::ListKind::FAMILY,
                           encryption::ListBytes(model::uuidToBytes(kFamily)));
  }
  // Folds status and message into one text, so that one comparison checks both: 200 gives "read",
  // a refusal gives for example "403 list_access_denied".
  const auto listRead = [&](const Account& account) {
    int answered = 0;
    const Json reply = call(services, account, "list_heads", Json{{"p_list_kind", 2}, {"p_list_id", kFamily}}, &answered);
    return answered == 200 ? std::string("read") : std::to_string(answered) + " " + reply.value("message", "");
  };

  // The held member leaves: gone from the family, its space and its list.
  call(services, bea, "family_leave_held", Json{{"p_family_id", kFamily}}, &status);
  EXPECT_EQ(status, 200);
  const Json family = call(services, ada, "family_status", Json::object());
  ASSERT_EQ(family["members"].size(), 1u);
  EXPECT_EQ(family["members"][0]["account_id"], ada.id);
  EXPECT_TRUE(call(services, bea, "family_status", Json::object()).is_null());
  // Bea's reader entry itself remains, with her device and personal space; only its family is
  // gone.
  EXPECT_EQ(services.spaces().readerOf(bea.id)->familyId, std::nullopt);
  EXPECT_EQ(listRead(bea), "403 list_access_denied");
  // Ada's read still works, which shows that the departure withdrew Bea's grant alone.
  EXPECT_EQ(listRead(ada), "read");
  // Alone, Ada ends it: no one reads its list any more.
  call(services, ada, "family_end", Json{{"p_family_id", kFamily}, {"p_expected_revision", 1}}, &status);
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(call(services, ada, "family_status", Json::object()).is_null());
  EXPECT_EQ(listRead(ada), "403 list_access_denied");
  services.stop();
}

// The "authority_changed" broadcasts of some spaces' topics, as one signed-in device receives
// them, in order per topic.
class Announcements {
 public:
  // Returns only when every topic is subscribed and has its collector, so a departure made right
  // afterwards cannot slip past unheard.
  Announcements(LocalServices& services, const Account& account, const std::vector<std::string>& spaceIds) {
    platform::RealtimeClientConfig config;
    config.origin = services.origins()["realtime"].get<std::string>();
    config.publishableKey = services.publishableKey();
    config.accessToken = [token = account.token]() -> std::optional<std::string> { return token; };
    config.allowPlainLoopback = true;
    config.scope = scope_;
    client_ = std::make_unique<platform::RealtimeClient>(std::move(config));
    for (const std::string& spaceId : spaceIds) {
      auto channel = client_->channel("space:" + spaceId);
      auto& received = received_[spaceId];
      received = std::make_shared<platform::Channel<std::string>>(platform::kUnlimited);
      // Both pointers are captured by copy, although `received` is a reference to the map's slot,
      // so the task keeps its own hold on the channel and the queue.
      collectors_.push_back(scope_.launch([channel, received] {
        channel->broadcasts("authority_changed").collect([&](const platform::OrderedJson& payload) {
          received->send(payload.dump());
        });
      }));
      // The collector must be attached before the subscription starts; a broadcast arriving
      // between the two would otherwise have no one to take it.
      platform::withTimeout(kBound, [&] { channel->awaitBroadcastCollectors(1); });
      channel->subscribe();
      platform::withTimeout(kBound, [&] {
        return channel->status().waitUntil([](auto s) { return s == platform::RealtimeChannelStatus::SUBSCRIBED; });
      });
    }
  }
  // Joins the scope before the members are destroyed, so no collector is still running when the
  // client and the queues go.
  ~Announcements() {
    for (const auto& collector : collectors_) collector->cancel();
    client_->close();
    scope_.cancel();
    scope_.job()->joinNonCancellable();
  }
  // The next broadcast of the space's topic (at most kBound away).
  std::string next(const std::string& spaceId) {
    // Takes one message off the topic's queue, so successive calls check order. A space not given
    // to the constructor makes at() throw.
    return platform::withTimeout(kBound, [&] { return received_.at(spaceId)->receive(); });
  }

  static constexpr auto kBound = std::chrono::seconds(20);

 private:
  platform::Scope scope_ = platform::Scope::create(platform::Job::Kind::Supervisor);
  std::unique_ptr<platform::RealtimeClient> client_;
  std::map<std::string, std::shared_ptr<platform::Channel<std::string>>> received_;
  std::vector<std::shared_ptr<platform::Job>> collectors_;
};

// Every device of the family hears of a departure while it runs, on the family space's topic
// (its authority revision moving on), and the devices of whoever left on their own space's
// topic, which they follow when they no longer follow the family's; nobody else's topic hears
// of it (a marker broadcast after the departure comes first there).
TEST_F(LocalServicesFamilyMembers, EveryDepartureIsAnnouncedToTheFamilyAndToWhoLeft) {
  // One way to leave: the two flags shape the family beforehand, `depart` makes the call, and a
  // personal space missing from `left` must hear nothing but the marker.
  struct Row {
    const char* name;
    bool beaHeld;
    bool adaAlone;
    std::function<Json(LocalServices&, const Account& ada, const Account& bea)> depart;
    std::vector<std::string> left;  // the personal spaces told
  };
  const Json revision{{"p_family_id", kFamily}, {"p_expected_revision", 3}};
  const Row rows[] = {
      {"Bea leaves", false, false,
       [&](LocalServices& s, const Account&, const Account& bea) { return call(s, bea, "family_leave", revision); },
       {"personal-bea"}},
      {"Ada removes Bea", false, false,
       [&](LocalServices& s, const Account& ada, const Account& bea) {
         // Works on a copy, since the other rows share `revision`.
         Json cleared = revision;
         cleared["p_account_id"] = bea.id;
         return call(s, ada, "list_member_clear", cleared);
       },
       {"personal-bea"}},
      {"Bea, held, leaves", true, false,
       [&](LocalServices& s, const Account&, const Account& bea) { return call(s, bea, "family_leave_held", revision); },
       {"personal-bea"}},
      {"Ada ends it alone", false, true,
       [&](LocalServices& s, const Account& ada, const Account&) { return call(s, ada, "family_end", revision); },
       {"personal-ada"}},
  };
  const std::string marker = Json{{"kind", "devices"}, {"revision", 1}}.dump();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LocalServices services;
    const Account ada = signIn(services, "ada@example.test");
    const Account bea = signIn(services, "bea@example.test");
    const std::vector<std::string> members =
        row.adaAlone ? std::vector<std::string>{ada.id} : std::vector<std::string>{ada.id, bea.id};
    const ListStandIn::Family family{kFamily, "2026-01-01T00:00:00Z", members,
                                     row.beaHeld ? std::vector<std::string>{bea.id} : std::vector<std::string>{}};
    for (const std::string& member : members) services.lists().family(member, family);
    services.spaces().reader(ada.id, {"33333333-2222-4333-8444-555555555555", "personal-ada", kFamily});
    // When Ada is alone, Bea belongs to no family, so her topic is the outsider's that must stay
    // silent.
    services.spaces().reader(bea.id, {kDevice, "personal-bea", row.adaAlone ? std::nullopt : std::optional(kFamily)});
    // The 3 is the family space's authority revision before the departure; the broadcast and the
    // stored status must both show 4 afterwards.
    services.spaces().spaceStatus(kFamily, {true, 1, 3, Json::array()});
    Announcements heard(services, ada, {kFamily, "personal-ada", "personal-bea"});

    const Json reply = row.depart(services, ada, bea);
    ASSERT_TRUE(reply.is_object()) << reply.dump();
    EXPECT_EQ(heard.next(kFamily), Json({{"kind", "membership"}, {"revision", 4}}).dump());
    EXPECT_EQ(services.spaces().statusOf(kFamily)->authorityRevision, 4);
    for (const std::string& space : {std::string("personal-ada"), std::string("personal-bea")}) {
      const bool told = std::find(row.left.begin(), row.left.end(), space) != row.left.end();
      if (told) EXPECT_EQ(heard.next(space), Json({{"kind", "membership"}, {"revision", 1}}).dump()) << space;
      // Sent to told and untold spaces alike. When Ada ends it alone, "personal-ada" yields the
      // membership message and then the marker, while "personal-bea" yields the marker at once.
      // That proves silence without waiting for a timeout, and also that a told space heard only
      // one announcement.
      services.realtime().broadcast("realtime:space:" + space, "authority_changed", Json::parse(marker));
      EXPECT_EQ(heard.next(space), marker) << space;
    }
    services.stop();
  }
}

}  // namespace
}  // namespace vorla::localservices::family_members_state_test
