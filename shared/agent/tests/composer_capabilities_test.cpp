// The composer's tools: which built-in tools sign-in, network and settings allow, the
// connector capabilities from the connectors' discovery data with their logos, and naming a
// capability id whatever is enabled.

#include "shared/agent/composer_capabilities.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/settings/settings_store.hpp"
#include "shared/connectors/tests/connectors_test_support.hpp"
#include "shared/model/agent_tool/native_tool_capabilities.hpp"
#include "shared/services/vorla_settings_service.hpp"

namespace vorla::agent::composer_capabilities_test {
namespace {

using connectors::ConnectorsState;
using model::ToolCapability;

// The state and discovery data a test sets; every action refuses.
class StubConnectorsRepo final : public connectors::IConnectorsRepo {
 public:
  platform::Flow<connectors::ConnectorActionFailure> actionFailures() const override { return failures.asFlow(); }
  // Discovery data and state are set separately, so a test can tell which of the two the composer
  // read.
  std::optional<ConnectorsState> discoveryMetadata() const override { return discovery; }
  platform::StateStream<ConnectorsState> state() const override { return current.asStateStream(); }
  void cancelAuthorization() override { refuse(); }
  void clearDetail() override { refuse(); }
  void clearError() override { refuse(); }
  void completeAuthorization(const std::string&) override { refuse(); }
  void connect(const std::string&) override { refuse(); }
  void disconnect(const std::string&) override { refuse(); }
  void loadCatalog(bool) override { refuse(); }
  void loadDetail(const std::string&) override { refuse(); }
  void prepareCapabilities() override { refuse(); }
  void refresh() override { refuse(); }
  void refreshCapabilities() override { refuse(); }
  void refreshCatalog() override { refuse(); }
  void resetBrowsing() override { refuse(); }
  void search(const std::string&, const std::string&) override { refuse(); }
  void setProactive(const std::string&, bool) override { refuse(); }
  void setTab(connectors::ConnectorsTab) override { refuse(); }

  // Empty until a test sets it, so by default the composer lists no connector capabilities even
  // with this repository.
  std::optional<ConnectorsState> discovery;
  platform::MutableStateStream<ConnectorsState> current{ConnectorsState{}};
  platform::MutableSharedStream<connectors::ConnectorActionFailure> failures{0, 1};

 private:
  // Throwing makes a test fail if the composer ever triggers a connector action instead of just
  // reading.
  [[noreturn]] static void refuse() { throw platform::UnsupportedOperationError(); }
};

// The name is derived from the id, "abc" giving "Name of abc", so a test can tell a connector's
// name from a hint's.
model::dto::Connector connectorWithLogo(const std::string& id, std::optional<std::string> logo) {
  auto c = connectors::testing_support::connector(id, "Name of " + id);
  c.logoUrl = std::move(logo);
  return c;
}

// Each test starts signed in and online, with a real settings service over a file in its own
// temporary directory, which the destructor removes.
class ComposerCapabilitiesTest : public ::testing::Test {
 protected:
  ComposerCapabilitiesTest() {
    // `mkdtemp` replaces the six X characters in place, so it needs a writable buffer and not a
    // temporary's constant text.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-composer-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    settingsService = std::make_shared<services::VorlaSettingsService>(platform::SettingsStore::openFile(root / "suite.json"));
    settings = std::make_shared<services::SettingsRepo>(settingsService);
    auth->signIn("acct-A");
  }
  ~ComposerCapabilitiesTest() override { std::filesystem::remove_all(root); }

  // Each call makes a new composer over the same shared repositories, so changes made through
  // `auth`, `network` or the settings service show in the next call.
  ComposerCapabilities composer(bool withConnectors = true) {
    return ComposerCapabilities(settings, auth, network, withConnectors ? connectorsRepo : nullptr);
  }
  // Keeps the order, so comparisons with the result check the sequence as well as the contents.
  std::vector<std::string> ids(const std::vector<ToolCapability>& capabilities) {
    std::vector<std::string> out;
    for (const auto& capability : capabilities) out.push_back(capability.id);
    return out;
  }

