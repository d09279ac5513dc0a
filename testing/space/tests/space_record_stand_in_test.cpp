// The space procedures answer as the backend does for what nothing registered: an account
// with no registered device, a space with no status and one whose status is not writable; and a
// move the host makes as one step is saved whole.
#include "testing/space/space_record_stand_in.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/bytes/random.hpp"
#include "shared/encryption/protocol/space_record_kind.hpp"
#include "testing/backend/local_backend.hpp"

namespace vorla::localservices::space_record_stand_in_test {
namespace {

using Json = nlohmann::ordered_json;

class SpaceRecordStandInTest : public ::testing::Test {
 protected:
  SpaceRecordStandInTest() {
    const Json session = backend.issueSession("ada@example.test");
    token = session["access_token"];
    account = session["user"]["id"];
  }

  // The procedure's status and {"message"} word.
  std::pair<int, std::string> call(const std::string& procedure, const Json& parameters) {
    httplib::Client client(backend.url());
    const auto answered = client.Post("/rest/v1/rpc/" + procedure,
                                      httplib::Headers{{"apikey", backend.publishableKey()}, {"Authorization", "Bearer " + token}},
                                      parameters.dump(), "application/json");
    if (!answered) return {0, "no answer"};
    const Json body = Json::parse(answered->body, nullptr, false);
    return {answered->status, body.is_object() ? body.value("message", "") : ""};
  }

  Json put(const std::string& space, const std::string& object = platform::randomUuidV4()) const {
    return Json{{"p_space_id", space},
                {"p_object_id", object},
                {"p_kind", encryption::wireValue(encryption::SpaceRecordKind::CONVERSATION)},
                {"p_parent_id", nullptr},
                {"p_epoch", 1},
                {"p_expected_record_revision", 0},
                {"p_expected_authority_revision", 1},
                {"p_ciphertext", "\\x0102"}};
  }

  LocalBackend backend;
  SpaceRecordStandIn spaces{backend};
  std::string token;
  std::string account;
  const std::string personal = platform::randomUuidV4();
};

class SpaceRecordStandInThreads : public SpaceRecordStandInTest {};

TEST_F(SpaceRecordStandInTest, NothingIsReadOrWrittenForWhatTheBackendHasNotRegistered) {
  const Json status{{"p_space_id", personal}};
  // No device registered for the account: every procedure refuses it.
  EXPECT_EQ(call("space_status", status), std::make_pair(403, std::string("no device")));
  EXPECT_EQ(call("record_put", put(personal)), std::make_pair(403, std::string("no device")));

  spaces.reader(account, {platform::randomUuidV4(), personal, std::nullopt});
  const struct {
    const char* name;
    std::optional<bool> writable;  // none: no status
    std::pair<int, std::string> status;
    std::pair<int, std::string> written;
  } cases[] = {
      {"no status", std::nullopt, {404, "space_not_found"}, {404, "space_not_found"}},
      {"not writable", false, {200, ""}, {409, "space_not_writable"}},
      {"writable", true, {200, ""}, {200, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.writable) spaces.spaceStatus(personal, {*c.writable, 1, 1});
    EXPECT_EQ(call("space_status", status), c.status);
    const std::string object = platform::randomUuidV4();
    EXPECT_EQ(call("record_put", put(personal, object)), c.written);
    // Stored only where written; a refused write makes no status either.
    EXPECT_EQ(spaces.stored(personal, object).has_value(), c.written.first == 200);
    EXPECT_EQ(spaces.statusOf(personal).has_value(), c.writable.has_value());
  }
}

// The host moves a record from one space to another: a save made meanwhile holds the record in
// one space only, before the move or after it, never in both.
TEST_F(SpaceRecordStandInThreads, AMoveMadeAsOneBatchIsSavedWholeOrNotAtAll) {
  const std::string family = platform::randomUuidV4(), object = platform::randomUuidV4();
  const auto record = [&](const std::string& space) {
    return space::EncryptedSpaceRecord{space, object, encryption::wireValue(encryption::SpaceRecordKind::CONVERSATION),
                                       std::nullopt, 1, 1, account, account, "0102"};
  };
  ASSERT_EQ(spaces.putAt(record(personal), 0), std::optional<std::int64_t>(1));
  const auto spacesOf = [&](const Json& saved) {
    std::vector<std::string> where;
    for (const auto& r : saved.at("records"))
      if (r.value("object_id", "") == object) where.push_back(r.value("space_id", ""));
    return where;
  };
  std::future<Json> saved;
  {
    const SpaceRecordStandIn::Batch batch(spaces);
    ASSERT_TRUE(spaces.putMoved(record(family)));
    saved = std::async(std::launch::async, [&] { return spaces.saveState(); });
    // The save waits for the batch (a bound, not a pause: it must still be waiting).
    EXPECT_EQ(saved.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    spaces.remove(personal, object);
  }
  EXPECT_EQ(spacesOf(saved.get()), std::vector<std::string>{family});
}

}  // namespace
}  // namespace vorla::localservices::space_record_stand_in_test
