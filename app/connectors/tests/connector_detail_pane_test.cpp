// The detail column's rules: the content choice, the status line, the actions that fit each
// state of the open connector, and the Proactive row's texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/connectors/connector_detail_pane.hpp"

namespace vorla::app::connector_detail_pane_test {
namespace {

using connectors::ConnectorsState;
using model::dto::ConnectedAccount;

// Only the id, name and description are filled in; the tests rely on the defaults of
// ConnectorRecord for the rest and set the field they are about.
ConnectorRecord connector(const std::string& id, const std::string& name) {
  ConnectorRecord c;
  c.id = id;
  c.name = name;
  c.description = "About " + name;
  return c;
}

// The connectorId is fixed to "c" to match the connector that opened() puts in the detail. Leaving
// out proactive means an account with no flag at all, which the tests treat differently from
// "off".
ConnectedAccount account(const std::string& id, const std::string& status,
                         std::optional<std::string> proactive = std::nullopt) {
  return ConnectedAccount{.id = id, .connectorId = "c", .status = status, .proactive = std::move(proactive)};
}

// The usual starting point: signed in, with connector "c" open. A test then changes the few fields
// it is about.
ConnectorsState opened(std::vector<ConnectedAccount> accounts = {}) {
  ConnectorsState s;
  s.signedIn = true;
  s.detail = connector("c", "Notes");
  s.accounts = std::move(accounts);
  return s;
}

// One state is built up step by step without clearing earlier fields, so each step also shows
// which content outranks the one before.
TEST(ConnectorDetailPane, ContentChoiceAndRetry) {
  ConnectorsState s;
  // The whole struct is compared, so an empty pane must also leave its card and retry flag at
  // their defaults.
  EXPECT_EQ(connectorDetailPane(s, std::nullopt), (ConnectorDetailPane{.content = "empty"}));
  s.detailError = true;
  EXPECT_FALSE(connectorDetailPane(s, std::nullopt).showsRetry);  // nothing remembered to retry
  EXPECT_TRUE(connectorDetailPane(s, std::string("c")).showsRetry);
  // detailError is still true here, so this shows that loading outranks the error.
  s.detailLoading = true;
  EXPECT_EQ(connectorDetailPane(s, std::string("c")).content, "loading");
  s.detail = connector("c", "Notes");
  const auto pane = connectorDetailPane(s, std::string("c"));
  EXPECT_EQ(pane.content, "card");  // the detail wins over loading
  // The card is optional, so the test stops here if it is missing and doesn't dereference nothing
  // below.
  ASSERT_TRUE(pane.card);
  EXPECT_EQ(pane.card->connector.name, "Notes");
}

TEST(ConnectorDetailPane, StatusLine) {
  // An empty line means that no status line is expected at all, as when all accounts have failed.
  struct Case {
    const char* what;
    std::vector<ConnectedAccount> accounts;
    std::optional<std::string> authorizing;
    bool authRequired;
    std::optional<std::string> line;
  };
  // The cases fix an order. An active account decides first, then a running authorization or a
  // pending account, and the prompts to connect come when there are no accounts. In the case with
  // three accounts, "0" is skipped as expired, "1" is the first active one and has no flag, so the
  // line is plain "Connected" although "2" is on.
  const std::vector<Case> cases = {
      {"proactive on", {account("1", "active", "on")}, {}, true, "Connected · Proactive"},
      {"proactive off", {account("1", "active", "off")}, {}, true, "Connected · Proactive off"},
      // Only the first active account decides.
      {"first active without a flag", {account("0", "expired", "on"), account("1", "active"), account("2", "active", "on")},
       {}, true, "Connected"},
      {"authorizing", {}, "c", true, "Waiting for authorization"},
      {"authorizing beside an active account", {account("1", "active")}, "c", true, "Connected"},
      {"pending account", {account("1", "pending")}, {}, true, "Waiting for authorization"},
      {"no accounts", {}, {}, true, "Connect your account"},
      {"no accounts, none needed", {}, {}, false, "No account required"},
      {"all failed", {account("1", "expired"), account("2", "disabled")}, {}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    ConnectorsState s = opened(c.accounts);
    s.authorizationConnectorId = c.authorizing;
    s.detail->authRequired = c.authRequired;
    EXPECT_EQ(connectorStatusLine(s, *s.detail), c.line) << c.what;
  }
}

TEST(ConnectorDetailPane, ProactiveRowUsesTheFirstActiveAccountWithAFlag) {
  // Two active accounts without a flag give no Proactive row, so being connected is not enough to
  // show it.
  ConnectorsState s = opened({account("1", "active"), account("2", "active")});
  EXPECT_FALSE(connectorDetailCard(s, *s.detail).showsProactive);  // not a proactive connector
  // A flag on the second account brings up the row for "2", and "pending" already counts as on.
  s.accounts[1].proactive = "pending";
  auto card = connectorDetailCard(s, *s.detail);
  EXPECT_TRUE(card.showsProactive);
  EXPECT_EQ(card.proactiveAccountId, "2");
  EXPECT_TRUE(card.proactiveOn);
  // The status line follows a different rule from the row: it looks at account "1", the first
  // active one, which has no flag, so it doesn't mention Proactive.
  EXPECT_EQ(card.statusLine, "Connected");
  // The flag on an expired account still shows the row, but there is no active account to switch,
  // so the id stays empty.
  s.accounts = {account("1", "expired", "on")};
  card = connectorDetailCard(s, *s.detail);
  EXPECT_TRUE(card.showsProactive);
  EXPECT_FALSE(card.proactiveAccountId);
  // Going offline disables the row but doesn't hide it.
  s.online = false;
  EXPECT_TRUE(connectorDetailCard(s, *s.detail).proactiveDisabled);
}

TEST(ConnectorDetailPane, CategoriesAndAccessDetails) {
  ConnectorsState s = opened();
  // Permissions made up of nothing but white space count as none, so no access section opens with
  // an empty body.
  s.detail->permissions = " \n\t ";
  auto card = connectorDetailCard(s, *s.detail);
  EXPECT_FALSE(card.showsAccessDetails);
  EXPECT_TRUE(card.categories.empty());
  s.detail->permissions = "\n Reads your files\n";
  // Ids and order are kept, while each word of the label gets a capital: "developer tools" becomes
  // "Developer Tools".
  s.detail->categories = {{"dev", "developer tools"}, {"docs", "documents"}};
  card = connectorDetailCard(s, *s.detail);
  EXPECT_TRUE(card.showsAccessDetails);
  EXPECT_EQ(card.categories, (std::vector<DetailCategoryChip>{{"dev", "Developer Tools"}, {"docs", "Documents"}}));
}

TEST(ConnectorDetailPane, ActionsByState) {
  {
    // Authorizing: only the two authorization buttons, even beside accounts.
    ConnectorsState s = opened({account("1", "active")});
    // The authorization is for "c", the open connector, and that is what replaces the other
    // actions. The active account is left out of the card's rows, although the status line would
    // still say "Connected" for it.
    s.authorizationConnectorId = "c";
    s.busy = true;
    const auto card = connectorDetailCard(s, *s.detail);
    EXPECT_TRUE(card.authorizationPending);
    EXPECT_TRUE(card.busy);
    EXPECT_FALSE(card.showsUseInChat);
    EXPECT_TRUE(card.accounts.empty());
    EXPECT_FALSE(card.showsConnect);
  }
  {
    // Active, offline: the note, a disabled use-in-chat button, compact disconnect buttons.
    ConnectorsState s = opened({account("1", "active"), account("2", "expired")});
    // Offline, the actions stay on screen but are disabled, so the card keeps its shape when the
    // connection drops.
    s.online = false;
    s.disconnectingAccountId = "2";
    const auto card = connectorDetailCard(s, *s.detail);
    EXPECT_TRUE(card.showsUseInChat);
    EXPECT_TRUE(card.useInChatDisabled);
    EXPECT_EQ(card.offlineNote, "You’re offline. Reconnect to use or change this connection.");
    // The active account has no status text, while the expired one says why it doesn't work. The
    // fourth value is true for "2" alone, the account named in disconnectingAccountId; the last is
    // true for both rows.
    EXPECT_EQ(card.accounts, (std::vector<DetailAccountRow>{
                                 {"1", std::nullopt, true, false, true},
                                 {"2", std::string("Authorization expired"), true, true, true}}));
    // One expired account is enough for the note, even beside an active one.
    EXPECT_EQ(card.reconnectNote, "To reconnect, disconnect the old account and connect again.");
    EXPECT_FALSE(card.showsConnect);
  }
  {
    // Pending only: full disconnect buttons, no reconnect note.
    const ConnectorsState s = opened({account("1", "pending")});
    const auto card = connectorDetailCard(s, *s.detail);
    // A pending account is not an authorization in progress: authorizationConnectorId is unset, so
    // the row with its disconnect button appears and the authorization buttons don't.
    EXPECT_FALSE(card.authorizationPending);
    ASSERT_EQ(card.accounts.size(), 1u);
    EXPECT_FALSE(card.accounts[0].besidePrimaryAction);
    EXPECT_EQ(card.accounts[0].statusText, "Waiting for authorization");
    EXPECT_FALSE(card.reconnectNote);
  }
  {
    // All failed: the note, and no Connect while an account exists.
    const ConnectorsState s = opened({account("1", "expired"), account("2", "revoked")});
    const auto card = connectorDetailCard(s, *s.detail);
    // A revoked account gets this text, while an expired one gets "Authorization expired", as in
    // the offline block above.
    EXPECT_EQ(card.accounts[1].statusText, "Reconnect required");
    EXPECT_EQ(card.reconnectNote, "To reconnect, disconnect the old account and connect again.");
    EXPECT_FALSE(card.showsConnect);
  }
}

TEST(ConnectorDetailPane, ConnectButtonAndItsReason) {
  // Connect is shown in every case; what varies is whether it is disabled and whether a reason is
  // given. Signed out and busy disable it without a reason.
  struct Case {
    const char* what;
    bool online, signedIn, busy, otherAuthorization;
    bool disabled;
    std::optional<std::string> reason;
  };
  // The offline case also has another authorization pending, so it shows that the internet reason
  // wins when both apply.
  const std::vector<Case> cases = {
      {"free", true, true, false, false, false, std::nullopt},
      {"offline", false, true, false, true, true, "Connect to the internet to continue."},
      {"another pending", true, true, false, true, true, "Finish or cancel the connection already in progress."},
      {"signed out", true, false, false, false, true, std::nullopt},
      {"busy", true, true, true, false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    ConnectorsState s = opened();
    s.online = c.online;
    s.signedIn = c.signedIn;
    s.busy = c.busy;
    if (c.otherAuthorization) {
      // The authorization belongs to "other". Were it for "c", the card would show the
      // authorization buttons and no Connect.
      s.authorization = model::dto::ConnectionAuthorization{"conn_9", "https://connect.example.test/a"};
      s.authorizationConnectorId = "other";
    }
    // This makes the button show as loading in each case, even the free one where it stays
    // enabled: loading and disabled are separate flags.
    s.connectingConnectorId = "c";
    const auto card = connectorDetailCard(s, *s.detail);
    EXPECT_TRUE(card.showsConnect) << c.what;
    EXPECT_TRUE(card.connectLoading) << c.what;
    EXPECT_EQ(card.connectDisabled, c.disabled) << c.what;
    EXPECT_EQ(card.connectBlockedReason, c.reason) << c.what;
  }
  // Availability is tested without accounts, so nothing but the "retired" value can be what hides
  // Connect at the end.
  ConnectorsState s = opened();
  s.detail->availability = "setup_required";
  EXPECT_EQ(connectorDetailCard(s, *s.detail).availabilityNote,
            "This service needs additional configuration before it can connect to Vorla.");
  s.detail->availability = "retired";
  const auto card = connectorDetailCard(s, *s.detail);
  EXPECT_EQ(card.availabilityNote, "This service isn’t available to connect yet.");
  EXPECT_FALSE(card.showsConnect);
}

TEST(ConnectorDetailPane, ProactiveTexts) {
  // The wording follows the connector's id, not its name: "gmail" gives the mail text and
  // "googlecalendar" the calendar text, while "notes" gets the general one with its name put in.
  // Passing false adds the opening sentence about being connected.
  auto mail = connector("gmail", "Mail");
  EXPECT_EQ(proactiveExplanation(mail, false),
            "Once connected, Proactive is on. Vorla reads new mail as it arrives and suggests notes for you to okay.");
  EXPECT_EQ(proactiveExplanation(mail, true), "Vorla reads new mail as it arrives and suggests notes for you to okay.");
  EXPECT_EQ(proactiveExplanation(connector("googlecalendar", "Calendar"), true),
            "Vorla sees calendar changes as they happen and suggests notes for you to okay.");
  // A name is put in once, as plain text: a marker in it is not filled again.
  const auto odd = connector("notes", "Notes %1 %2");
  EXPECT_EQ(proactiveExplanation(odd, true),
            "Vorla looks at what’s new in Notes %1 %2 as it arrives and suggests notes for you to okay.");
  EXPECT_EQ(proactiveOffText("Notes %1"), "Off: Vorla only opens Notes %1 when you ask in a chat.");
}

}  // namespace
}  // namespace vorla::app::connector_detail_pane_test