  std::filesystem::path root;
  std::shared_ptr<services::VorlaSettingsService> settingsService;
  std::shared_ptr<services::SettingsRepo> settings;
  std::shared_ptr<connectors::testing_support::FakeAuthRepo> auth =
      std::make_shared<connectors::testing_support::FakeAuthRepo>();
  // Starts online: the connector test expects connector entries without calling `update` first.
  std::shared_ptr<inference::NetworkStatusRepo> network = std::make_shared<inference::NetworkStatusRepo>(true, false);
  std::shared_ptr<StubConnectorsRepo> connectorsRepo = std::make_shared<StubConnectorsRepo>();
};

TEST_F(ComposerCapabilitiesTest, BuiltInToolsFollowSignInNetworkAndSettings) {
  const std::vector<std::string> all = {"search", "weather", "places", "sports", "location"};
  struct Row {
    bool signedIn;
    bool online;
    bool webTools;
    bool location;
    std::vector<std::string> expected;
  };
  // Two rows are less obvious. Signed in with web tools on and location off still lists
  // "location", because web tools enable "resolve_location". Signed out with web tools and
  // location both on lists nothing but "location", since web tools also need an account.
  const std::vector<Row> rows = {
      {true, false, true, true, {}},     {false, false, false, true, {}},
      {true, true, true, false, all},    {true, true, false, true, {"location"}},
      {true, true, false, false, {}},    {false, true, true, true, {"location"}},
      {false, true, false, false, {}},   {false, true, true, false, {}},
  };
  for (const auto& row : rows) {
    // The rows share one fixture, so each sets all four inputs again and nothing carries over from
    // the row before.
    row.signedIn ? auth->signIn("acct-A") : auth->signOut();
    network->update(row.online);
    settingsService->setWebToolsEnabled(row.webTools);
    settingsService->setEnabledToolIds(row.location ? platform::OrderedSet<std::string>{"get_location"}
                                                    : platform::OrderedSet<std::string>{});
    // Built without connectors, so the lists hold built-in tools alone. The four flags are printed
    // as digits to identify a failing row, for example 1101.
    EXPECT_EQ(ids(composer(false).capabilities()), row.expected)
        << row.signedIn << row.online << row.webTools << row.location;
  }

  // Only "get_location" enables the location pair, "resolve_location" alone does not.
  auth->signIn("acct-A");
  // Web tools must be off here: for a signed-in user they would enable "resolve_location" by
  // themselves and hide what is being checked.
  settingsService->setWebToolsEnabled(false);
  settingsService->setEnabledToolIds({"resolve_location"});
  EXPECT_EQ(ids(composer().capabilities()), std::vector<std::string>{});
}

TEST_F(ComposerCapabilitiesTest, ConnectorHintsComeFirstWithTheirLogos) {
  ConnectorsState state;
  state.capabilities = {{"mail", "Mail", "Reads mail", {}}, {"notes", "Notes", "Your notes", {}},
                        {"unknown", "Unknown", "", {}}};
  // Covers each source of a logo: "mail" has one in both lists, "notes" has one in the catalogue
  // alone, and "unknown" is in neither list.
  state.connectors = {connectorWithLogo("mail", "https://cdn.example.test/mail.png"), connectorWithLogo("notes", {})};
  state.catalog.connectors = {connectorWithLogo("mail", "https://cdn.example.test/other.png"),
                              connectorWithLogo("notes", "https://cdn.example.test/notes.png")};
  // Just the discovery data is set and `current` keeps its default, so the hints below can come
  // from nowhere else.
  connectorsRepo->discovery = state;

  const auto result = composer().capabilities();
  // The five built-in entries rest on web tools being on in a settings file that nothing has
  // written to yet.
  ASSERT_EQ(ids(result), (std::vector<std::string>{"connector:mail", "connector:notes", "connector:unknown", "search",
                                                   "weather", "places", "sports", "location"}));
  EXPECT_EQ(result[0], (ToolCapability{"connector:mail", "Mail", "Reads mail", "blocks",
                                       "https://cdn.example.test/mail.png"}));
  // The first match counts even without a logo; a connector in neither list gets the service's.
  EXPECT_EQ(result[1].logoUrl, "https://logos.vorla.app/api/notes");
  EXPECT_EQ(result[2].logoUrl, "https://logos.vorla.app/api/unknown");
  EXPECT_EQ(ComposerCapabilities(settings, auth, network, connectorsRepo, "http://127.0.0.1:9")
                .capabilities()[2]
                .logoUrl,
            "http://127.0.0.1:9/api/unknown");

  // Signed out, offline or without discovery data: no connector part.
  connectorsRepo->discovery.reset();
  EXPECT_EQ(ids(composer().capabilities()).front(), "search");
  // The discovery data is put back before going offline, so the empty result is due to the network
  // and not to missing hints.
  connectorsRepo->discovery = state;
  network->update(false);
  EXPECT_EQ(ids(composer().capabilities()), std::vector<std::string>{});
}

TEST_F(ComposerCapabilitiesTest, KnownNamesAnyResolvableId) {
  // With web tools off and no network, `capabilities` would offer none of these, yet `known` must
  // still name them.
  settingsService->setWebToolsEnabled(false);
  network->update(false);
  EXPECT_EQ(composer().known("search"), model::NativeToolCapabilities::instance().find("search"));
  EXPECT_EQ(composer().known("nothing"), std::nullopt);

  ConnectorsState state;
  // The hint carries a description and a name that differs from the connector's, so the "mail"
  // check below shows that the hint's name is taken and its description dropped.
  state.capabilities = {{"mail", "Mail hint", "Reads mail", {}}};
  state.catalog.connectors = {connectorWithLogo("abc", "https://cdn.example.test/abc.png"),
                              connectorWithLogo("mail", {})};
  connectorsRepo->current.set(state);  // the state itself, not the discovery data
  EXPECT_EQ(composer().known("connector:abc"),
            (ToolCapability{"connector:abc", "Name of abc", "", "blocks", "https://cdn.example.test/abc.png"}));
  EXPECT_EQ(composer().known("connector:mail"),
            (ToolCapability{"connector:mail", "Mail hint", "", "blocks", "https://logos.vorla.app/api/mail"}));
  EXPECT_EQ(composer().known("connector:zzz"), std::nullopt);
  // The id resolves in the state, so its absence here comes from the missing repository alone.
  EXPECT_EQ(composer(false).known("connector:abc"), std::nullopt);
}

}  // namespace
}  // namespace vorla::agent::composer_capabilities_test
