#pragma once
// Every local stand-in in one object, wired as the application meets the real services: the
// backend with the app and account functions, the connectors function, the recipient-list,
// family setup and runner, family member and access-request, invitation and space-record procedures; the realtime stand-in, whose joins the backend's tokens open and on
// which space writes are broadcast; the runner's attested host with the runner behind it, which
// takes every live access token of the backend; the approved-release list origin, serving the
// program's own list; the model download origin; the analytics capture; the signed update
// feed. All on 127.0.0.1, plain http and ws except the runner host, the list origin and the
// update feed (https under the program's own CA).
//
// With a state directory, keys and certificates are made once and reused, and the stand-ins'
// state is read at start and saved after each change and at stop. Later stand-ins register
// their own state with `keep`. End-to-end tests start it in-process; `vorla-local-services`
// runs it as a program.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/analytics/capture_server.hpp"
#include "testing/backend/account_functions.hpp"
#include "testing/backend/app_functions.hpp"
#include "testing/backend/local_backend.hpp"
#include "testing/connectors/connectors_stand_in.hpp"
#include "testing/download/download_origin.hpp"
#include "testing/family_setup/devices_stand_in.hpp"
#include "testing/family_setup/family_members_stand_in.hpp"
#include "testing/family_setup/family_setup_stand_in.hpp"
#include "testing/invitations/invitations_stand_in.hpp"
#include "testing/lists/list_stand_in.hpp"
#include "testing/push/push_relay.hpp"
#include "testing/realtime/local_realtime.hpp"
#include "testing/runner/local_runner.hpp"
#include "testing/runner/runner_test_host.hpp"
#include "testing/space/space_record_stand_in.hpp"
#include "testing/state/state_directory.hpp"
#include "testing/updates/updates_stand_in.hpp"

namespace vorla::localservices {

// The ports a service can keep across restarts: from 20000 up to the start of the kernel's
// ephemeral range, where the kernel hands out none on its own (to an outgoing connection or a
// server listening on port 0). Their first and last; none when the range leaves no such room.
std::optional<std::pair<int, int>> keepablePorts();

// A kept port is claimed for its state directory in a folder private to this user, one for the
// whole computer as its ports are (/tmp/vorla-local-services-ports-UID), so that the stand-ins
// of another state directory (a test run beside `scripts/run`, or two tests at once, each with
// its own runtime and temporary folders) never pick it while its own services are stopped for a
// moment. A claim lasts while its state directory is there and its saved ports name the port (or
// are not saved yet). True when `port` is now claimed for `stateDirectory`, false when another
// state directory keeps it. A folder that is not this user's alone claims nothing and keeps
// nothing from the caller.
std::filesystem::path keptPortClaims();
bool claimKeptPort(int port, const std::filesystem::path& stateDirectory,
                   const std::filesystem::path& claims = keptPortClaims());

struct LocalServicesOptions {
  // None: everything in memory, fresh keys.
  std::optional<std::filesystem::path> stateDirectory;
  // Ports by service name (see LocalServices::serviceNames). A missing name listens where it
  // listened at the last start on the state directory, as a real service keeps its address (a
  // device's saved connection to the family's host names the runner's origin); else, or when
  // another program holds that port now (reported), on a free port.
  std::map<std::string, int> ports;
  // Where kept ports are claimed (see claimKeptPort).
  std::filesystem::path portClaims = keptPortClaims();
  // Told of what could not be saved (the message names the file).
  std::function<void(const std::string&)> report;
};

class LocalServices {
 public:
  // "backend", "realtime", "runner", "release_list", "downloads", "analytics", "updates".
  static const std::vector<std::string>& serviceNames();
  // The evidence digest the runner host attests and the router digest the list approves.
  static const std::string& runnerDigest();
  static const std::string& routerDigest();

  // Starts every stand-in. Throws std::runtime_error (a port in use, say) or StateFileError (a
  // state file that cannot be used, named in the message); nothing is written then.
  explicit LocalServices(LocalServicesOptions options = {});
  ~LocalServices();
  LocalServices(const LocalServices&) = delete;
  LocalServices& operator=(const LocalServices&) = delete;

