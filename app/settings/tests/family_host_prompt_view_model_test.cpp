// The family host prompt over a fake host repository reached through a process container of the
// test's own: the state applied at construction, the phases the composer presents, what each
// property follows, the release, and the composer's calls.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <optional>
#include <vector>

#include "app/settings/family_host_prompt_view_model.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/family/tests/family_host_fakes.hpp"

namespace vorla::app::family_host_prompt_view_model_test {
namespace {

using family::FamilyHostState;
using family::RunnerSettingsPhase;
using family::RunnerSettingsSnapshot;
using family::testing::FakeFamilyHostRepo;
using family::testing::hostIdentity;
using family::testing::personalGrant;
using platform::uitest::nextMainTurns;
using platform::uitest::waitUntil;

// One family id for the snapshots and the host identities, so that a grant or a replacement made
// from it belongs to the family the snapshot names.
const std::string kFamily = "33333333-3333-4333-8333-333333333333";

// The baseline that the phase cases copy and then change in one or two fields. Left unchanged it
// has a family but no connected host, so its phase is CONNECT_HOST.
RunnerSettingsSnapshot readyFamily() { return family::testing::readyFamily(kFamily); }
using family::testing::withSnapshot;

// The view models here are built without arguments and find their repository in the process-wide
// container. The fixture therefore owns the container's lifetime as well as the fake, and a test
// steers the view model by setting `hosts->published`.
class FamilyHostPromptViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The container is global to the process, so whatever an earlier test left in it is dropped
    // before this test starts its own.
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    // The factory hands out the fixture's own fake instead of making a new one. A view model then
    // listens to the same object the test publishes to and whose recorded calls it reads.
    module->single<family::IFamilyHostRepo>(
        [this](platform::Container&) -> std::shared_ptr<family::IFamilyHostRepo> { return hosts; });
    platform::Container::startGlobal({module});
  }
  // The factory captured `this`, so the container goes here, while the fixture and its fake still
  // exist.
  void TearDown() override { platform::Container::resetGlobalForTesting(); }

  // Publishes `state` and waits until `viewModel` shows it.
  bool publish(const FamilyHostState& state, const FamilyHostPromptViewModel& viewModel) {
    // The wait ends as soon as the four mirrored values match. A state with the same four values
    // as the one already shown passes at once, so success proves a delivery only when at least one
    // of them differs.
    hosts->published.set(state);
    return waitUntil([&] { return shows(viewModel, state); });
  }
  // Compares just what the view model mirrors. The expected phase comes from
  // `family::composerPhase`, the rule over the whole state, so tests that care about a particular
  // phase also compare it with a literal.
  static bool shows(const FamilyHostPromptViewModel& viewModel, const FamilyHostState& state) {
    return viewModel.isFixing() == state.fixing && viewModel.fixFailed() == state.fixFailed &&
           viewModel.isRefreshing() == state.refreshing && viewModel.phase() == family::composerPhase(state);
  }

  // Created with the fixture, before SetUp runs, so a test can set the first state before it
  // builds a view model.
  std::shared_ptr<FakeFamilyHostRepo> hosts = std::make_shared<FakeFamilyHostRepo>();
};

TEST_F(FamilyHostPromptViewModelTest, StartsFromTheRepositorysCurrentStateBeforeAnyDelivery) {
  // An empty snapshot names no family, which gives FAMILY_REQUIRED. With the three flags raised as
  // well, all four values differ from those of a default state, so a constructor that ignored the
  // repository would fail each check below.
  FamilyHostState fixing = withSnapshot(RunnerSettingsSnapshot{});
  fixing.fixing = true;
  fixing.fixFailed = true;
  fixing.refreshing = true;
  hosts->published.set(fixing);

  FamilyHostPromptViewModel viewModel;
  // No main-thread turn has run yet: these come from the synchronous read.
  EXPECT_TRUE(viewModel.isFixing());
  EXPECT_TRUE(viewModel.fixFailed());
  EXPECT_TRUE(viewModel.isRefreshing());
  EXPECT_EQ(viewModel.phase(), RunnerSettingsPhase::FAMILY_REQUIRED);
  // The same pointer, not an equal object: the container resolved to the fixture's fake.
  EXPECT_EQ(viewModel.hosts(), hosts);
  // QML sees the phase as the enumerator's name in a string, while C++ gets an optional enum.
  EXPECT_EQ(viewModel.property("phase").toString(), "FAMILY_REQUIRED");

  // The mirror then follows the stream.
  ASSERT_TRUE(publish(FamilyHostState{}, viewModel));
  EXPECT_FALSE(viewModel.isFixing());
  EXPECT_FALSE(viewModel.fixFailed());
  EXPECT_FALSE(viewModel.isRefreshing());
  EXPECT_FALSE(viewModel.phase());
  // No phase is a null variant and not an empty string, so QML can tell "nothing to present" from
  // a name.
  EXPECT_TRUE(viewModel.property("phase").isNull());
}

