/*
 * Drives four small flow coordinators by calling their transitions directly and comparing the
 * state values that result. The notes cases come from a table of start state, action, expected
 * answer and expected state, while the agent link cases follow a run id that a start hands out and
 * later events must present. The app update and connectors cases watch a stream through a recorder
 * that drains its own manual dispatcher, so values arrive at points the test chooses. Coordinators
 * are built inside each test, so no state passes from one to the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "shared/flowcoordinator/agent_link_flow.hpp"
#include "shared/flowcoordinator/app_update_flow.hpp"
#include "shared/flowcoordinator/connectors_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"

namespace vorla::flowcoordinator::small_flows_test {
namespace {

// Every value a state stream delivers to one subscriber, in order.
template <class T>
class Recorder {
 public:
  // The callback captures `this`, so a Recorder has to stay at one address while subscribed. The
  // drain in the body delivers the value the stream already holds, which is why the expected lists
  // below begin with the initial state.
  explicit Recorder(const platform::StateStream<T>& stream)
      : subscription_(stream.subscribe(main_, [this](const T& value) { values_.push_back(value); })) {
    main_->drain();
  }
  // Reading is also a delivery point: tests call this and ignore the result to let one change
  // arrive before they make the next.
  const std::vector<T>& values() {
    main_->drain();
    return values_;
  }

 private:
  // Member order matters: the initializer of `subscription_` uses `main_`, and its callback writes
  // to `values_`, so both must exist first. Destruction runs in reverse and ends the subscription
  // before the vector goes.
  std::shared_ptr<platform::ManualDispatcher> main_ = std::make_shared<platform::ManualDispatcher>();
  std::vector<T> values_;
  platform::Subscription subscription_;
};

// ---- notes

const NoteKey kNoteA{"space-1", "a"};
const NoteKey kNoteB{"space-1", "b"};

TEST(NotesFlow, OperationsFromEveryStep) {
  using S = NotesFlowStep;
  const NotesFlowState idle{S::IDLE, std::nullopt};
  const NotesFlowState feed{S::FEED, std::nullopt};
  const NotesFlowState focusA{S::FOCUS, kNoteA};
  struct Row {
    const char* name;
    NotesFlowState from;
    std::function<bool(NotesFlowCoordinator&)> act;  // what back() answers; true for the others
    NotesFlowState to;
    bool answer = true;
  };
  // Adapts an action without a result to the bool signature of `act`. The constant true equals the
  // default `answer`, so the answer is a real check only in the rows that call back().
  auto run = [](auto fn) {
    return [fn](NotesFlowCoordinator& c) {
      fn(c);
      return true;
    };
  };
  // back() answers whether it moved: true from a note to the feed, false at the feed and at idle,
  // where the state stays as it was. noteReplaced() swaps the key only while a note is in focus;
  // at the feed it must not open one.
  const std::vector<Row> rows{
      {"start from idle", idle, run([](auto& c) { c.start(); }), feed},
      {"start at the feed", feed, run([](auto& c) { c.start(); }), feed},
      {"start at a note", focusA, run([](auto& c) { c.start(); }), focusA},
      {"open from idle", idle, run([](auto& c) { c.openNote(kNoteB); }), {S::FOCUS, kNoteB}},
      {"open at another note", focusA, run([](auto& c) { c.openNote(kNoteB); }), {S::FOCUS, kNoteB}},
      {"feed from a note", focusA, run([](auto& c) { c.showFeed(); }), feed},
      {"back at a note", focusA, [](auto& c) { return c.back(); }, feed, true},
      {"back at the feed", feed, [](auto& c) { return c.back(); }, feed, false},
      {"back at idle", idle, [](auto& c) { return c.back(); }, idle, false},
      {"replaced at a note", focusA, run([](auto& c) { c.noteReplaced(kNoteB); }), {S::FOCUS, kNoteB}},
      {"replaced at the feed", feed, run([](auto& c) { c.noteReplaced(kNoteB); }), feed},
      {"dismiss at a note", focusA, run([](auto& c) { c.dismiss(); }), idle},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new coordinator for each row, put straight into the start state, keeps a row from
    // depending on the transitions of the rows before it.
    NotesFlowCoordinator notes;
    notes.setCurrentState(row.from);
    EXPECT_EQ(row.act(notes), row.answer);
    EXPECT_EQ(notes.currentState(), row.to);
    EXPECT_EQ(notes.isActive(), row.to.currentStep != S::IDLE);
  }
}

TEST(NotesFlow, KeysAndStatesAreValues) {
  NotesFlowCoordinator notes;
  EXPECT_EQ(notes.currentState(), (NotesFlowState{NotesFlowStep::IDLE, std::nullopt}));
  EXPECT_FALSE(notes.isActive());
  EXPECT_EQ((NoteKey{"s", "o"}), (NoteKey{"s", "o"}));
  // The same two texts in swapped places must differ, so equality has to compare field by field.
  EXPECT_NE((NoteKey{"s", "o"}), (NoteKey{"o", "s"}));
  EXPECT_EQ(platform::toText(NoteKey{"s", "o"}), "NoteKey(spaceId=s, objectId=o)");
  EXPECT_EQ(platform::toText(NotesFlowState{NotesFlowStep::FOCUS, NoteKey{"s", "o"}}),
            "NotesFlowState(currentStep=FOCUS, note=NoteKey(spaceId=s, objectId=o))");
  // moveTo carries the note along.
  notes.openNote(kNoteA);
  // The result is a feed that still holds a note, unlike showFeed() and back() in the table above,
  // which clear it.
  notes.moveTo(NotesFlowStep::FEED);
  EXPECT_EQ(notes.currentState(), (NotesFlowState{NotesFlowStep::FEED, kNoteA}));
}

// ---- agent link

using A = AgentLinkStep;
using Path = std::vector<AgentLinkStep>;

TEST(AgentLinkFlow, RunsFromACodeToTheLinkAndBack) {
  AgentLinkFlowCoordinator link;
  // With no run started, back is left to the caller: the answer is AT_ROOT and the flow stays
  // inactive.
  EXPECT_EQ(link.requestBack(), FlowBackResult::AT_ROOT);
  EXPECT_FALSE(link.isActive());

  const std::string run = link.start();
  EXPECT_EQ(run.size(), 36u);
  EXPECT_EQ(link.start(), run);  // at ENTER_CODE already: the same run, nothing changed
  EXPECT_EQ(link.currentState().path(), Path{A::ENTER_CODE});

  link.onLookedUp(run);
  EXPECT_EQ(link.currentState().path(), (Path{A::ENTER_CODE, A::APPROVE}));
  // Kept to show that going back returns to the visit already in the history. Comparing steps
  // alone would also pass if a new ENTER_CODE visit were created.
  const std::string enterVisit = link.currentState().navigation.visits.at(0).id;
  EXPECT_EQ(link.requestBack(), FlowBackResult::NAVIGATED);
  EXPECT_EQ(link.currentState().currentStep, A::ENTER_CODE);
  EXPECT_EQ(link.currentState().path(), Path{A::ENTER_CODE});
  EXPECT_EQ(link.currentState().navigation.visits.at(0).id, enterVisit);
  EXPECT_EQ(link.currentState().invocation, run);

  link.onLookedUp(run);
  // While the block is set, requestBack() answers BLOCKED and the step stays at APPROVE, although
  // an earlier visit exists to return to.
  link.setBackBlocked(run, true);
  EXPECT_EQ(link.requestBack(), FlowBackResult::BLOCKED);
  EXPECT_EQ(link.currentState().currentStep, A::APPROVE);
  // Linking replaces the whole path, so [ENTER_CODE, APPROVE] becomes [LINKED], and clears the
  // block. Back from there has no earlier visit and ends the flow with no invocation and an empty
  // path.
  link.onLinked(run);
  const AgentLinkFlowState linked = link.currentState();
  EXPECT_EQ(linked.currentStep, A::LINKED);
  EXPECT_EQ(linked.path(), Path{A::LINKED});
  EXPECT_FALSE(linked.isBackBlocked);
  EXPECT_EQ(link.requestBack(), FlowBackResult::NAVIGATED);
  EXPECT_EQ(link.currentState().currentStep, A::IDLE);
  EXPECT_FALSE(link.currentState().invocation);
  EXPECT_TRUE(link.currentState().path().empty());
}

TEST(AgentLinkFlow, ACodeFromALinkIsConfirmedThenReplaced) {
  AgentLinkFlowCoordinator link;
  const std::string run = link.startFromLink();
  EXPECT_EQ(link.currentState().path(), Path{A::CONFIRM_STARTED});
  // The refusal swaps CONFIRM_STARTED for ENTER_CODE instead of adding to it, so the path keeps a
  // length of one.
  link.onLinkedCodeRefused(run);
  EXPECT_EQ(link.currentState().currentStep, A::ENTER_CODE);
  EXPECT_EQ(link.currentState().path(), Path{A::ENTER_CODE});
  // No earlier visit: back ends the flow.
  EXPECT_EQ(link.requestBack(), FlowBackResult::NAVIGATED);
  EXPECT_FALSE(link.isActive());

  const std::string second = link.startFromLink();
  EXPECT_NE(second, run);
  // From CONFIRM_STARTED a lookup leaves only APPROVE in the path, whereas the same event from
  // ENTER_CODE keeps that step beneath it.
  link.onLookedUp(second);
  EXPECT_EQ(link.currentState().path(), Path{A::APPROVE});
  // A start while approving begins another run.
  const std::string third = link.start();
  EXPECT_NE(third, second);
  EXPECT_EQ(link.currentState().currentStep, A::ENTER_CODE);
  EXPECT_EQ(link.currentState().path(), Path{A::ENTER_CODE});
}

TEST(AgentLinkFlow, EventsOfAnOlderRunChangeNothing) {
  const std::vector<std::pair<const char*, std::function<void(AgentLinkFlowCoordinator&, const std::string&)>>> events{
      {"looked up", [](auto& c, const auto& id) { c.onLookedUp(id); }},
      {"linked", [](auto& c, const auto& id) { c.onLinked(id); }},
      {"code refused", [](auto& c, const auto& id) { c.onLinkedCodeRefused(id); }},
      {"back blocked", [](auto& c, const auto& id) { c.setBackBlocked(id, true); }},
      {"finish", [](auto& c, const auto& id) { c.finish(id); }},
  };
  // The current run waits at each step an event of its own would act on.
  const std::vector<std::pair<const char*, std::function<void(AgentLinkFlowCoordinator&)>>> arrangements{
      {"confirming", [](auto& c) { c.startFromLink(); }},
      {"entering", [](auto& c) { c.start(); }},
      {"approving",
       [](auto& c) {
         const std::string run = c.start();
         c.onLookedUp(run);
       }},
  };
  // Three arrangements times five events give 15 cases, each with a coordinator of its own.
  for (const auto& [arrangement, arrange] : arrangements) {
    for (const auto& [event, fire] : events) {
      SCOPED_TRACE(std::string(arrangement) + ", " + event);
      AgentLinkFlowCoordinator link;
      // Starting and cancelling yields an id that was once current, so the events carry a real but
      // outdated run and not an invented text.
      const std::string old = link.start();
      link.cancel();
      arrange(link);
      const AgentLinkFlowState before = link.currentState();
      fire(link, old);
      EXPECT_EQ(link.currentState(), before);
    }
  }
}

TEST(AgentLinkFlow, FinishAndCancelEndTheFlow) {
  AgentLinkFlowCoordinator link;
  // Taken before the first run; ending a run must give back a state equal to this one, with no
  // trace of the run id or the block.
  const AgentLinkFlowState initial = link.currentState();
  const std::string run = link.start();
  link.setBackBlocked(run, true);
  // The block holds back only requestBack(): finish() ends the run although the block is set.
  link.finish(run);
  EXPECT_EQ(link.currentState(), initial);
  link.setBackBlocked(run, true);  // not active: nothing
  EXPECT_EQ(link.currentState(), initial);

  link.startFromLink();
  // cancel() takes no run id, so it ends whichever run is current.
  link.cancel();
  EXPECT_EQ(link.currentState(), initial);
  EXPECT_EQ(platform::toText(AgentLinkFlowState{A::ENTER_CODE, "i1", true, lumar::FlowHistory<A>{{}, "r"}}),
            "AgentLinkFlowState(currentStep=ENTER_CODE, invocation=i1, isBackBlocked=true, "
            "navigation=FlowHistory(visits=[], revision=r))");
}

// ---- forced update

TEST(AppUpdateFlow, PresentStoresAnEqualStateAndNothingIsSeen) {
  AppUpdateFlowCoordinator update;
  Recorder<AppUpdateFlowState> recorder(update.state());
  update.present();
  // Draining here gives present() a delivery of its own, so an extra value from either call would
  // show up in the list.
  recorder.values();
  update.moveTo(AppUpdateFlowStep::UPDATE_REQUIRED);
  EXPECT_EQ(recorder.values(), std::vector<AppUpdateFlowState>{AppUpdateFlowState{}});
  EXPECT_EQ(update.currentState().currentStep, AppUpdateFlowStep::UPDATE_REQUIRED);
  EXPECT_EQ(platform::toText(update.currentState()), "AppUpdateFlowState(currentStep=UPDATE_REQUIRED)");
}

// ---- connectors

TEST(ConnectorsFlow, OpenAndBackWithoutAStack) {
  ConnectorsFlowCoordinator connectors;
  Recorder<std::optional<std::string>> recorder(connectors.selectedId());
  connectors.open("a");
  recorder.values();
  connectors.open("a");  // the same value: seen once
  recorder.values();
  connectors.open("b");
  recorder.values();
  // One back() clears the selection and does not return to "a". The second finds nothing selected
  // and adds no further entry.
  connectors.back();
  recorder.values();
  connectors.back();
  EXPECT_EQ(recorder.values(), (std::vector<std::optional<std::string>>{std::nullopt, "a", "b", std::nullopt}));
  EXPECT_FALSE(connectors.selectedId().value());
}

}  // namespace
}  // namespace vorla::flowcoordinator::small_flows_test