  LocalBackend& backend() { return *backend_; }
  LocalAppFunctions& appFunctions() { return *appFunctions_; }
  LocalAccountFunctions& accountFunctions() { return *accountFunctions_; }
  ConnectorsStandIn& connectors() { return *connectors_; }
  ListStandIn& lists() { return *lists_; }
  FamilySetupStandIn& familySetup() { return *familySetup_; }
  DevicesStandIn& devices() { return *devices_; }
  FamilyMembersStandIn& familyMembers() { return *familyMembers_; }
  InvitationsStandIn& invitations() { return *invitations_; }
  SpaceRecordStandIn& spaces() { return *spaces_; }
  LocalRealtime& realtime() { return *realtime_; }
  RunnerTestHost& runnerHost() { return *host_; }
  LocalRunner& runner() { return *runner_; }
  ListOrigin& releaseList() { return *listOrigin_; }
  DownloadOrigin& downloads() { return *downloads_; }
  CaptureServer& analytics() { return *analytics_; }
  // The backend's push relay, reading push-token records with the space keys the runner holds.
  UpdatesStandIn& updates() { return *updates_; }
  PushRelay& pushRelay() { return *pushRelay_; }

  // A scripted push to the account of `email`, relayed to each of its active push-token
  // records; an empty object id names the account's personal conversation with the latest
  // activity. Throws std::invalid_argument when there is no such account or conversation, or
  // the push is refused by the relay.
  std::vector<PushDelivery> relayPush(const std::string& email, ScriptedPush push);

  // Reads `name` from the state directory into `state` and saves it from now on (nothing
  // without a directory). A later stand-in calls it once, before clients come.
  void keep(const std::string& name, SavedState& state);
  // Tells the saver that a stand-in outside the loopback servers changed its state.
  // Offers the runner to each family created since, once (an offer or enrollment stays).
  void offerToNewFamilies();
  void changed();

  // {"backend": origin, ...} in serviceNames() order.
  nlohmann::ordered_json origins() const;
  // What a client needs to reach and trust the services; public material only.
  nlohmann::ordered_json servicesDocument() const;
  // Where servicesDocument() was written (none without a state directory).
  std::optional<std::filesystem::path> servicesFile() const;
  // The version of the release list served now.
  std::uint64_t releaseListVersion() const { return listVersion_; }
  // The list anchor's and evidence authority's public keys, base64.
  std::string listAnchor() const;
  std::string evidenceAuthority() const;
  const std::string& publishableKey() const { return publishableKey_; }

  // Ends the runner's turns that have generated for ten seconds with no device reading them (a
  // host generates on its own), and saves. The program calls it every second.
  void finishAbandonedTurns();

  // Re-issues a TLS certificate that lapses within two days (the runner host's and the list
  // origin's) and keeps the new one. The program calls it now and then.
  void renewCertificates();

  // Stops every server, then saves the state one last time; true when everything was saved.
  // The destructor does it too.
  bool stop();

 private:
  struct Keys;

  void loadOrMakeKeys();
  void saveKeys();
  int portOf(const std::string& name) const;
  void loadRememberedPorts();
  // `make(port)` on the port `name` listens on; a remembered port that cannot be had is
  // reported and a free one taken instead.
  template <class Make>
  auto listenAs(const std::string& name, Make make) -> decltype(make(0));
  // {"backend": port, ...} in serviceNames() order.
  nlohmann::ordered_json ports() const;
  void publishReleaseList();

  LocalServicesOptions options_;
  std::unique_ptr<StateDirectory> directory_;
  std::unique_ptr<StateKeeper> keeper_;
  std::unique_ptr<Keys> keys_;
  std::string publishableKey_;
  std::map<std::string, int> remembered_;
  std::uint64_t listVersion_ = 0;
  bool stopped_ = false;

  std::unique_ptr<LocalBackend> backend_;
  std::unique_ptr<LocalAppFunctions> appFunctions_;
  std::unique_ptr<LocalAccountFunctions> accountFunctions_;
  std::unique_ptr<ConnectorsStandIn> connectors_;
  std::unique_ptr<ListStandIn> lists_;
  std::unique_ptr<FamilySetupStandIn> familySetup_;
  std::unique_ptr<DevicesStandIn> devices_;
  std::unique_ptr<LocalRealtime> realtime_;
  std::unique_ptr<SpaceRecordStandIn> spaces_;
  std::unique_ptr<FamilyMembersStandIn> familyMembers_;
  std::unique_ptr<InvitationsStandIn> invitations_;
  std::unique_ptr<RunnerTestHost> host_;
  std::unique_ptr<LocalRunner> runner_;
  // Held while new families get the runner's offer.
  std::mutex offerMutex_;
  std::unique_ptr<ListOrigin> listOrigin_;
  std::unique_ptr<DownloadOrigin> downloads_;
  std::unique_ptr<CaptureServer> analytics_;
  std::unique_ptr<PushRelay> pushRelay_;
  std::unique_ptr<UpdatesStandIn> updates_;
};

}  // namespace vorla::localservices