TEST_F(FamilyHostPromptViewModelTest, EachHostPhaseGivesTheComposersPhaseOrNone) {
  // Both grants are made for this identity. The replacement below uses different arguments, so it
  // counts as another host of the same family.
  const auto host = hostIdentity(kFamily, 1);
  auto noFamily = readyFamily();
  noFamily.familyId.reset();
  auto held = readyFamily();
  held.familyHeld = true;
  auto waiting = readyFamily();
  waiting.familyReady = false;
  auto needsHost = readyFamily();
  // Connected and approved just like `ready` further down; the replacement identity is the one
  // difference. That field alone turns "no phase" into REPLACE_HOST.
  auto replacement = readyFamily();
  replacement.connected = true;
  replacement.personalAccess = personalGrant(host, "approved");
  replacement.replacementIdentity = hostIdentity(kFamily, 2, '2');
  auto pendingGrant = readyFamily();
  pendingGrant.connected = true;
  pendingGrant.personalAccess = personalGrant(host, "pending");
  // Copied from the pending case so that only the grant differs: "pending" gives PERSONAL_ACCESS,
  // "approved" gives no phase.
  auto ready = pendingGrant;
  ready.personalAccess = personalGrant(host, "approved");
  FamilyHostState unreadable;  // reading failed before any snapshot was known
  unreadable.failed = true;

  struct Case {
    const char* name;
    FamilyHostState state;
    std::optional<RunnerSettingsPhase> expected;
  };
  const std::vector<Case> cases = {
      {"no family", withSnapshot(noFamily), RunnerSettingsPhase::FAMILY_REQUIRED},
      {"held family", withSnapshot(held), RunnerSettingsPhase::FAMILY_HELD},
      {"waiting family", withSnapshot(waiting), RunnerSettingsPhase::FAMILY_WAITING},
      {"no host connected", withSnapshot(needsHost), RunnerSettingsPhase::CONNECT_HOST},
      {"replacement host", withSnapshot(replacement), RunnerSettingsPhase::REPLACE_HOST},
      {"grant not approved", withSnapshot(pendingGrant), RunnerSettingsPhase::PERSONAL_ACCESS},
      {"ready", withSnapshot(ready), std::nullopt},
      {"no snapshot yet (loading)", FamilyHostState{}, std::nullopt},
      {"no snapshot after a failed read (unavailable)", unreadable, std::nullopt},
  };

  // Each state read at construction and each state delivered later give the same answer; the
  // states are delivered after a presented phase so that a missing change would show.
  FamilyHostPromptViewModel following;
  // `following` lives through the whole table and receives each state as a delivery, while `built`
  // is new in each turn and reads the state in its constructor.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hosts->published.set(c.state);
    // Built after the state is set and checked without a wait, so its answer can come only from
    // the read at construction.
    FamilyHostPromptViewModel built;
    EXPECT_EQ(built.phase(), c.expected);
    EXPECT_EQ(built.property("phase").isNull(), !c.expected);

    // Returns to FAMILY_REQUIRED between cases. The last three cases all expect no phase; without
    // this step the second and third would pass even if their states were never applied.
    ASSERT_TRUE(publish(withSnapshot(noFamily), following));
    ASSERT_TRUE(publish(c.state, following));
    EXPECT_EQ(following.phase(), c.expected);
    if (c.expected) {
      // The property must carry the described enumerator name. A value without a description would
      // give the empty fallback here and so fail against a real name.
      EXPECT_EQ(following.property("phase").toString().toStdString(),
                boost::describe::enum_to_string(*c.expected, ""));
    } else {
      EXPECT_TRUE(following.property("phase").isNull());
    }
  }
}

