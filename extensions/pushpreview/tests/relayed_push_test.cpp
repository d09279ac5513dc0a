// Pushes the backend's relay sends to the endpoints of an account's push-token records (sealed
// with the application's own codec), read as this service reads a distributor's message and
// opened with its own codec.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extensions/pushpreview/notification_service.hpp"
#include "extensions/pushpreview/push_preview.hpp"
#include "platform/bytes/hex.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/space_record_kind.hpp"
#include "shared/model/uuid.hpp"
#include "shared/services/push/push_token_payload.hpp"
#include "testing/backend/local_backend.hpp"
#include "testing/loopback/listening.hpp"
#include "testing/push/push_relay.hpp"
#include "testing/space/space_record_factory.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::ext::relayed_push_test {
namespace {

using localservices::PushDelivery;
using platform::Bytes;

constexpr const char* kAccount = "0b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e";
constexpr const char* kPersonal = "6f1c2a3b-4d5e-4f60-8172-839405a6b7c8";
constexpr const char* kChat = "0a1b2c3d-4e5f-4061-9273-8495a6b7c8d9";

// The distributor's side: every POST to "/push/<n>" is recorded and accepted.
class Endpoints {
 public:
  // The port is bound before the server starts to listen, so url() is valid as soon as the
  // constructor returns. The route matches digits after "/push/" and answers 201, the status that
  // the relay's outcome "sent 201" repeats.
  Endpoints() {
    server_.Post(R"(/push/\d+)", [this](const httplib::Request& request, httplib::Response& response) {
      // The handler runs on the server's side while the test reads posts() on its own thread, so
      // both take the mutex.
      std::lock_guard lock(mutex_);
      posts_.push_back({request.path, request.body});
      response.status = 201;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    localservices::startListening(server_, thread_);
  }
  ~Endpoints() {
    // stop() has to come before join(): it ends the listening loop that the thread is running, and
    // without it join() would wait for good. The join in turn keeps a handler from touching
    // members that are being destroyed.
    server_.stop();
    thread_.join();
  }
  std::string url(int n) const { return "http://127.0.0.1:" + std::to_string(port_) + "/push/" + std::to_string(n); }
  struct Post {
    std::string path;
    std::string body;
  };
  // Returns a copy made under the lock, so the caller can go through it while further requests
  // arrive.
  std::vector<Post> posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<Post> posts_;
};

// A port bound and never listened on: a connection to it is refused at once.
class RefusingPort {
 public:
  // The port is left at 0, so the system picks a free one, and getsockname() reads back which. The
  // socket stays open for the object's lifetime, which keeps the port taken: nothing else can
  // start listening there and accept the connection.
  RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    // The socket address holds the port in network byte order.
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() { ::close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/push/9"; }

 private:
  int fd_;
  int port_ = 0;
};

class RelayedPushThreads : public ::testing::Test {
 protected:
  struct Device {
    localservices::TestDevice device;
    Bytes pushSeed;
    std::string pushPublicKeyHex;
    // The service's secret for this device, as the keychain item holds it.
    PushPreviewSecret secret() const {
      Bytes stored{1};
      const Bytes id = model::uuidToBytes(device.keyId);
      stored.insert(stored.end(), id.begin(), id.end());
      stored.insert(stored.end(), pushSeed.begin(), pushSeed.end());
      return *PushPreviewSecret::fromStored(stored);
    }
  };

  // The crypto box is initialised before device() derives a key pair with it.
  RelayedPushThreads() {
    crypto->initialize();
    spaces.reader(kAccount, {"11223344-5566-4778-899a-abbccddeeff0", kPersonal, std::nullopt});
    spaces.spaceStatus(kPersonal, {});
  }

  Device device(const char* keyId, std::uint8_t n) {
    // The seed is the byte n repeated 32 times, so keys are the same on each run. Devices in one
    // test need different numbers, or they would share a push key.
    Device made{localservices::SpaceRecordFactory::device(kAccount, kPersonal, keyId, n), Bytes(32, n), ""};
    made.pushPublicKeyHex = platform::toHex(crypto->seedKeypair(made.pushSeed).publicKey);
    return made;
  }

  // The device's PUSH_TOKEN record, signed by `signer` (the device itself unless told).
  void putRecord(const std::string& objectId, const Device& owner, const std::string& endpoint,
                 services::PushTokenState state, bool withKey, const Device* signer = nullptr) {
    // The payload names the owner, whoever signs. Without withKey the record has no public key,
    // and the relay then has nothing to seal a preview to.
    const services::PushTokenPayload payload(owner.device.keyId, endpoint, services::PushPlatform::MACOS,
                                             services::ApnsEnvironment::PRODUCTION, "1.0", "2026-12-23T09:00:00Z",
                                             "2026-12-23T09:00:00Z", state, "Europe/Berlin",
                                             withKey ? std::optional(owner.pushPublicKeyHex) : std::nullopt);
    const space::SpaceRecordMetadata metadata{
        kPersonal,    objectId, encryption::wireValue(encryption::SpaceRecordKind::PUSH_TOKEN),
        std::nullopt, 1,        1, kAccount, kAccount};
    const encryption::Head head{1, 1, encryption::ListBytes::zero(32)};
    // Signed with the owner's device key unless another signer is passed. With another signer the
    // payload and the signature name different devices, which is how the test makes a forged
    // record.
    spaces.put(factory.seal(metadata, payload.encode(), factory.deviceSigner((signer ? *signer : owner).device, head)));
  }

  // Each call makes a new relay over the same records. The callback hands out a space key for
  // kAccount alone; it uses the fixture's factory, so the relay must not outlive the fixture.
  localservices::PushRelay relay() {
    return localservices::PushRelay(spaces, [this](const std::string& account, const std::string& space,
                                                   std::int64_t epoch) -> std::optional<Bytes> {
      if (account != kAccount) return std::nullopt;
      return factory.spaceKey(space, epoch);
    });
  }

  std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  localservices::SpaceRecordFactory factory{crypto};
  localservices::LocalBackend backend;
  localservices::SpaceRecordStandIn spaces{backend};
  Endpoints endpoints;
};

// Five records give four deliveries: the revoked one is left out without a trace, while the
// unreachable and the unreadable one are reported as not sent. Two pushes reach the endpoints, one
// with a preview and one without.
TEST_F(RelayedPushThreads, EachActiveRecordGetsOnePushWhosePreviewOnlyItsDeviceOpens) {
  const Device laptop = device("21223344-5566-4778-899a-abbccddeeff1", 1);
  const Device old = device("31223344-5566-4778-899a-abbccddeeff2", 2);
  const Device away = device("41223344-5566-4778-899a-abbccddeeff3", 3);
  const Device keyless = device("51223344-5566-4778-899a-abbccddeeff4", 4);
  const RefusingPort refusing;
  const std::string laptopRecord = "a1000000-0000-4000-8000-000000000001";
  const std::string forged = "a1000000-0000-4000-8000-000000000005";
  // Each record gets its own path number, so the paths of the recorded posts tell which records
  // were used: 1 and 4 are expected, 2 (revoked) and 5 (forged) must not appear.
  putRecord(laptopRecord, laptop, endpoints.url(1), services::PushTokenState::ACTIVE, true);
  putRecord("a1000000-0000-4000-8000-000000000002", old, endpoints.url(2), services::PushTokenState::REVOKED, true);
  putRecord("a1000000-0000-4000-8000-000000000003", away, refusing.url(), services::PushTokenState::ACTIVE, true);
  putRecord("a1000000-0000-4000-8000-000000000004", keyless, endpoints.url(4), services::PushTokenState::ACTIVE,
            false);
  // A record naming the keyless device but signed by the laptop is not read.
  putRecord(forged, keyless, endpoints.url(5), services::PushTokenState::ACTIVE, true, &laptop);

  localservices::ScriptedPush push;
  push.objectId = kChat;
  push.previewTitle = "Dentist";
  push.previewBody = "Thursday at 3";
  const std::vector<PushDelivery> deliveries = relay().send(kAccount, push);

  ASSERT_EQ(deliveries.size(), 4u);
  // The last flag tells whether the push carried a preview: true here, and false below for the
  // keyless device, whose push was sent all the same.
  EXPECT_EQ(deliveries[0], (PushDelivery{laptopRecord, laptop.device.keyId, "sent 201", true, true}));
  EXPECT_EQ(deliveries[1].deviceKeyId, away.device.keyId);
  EXPECT_FALSE(deliveries[1].sent);
  // Only the start is compared, since the reason after "unreachable: " is not fixed.
  EXPECT_EQ(deliveries[1].outcome.rfind("unreachable: ", 0), 0u) << deliveries[1].outcome;
  EXPECT_EQ(deliveries[2], (PushDelivery{"a1000000-0000-4000-8000-000000000004", keyless.device.keyId, "sent 201",
                                         true, false}));
  // The device id is empty: what an unreadable record claims about its device is not repeated in
  // the report.
  EXPECT_EQ(deliveries[3], (PushDelivery{forged, "", "unreadable record", false, false}));

  // Only the active, readable records' endpoints were posted to, after the unreachable one.
  const auto posts = endpoints.posts();
  // The push to the keyless device comes after the refused connection, so one dead endpoint does
  // not stop the rest.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].path, "/push/1");
  EXPECT_EQ(posts[1].path, "/push/4");

  const auto sealed = contentOfPushMessage(posts[0].body);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->title, push.title);
  EXPECT_EQ(sealed->body, push.body);
  // The extension reads these keys as text, so a number or a missing key would keep the preview
  // shut.
  for (const char* key : {"v", "space_id", "object_id", "record_kind", "code"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(userInfoString(sealed->userInfo, key));
  }
  EXPECT_EQ(userInfoString(sealed->userInfo, "space_id"), std::optional<std::string>(kPersonal));
  EXPECT_EQ(userInfoString(sealed->userInfo, "object_id"), std::optional<std::string>(kChat));
  EXPECT_EQ(laptop.secret().open(sealed->userInfo), (PushPreview{"Dentist", "Thursday at 3"}));
  // The box was sealed to the laptop's public key and bound to its id, and the keyless device
  // differs in both.
  EXPECT_EQ(keyless.secret().open(sealed->userInfo), std::nullopt) << "bound to the laptop";

  // Without a published key the push carries the server's text alone.
  const auto plain = contentOfPushMessage(posts[1].body);
  ASSERT_TRUE(plain);
  // The push is not held back for want of a key; it goes out without "sealed" and shows the
  // server's body.
  EXPECT_FALSE(plain->userInfo.contains("sealed"));
  EXPECT_EQ(plain->body, push.body);
}

// The record is active, has a key and points at a live endpoint, so a request that got past the
// checks would leave a post behind.
TEST_F(RelayedPushThreads, AnAccountWithoutAPersonalSpaceOrAPreviewOutsideItsBoundsSendsNothing) {
  const Device laptop = device("21223344-5566-4778-899a-abbccddeeff1", 1);
  putRecord("a1000000-0000-4000-8000-000000000001", laptop, endpoints.url(1), services::PushTokenState::ACTIVE, true);
  localservices::ScriptedPush push;
  push.objectId = kChat;
  push.previewBody = "Thursday at 3";
  localservices::ScriptedPush empty = push;
  empty.previewBody = "";
  localservices::ScriptedPush nilObject = push;
  nilObject.objectId = "00000000-0000-0000-0000-000000000000";
  const struct {
    const char* name;
    const char* account;
    // The first row differs from a valid request only in its account, the second only in its
    // preview body, the third only in its object id.
    localservices::ScriptedPush push;
  } refused[] = {{"another account", "9b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e", push},
                 {"an empty preview", kAccount, empty},
                 {"a nil object", kAccount, nilObject}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    // A refused request throws instead of returning an empty list of deliveries, so a caller can
    // tell it from an account that has no records.
    EXPECT_THROW(relay().send(r.account, r.push), std::invalid_argument);
  }
  EXPECT_TRUE(endpoints.posts().empty());
}

}  // namespace
}  // namespace vorla::ext::relayed_push_test