TEST_F(FamilyHostPromptViewModelTest, EachFlagFollowsItsOwnFieldAndAnnouncesOnlyItsChange) {
  FamilyHostState base = withSnapshot(readyFamily());
  // Published before construction, so the view model starts from it and the spies begin at zero. A
  // repeated delivery of this same state must not raise a signal either, or the first counts would
  // be off.
  hosts->published.set(base);
  FamilyHostPromptViewModel viewModel;
  QSignalSpy phase(&viewModel, &FamilyHostPromptViewModel::phaseChanged);
  QSignalSpy fixing(&viewModel, &FamilyHostPromptViewModel::isFixingChanged);
  QSignalSpy failed(&viewModel, &FamilyHostPromptViewModel::fixFailedChanged);
  QSignalSpy refreshing(&viewModel, &FamilyHostPromptViewModel::isRefreshingChanged);
  // The order is phase, fixing, failed, refreshing, and the expected vectors below use it. Counts
  // add up over the test and are not cleared between steps.
  auto counts = [&] { return std::vector<qsizetype>{phase.count(), fixing.count(), failed.count(), refreshing.count()}; };

  // Two states differing only in `refreshing`: only isRefreshing changes.
  auto refreshingState = base;
  refreshingState.refreshing = true;
  ASSERT_TRUE(publish(refreshingState, viewModel));
  EXPECT_TRUE(viewModel.isRefreshing());
  EXPECT_FALSE(viewModel.isFixing());
  EXPECT_FALSE(viewModel.fixFailed());
  // Still the phase from `base`: a refresh in progress does not hide or change what the composer
  // presents.
  EXPECT_EQ(viewModel.phase(), RunnerSettingsPhase::CONNECT_HOST);
  EXPECT_EQ(counts(), (std::vector<qsizetype>{0, 0, 0, 1}));

  // Fields the view model does not mirror change nothing (the state after it shows it was
  // delivered, as the stream keeps its order).
  auto counted = refreshingState;
  counted.fixesStarted = 3;
  counted.stage = family::HostSetupStage{};
  // Set directly because `publish` would prove nothing here: the four mirrored values equal those
  // already shown, so its wait would end at once.
  hosts->published.set(counted);
  auto fixingState = counted;
  fixingState.fixing = true;
  ASSERT_TRUE(publish(fixingState, viewModel));
  // Only the fixing count moved, from 0 to 1. The 1 for refreshing is left from the step before.
  EXPECT_EQ(counts(), (std::vector<qsizetype>{0, 1, 0, 1}));

  auto failedState = fixingState;
  failedState.fixing = false;
  failedState.fixFailed = true;
  ASSERT_TRUE(publish(failedState, viewModel));
  EXPECT_FALSE(viewModel.isFixing());
  EXPECT_TRUE(viewModel.fixFailed());
  // Fixing went up and then down, hence 2; the failure was raised once, hence 1. The phase stayed
  // at CONNECT_HOST throughout and has announced nothing.
  EXPECT_EQ(counts(), (std::vector<qsizetype>{0, 2, 1, 1}));
}

TEST_F(FamilyHostPromptViewModelTest, OneStateIsAppliedFixingFirstAndPhaseLast) {
  FamilyHostPromptViewModel viewModel;
  // Starts from lowered flags and CONNECT_HOST, so that the state published later changes all four
  // values. The handlers are connected after this, which keeps its own signals out of `order`.
  ASSERT_TRUE(publish(withSnapshot(readyFamily()), viewModel));
  std::vector<std::string> order;
  QObject::connect(&viewModel, &FamilyHostPromptViewModel::isFixingChanged, [&] { order.push_back("isFixing"); });
  QObject::connect(&viewModel, &FamilyHostPromptViewModel::fixFailedChanged, [&] { order.push_back("fixFailed"); });
  QObject::connect(&viewModel, &FamilyHostPromptViewModel::isRefreshingChanged,
                   [&] { order.push_back("isRefreshing"); });
  QObject::connect(&viewModel, &FamilyHostPromptViewModel::phaseChanged, [&] {
    // The flags are already those of the same state when the phase is announced.
    EXPECT_TRUE(viewModel.isFixing() && viewModel.fixFailed() && viewModel.isRefreshing());
    order.push_back("phase");
  });
  // The empty snapshot moves the phase from CONNECT_HOST to FAMILY_REQUIRED. With an equal phase
  // there would be no phase signal and nothing to order.
  FamilyHostState everything = withSnapshot(RunnerSettingsSnapshot{});
  everything.fixing = true;
  everything.fixFailed = true;
  everything.refreshing = true;
  ASSERT_TRUE(publish(everything, viewModel));
  EXPECT_EQ(order, (std::vector<std::string>{"isFixing", "fixFailed", "isRefreshing", "phase"}));
}

TEST_F(FamilyHostPromptViewModelTest, AfterReleaseNoStateReachesTheViewModel) {
  // Proves that the stream did deliver. Without it, an unchanged counter could just mean that
  // nothing had been sent yet.
  FamilyHostPromptViewModel witness;  // a second owner, still shown
  auto released = std::make_unique<FamilyHostPromptViewModel>();
  int changes = 0;
  QObject::connect(released.get(), &FamilyHostPromptViewModel::isFixingChanged, [&] { ++changes; });
  // Lets deliveries queued by the two constructors run first, so what follows concerns only the
  // states published below.
  nextMainTurns();

  // A state published just before the release is on its way to the main thread when the view
  // model goes; neither it nor a later one reaches the released object, while the witness
  // still mirrors both.
  FamilyHostState fixing;
  fixing.fixing = true;
  hosts->published.set(fixing);
  // No main-thread turn runs between the publication and this reset, so the object is destroyed
  // while the delivery is still pending.
  released.reset();
  FamilyHostState failed;
  failed.fixFailed = true;
  // Waits for the later state on the witness. As the stream keeps its order, the earlier one has
  // had its turn by then.
  ASSERT_TRUE(publish(failed, witness));
  // A few more turns, in case a delivery meant for the released object comes after the witness's
  // own.
  nextMainTurns();
  EXPECT_EQ(changes, 0);
}

TEST_F(FamilyHostPromptViewModelTest, TheComposersCallsReachTheRepository) {
  FamilyHostPromptViewModel viewModel;
  viewModel.fix();
  viewModel.refreshInBackground(false);
  viewModel.refreshInBackground(true);
  // Calls by name through the meta-object, as QML does. If `fix` were not invokable this would do
  // nothing and the count below would stay at 1.
  QMetaObject::invokeMethod(&viewModel, "fix");
  EXPECT_EQ(hosts->fixCalls.value(), 2);
  // The argument is passed on unchanged and in call order.
  EXPECT_EQ(hosts->backgroundRefreshes.value(), (std::vector<bool>{false, true}));
  // Asking changes nothing the view model shows: that comes with the repository's next state.
  EXPECT_FALSE(viewModel.isFixing());
}

TEST_F(FamilyHostPromptViewModelTest, AViewReadsTheStateAndCallsTheRepository) {
  FamilyHostState fixing = withSnapshot(RunnerSettingsSnapshot{});
  fixing.fixing = true;
  hosts->published.set(fixing);
  // Declared before the view, so it is destroyed after it and the QML bindings do not outlive the
  // object they read.
  FamilyHostPromptViewModel viewModel;
  platform::uitest::QmlView view;
  // `prompt` is a required property, so it has to be supplied at creation along with the text. The
  // item tests the phase for both undefined and null before using it as a string, and it makes its
  // two calls once, on completion.
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Vorla.Settings
Item {
  required property FamilyHostPromptViewModel prompt
  readonly property bool cardShown: prompt.phase !== undefined && prompt.phase !== null
  readonly property string shownPhase: cardShown ? prompt.phase : ""
  readonly property bool working: prompt.isFixing
  Component.onCompleted: { prompt.fix(); prompt.refreshInBackground(false) }
}
)",
                            {{"prompt", QVariant::fromValue(&viewModel)}}))
      << view.errors().toStdString();
  // These bindings were evaluated while loading, so they show the state the view model read at
  // construction.
  EXPECT_EQ(view.root()->property("shownPhase").toString(), "FAMILY_REQUIRED");
  EXPECT_TRUE(view.root()->property("working").toBool());
  EXPECT_EQ(hosts->fixCalls.value(), 1);
  EXPECT_EQ(hosts->backgroundRefreshes.value(), (std::vector<bool>{false}));

  // Two steps, each one a visible change: first the phase moves to CONNECT_HOST and fixing ends,
  // then the phase disappears. The QML bindings must follow the change signals, as nothing reloads
  // the view.
  ASSERT_TRUE(publish(withSnapshot(readyFamily()), viewModel));
  ASSERT_TRUE(publish(FamilyHostState{}, viewModel));
  EXPECT_FALSE(view.root()->property("cardShown").toBool());
  EXPECT_FALSE(view.root()->property("working").toBool());
}

TEST_F(FamilyHostPromptViewModelTest, WithoutAStartedContainerConstructionFails) {
  // Undoes what SetUp started. The constructor has no repository to fall back on, so it must throw
  // instead of giving a prompt that shows nothing; the second reset in TearDown then finds no
  // container.
  platform::Container::resetGlobalForTesting();
  EXPECT_ANY_THROW(FamilyHostPromptViewModel{});
}

}  // namespace
}  // namespace vorla::app::family_host_prompt_view_model_test
