/*
 * Runs RoomChatService over a real space cache store, with doubles for the store manager, the
 * attachment service and error reporting. Direct calls such as send and getMessages write and read
 * the store, while connect starts a task in `scope` that turns store results into the live list.
 * That list also takes published writes at once, so much of the code checks how late store results
 * and newer publishes are put together. The Turnstile holds the task at its thumbnail step, after
 * a result was read and before it is applied, which makes those orders repeatable. Teardown must
 * open the turnstile before it joins the scope.
 */
#include "shared/chat/localchat/room_chat_service.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/async/scope.hpp"
#include "shared/desktop/tests/store_test_support.hpp"
#include "shared/lumar/tests/recording_error_reporting.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::chat::room_chat_service_test {
namespace {

using namespace std::chrono_literals;
using desktop::testing::kVaultA;
using model::ChatMessage;
using model::ImageAttachmentContext;
using persistence::VorlaStorePtr;

const std::string kConversation = "c0ffee00-0000-4000-8000-000000000001";
const std::string kOtherConversation = "c0ffee00-0000-4000-8000-000000000002";

// Hands out the store the test gives and lets it say which store is active.
class TestStores final : public persistence::IStoreManager {
 public:
  // Separate from `active`: a test can set the active store to null while direct calls still get a
  // store from awaitActiveStore.
  VorlaStorePtr awaited;
  platform::MutableStateStream<VorlaStorePtr> active{nullptr};

  platform::StateStream<VorlaStorePtr> activeStore() const override { return active.asStateStream(); }
  VorlaStorePtr awaitActiveStore() override {
    if (!awaited) throw platform::CancellationError("No space cache is open");
    return awaited;
  }
  void clearSpaceCache() override {}
  bool holdsSpaceCache() override { return awaited != nullptr; }

 protected:
  // Throws so that a service which began to open caches itself would fail loudly here.
  void runWithSpaceCache(const std::string&, const IsCurrent&, const Block&) override { throw std::logic_error("unused"); }
  bool runWithKeptSpaceCache(const std::string&, const IsCurrent&, const Block&) override {
    throw std::logic_error("unused");
  }
};

// Lets callers through one permit at a time; counts who arrived.
class Turnstile {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    // The arrival is counted before the wait, so awaitArrivals can return while this caller is
    // still held. That is how a test learns that the task has reached the gate.
    ++arrivals_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_ || permits_ > 0; });
    // A permit is used up by one caller. After allow() permits_ goes from 0 to 1, the held caller
    // takes it back to 0, and the next caller counts as arrival two and waits. Once open, permits
    // no longer matter.
    if (!open_) --permits_;
  }
  // Permits add up, so one given before a caller arrives is kept for it.
  void allow(int count = 1) {
    std::lock_guard lock(mutex_);
    permits_ += count;
    // Wakes everyone because callers in pass and in awaitArrivals share this condition variable
    // with different conditions; waking one could pick the wrong waiter.
    changed_.notify_all();
  }
  void openForever() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Counts arrivals since the turnstile was made, including callers that have already gone
  // through, so the second read is awaited with 2, not 1. Returns false after 10 seconds, so a
  // missing arrival fails the test instead of hanging it.
  bool awaitArrivals(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return arrivals_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrivals_ = 0;
  int permits_ = 0;
  bool open_ = false;
};

model::AttachmentBlobReference blob(char digit) { return {std::string(64, digit), 3, "image/jpeg"}; }

// Moves inline images to a made-up blob; can fail for one attachment or run a hook first.
// The live list's thumbnail step waits at a turnstile while one is set.
class FakeAttachments final : public desktop::IStoredAttachmentService {
 public:
  std::mutex mutex;
  std::vector<std::string> retained;  // the first image's attachment id of every call
  std::optional<std::string> failFor;
  std::function<void()> beforeAnswer;
  std::shared_ptr<Turnstile> thumbnails;
  // Atomic because the test thread sets it while the list's task may read it on another thread.
  std::atomic<bool> thumbnailsFail{false};

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex);
    return retained;
  }

  // Works in a fixed order: record the call, fail if asked, run the hook, then move the images. A
  // failed attempt therefore still shows in calls(), and the hook runs while the caller is waiting
  // for its answer.
  model::PreparedAttachmentEvidence retain(const std::vector<ImageAttachmentContext>& images,
                                           const std::vector<model::DocumentAttachmentContext>& documents,
                                           const std::vector<model::PendingAttachment>&) override {
    {
      std::lock_guard lock(mutex);
      retained.push_back(images.empty() ? "" : images[0].attachmentId);
    }
    if (failFor && !images.empty() && images[0].attachmentId == *failFor) throw platform::IoError("disk full");
    if (beforeAnswer) beforeAnswer();
    model::PreparedAttachmentEvidence evidence{images, documents};
    for (auto& image : evidence.imageContexts) {
      // An image without inline bytes goes back unchanged, so a blob reference it already has is
      // kept.
      if (!image.imageBase64) continue;
      image.imageBase64.reset();
      image.imageBlob = blob('a');
    }
    return evidence;
  }
  std::vector<ChatMessage> withThumbnails(const std::vector<ChatMessage>& messages) override {
    // The pointer is null until closeGate is called, so by default results pass without waiting.
    if (thumbnails) thumbnails->pass();
    if (thumbnailsFail) throw platform::IoError("blob store unreadable");
    return messages;
  }
  std::optional<platform::Bytes> documentBytes(const model::DocumentAttachmentContext&) override { return {}; }
  model::ConversationBuildRequest hydrate(const model::ConversationBuildRequest& request) override { return request; }
  std::optional<platform::Bytes> imageBytes(const ImageAttachmentContext&, bool) override { return {}; }
};

// Has inline bytes and no blob reference, the state that makes getMessages hand the row to the
// attachment service.
ImageAttachmentContext inlineImage(const std::string& id) {
  return ImageAttachmentContext{id, "", "", "", "AQID", std::nullopt, std::nullopt};
}

ChatMessage reply(const std::string& id, std::int64_t timestamp, const std::string& text) {
  ChatMessage message;
  message.id = id;
  message.senderName = "Vorla";
  message.text = text;
  message.timestamp = timestamp;
  message.contentBlocks = {model::content_block::Text{text, false}};
  return message;
}

std::vector<std::string> idsOf(const std::vector<ChatMessage>& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}

// Opens one store with two conversations in it. The service is built by its member initializer,
// before the constructor body sets a store, so it first sees an active store of null.
class RoomChatServiceTest : public desktop::testing::StoreFixture {
 protected:
  RoomChatServiceTest() {
    manager = newManager();
    // The block returns the store it is given, which lets the fixture keep it and look at stored
    // messages and events directly, past the service.
    store = manager->withSpaceCache(kVaultA, [] { return true; },
                                    [](const VorlaStorePtr& s, const persistence::ContentCipherPtr&) { return s; });
    stores->awaited = store;
    stores->active.set(store);
    for (const auto& id : {kConversation, kOtherConversation}) {
      store->conversationDao().upsert(persistence::ConversationEntity{id, kVaultA, {'t'}, 1, std::nullopt, std::nullopt, 1, 1});
    }
  }
  ~RoomChatServiceTest() override {
    // Must come first. A task held in the turnstile waits on a plain condition variable that knows
    // nothing of cancellation, so joining the scope with the gate closed would never return.
    gate->openForever();
    service.reset();
    scope.job()->cancelAndJoin();
  }

  std::string send(const std::string& text, std::vector<ImageAttachmentContext> images = {}) {
    return service->sendMessage(kConversation, text, "Ada", {}, images, {}, {}, {});
  }
  // Waits (at most 10 s) until the live list satisfies `done`.
  bool listBecomes(const std::function<bool(const std::vector<ChatMessage>&)>& done) {
    // A timeout gives no value, which becomes false. The predicate is tried on the stream's values
    // as they come, so callers need no sleeps.
    return platform::withTimeoutOrNull(10s, [&] { return service->messages().waitUntil(done); }).has_value();
  }
  // Call this before connect; otherwise the first result may pass the thumbnail step without being
  // held.
  void closeGate() { attachments->thumbnails = gate; }

  std::shared_ptr<persistence::StoreManager> manager;
  VorlaStorePtr store;
  std::shared_ptr<TestStores> stores = std::make_shared<TestStores>();
  std::shared_ptr<FakeAttachments> attachments = std::make_shared<FakeAttachments>();
  std::shared_ptr<Turnstile> gate = std::make_shared<Turnstile>();
  std::shared_ptr<lumar::testing::RecordingErrorReporting> reporting =
      std::make_shared<lumar::testing::RecordingErrorReporting>();
  platform::Scope scope = platform::Scope::create();
  std::unique_ptr<RoomChatService> service =
      std::make_unique<RoomChatService>(stores, scope, attachments, reporting);
};

TEST_F(RoomChatServiceTest, AnEmptyConversationReadsEmptyAndWritesNothing) {
  EXPECT_TRUE(service->getMessages(kConversation).empty());
  // With no rows there is nothing to move, so the attachment service is not asked at all.
  EXPECT_TRUE(attachments->calls().empty());
  EXPECT_TRUE(store->messageDao().getMessages(kConversation).empty());
}

TEST_F(RoomChatServiceTest, StoredIdsAndRowIds) {
  auto id = send("Hello");
  EXPECT_TRUE(model::isInCanonicalForm(id)) << id;
  auto rows = service->getMessages(kConversation);
  ASSERT_EQ(rows.size(), 1u);
  // The service returns the bare stored id and adds the "human-" prefix only to the row it builds.
  EXPECT_EQ(rows[0].id, "human-" + id);
  EXPECT_EQ(rows[0].senderName, "You");
  EXPECT_TRUE(rows[0].isCurrentUser);

  // Both the row id and the bare id reach the same stored message.
  service->updateHumanMessage(kConversation, "human-" + id, "Edited once", {}, {}, {}, {});
  EXPECT_EQ(service->getMessages(kConversation).at(0).text, "Edited once");
  service->updateHumanMessage(kConversation, id, "Edited twice", {}, {}, {}, {});
  EXPECT_EQ(service->getMessages(kConversation).at(0).text, "Edited twice");

  // "agent-" and a stored id stores that id; "agent-" alone a fresh one. A reply is stored at
  // its own timestamp, so these come after the user's message.
  auto later = platform::systemWallClock().now().time_since_epoch().count() + 60'000;
  service->addAgentMessage(kConversation, reply("agent-abc", later, "First"));
  // One millisecond after the first reply, so the two have a definite order in the stored list
  // checked below.
  service->addAgentMessage(kConversation, reply("agent-", later + 1, "Second"));
  auto stored = store->messageDao().getMessages(kConversation);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[1].id, "abc");
  EXPECT_EQ(stored[1].role, "agent");
  EXPECT_TRUE(model::isInCanonicalForm(stored[2].id)) << stored[2].id;
  EXPECT_EQ(idsOf(service->getMessages(kConversation)),
            (std::vector<std::string>{"human-" + id, "agent-abc", "agent-" + stored[2].id}));

  // The divider's row text is the fixed "Conversation compacted"; the caller's summary and the
  // time it reaches up to are kept in fields of their own.
  service->addSystemMessage(kConversation, "", "What came before", 4'321);
  auto all = service->getMessages(kConversation);
  auto divider = std::find_if(all.begin(), all.end(), [](const ChatMessage& row) { return row.isDivider; });
  ASSERT_NE(divider, all.end());
  EXPECT_TRUE(divider->id.starts_with("system-"));
  EXPECT_EQ(divider->summaryText, "What came before");
  EXPECT_EQ(divider->compactedThroughTimestamp, 4'321);
  EXPECT_EQ(divider->text, "Conversation compacted");
}

TEST_F(RoomChatServiceTest, InlineImagesOfUserRowsMoveToTheAttachmentStore) {
  auto inlined = send("With a picture", {inlineImage("img-1")});
  ImageAttachmentContext stored{"img-2", "", "", "", std::nullopt, blob('b'), std::nullopt};
  send("Already stored", {stored});
  // Taken before the first read, since it is getMessages that moves the image and rewrites the
  // events.
  auto before = store->messageDao().getEvents(kConversation);
  auto startedAt = platform::systemWallClock().now().time_since_epoch().count();

  auto rows = service->getMessages(kConversation);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(attachments->calls(), std::vector<std::string>{"img-1"});  // only the row with inline bytes
  ASSERT_EQ(rows[0].imageContexts.size(), 1u);
  EXPECT_EQ(rows[0].imageContexts[0].imageBase64, std::nullopt);
  EXPECT_EQ(rows[0].imageContexts[0].imageBlob, blob('a'));
  EXPECT_EQ(rows[1].imageContexts, std::vector<ImageAttachmentContext>{stored});

  // The moved row's events were replaced: same ids and creation times, new update time.
  for (const auto& event : store->messageDao().getEvents(kConversation)) {
    if (event.messageId != inlined) continue;
    // Matched by message and position, not by event id, because the unchanged id is one of the
    // things being checked.
    auto old = std::find_if(before.begin(), before.end(), [&](const auto& e) { return e.position == event.position &&
                                                                                   e.messageId == inlined; });
    ASSERT_NE(old, before.end());
    EXPECT_EQ(event.id, old->id);
    EXPECT_EQ(event.createdAt, old->createdAt);
    EXPECT_GE(event.updatedAt, startedAt);
  }
  // Read again, nothing is inline any more.
  service->getMessages(kConversation);
  EXPECT_EQ(attachments->calls().size(), 1u);
}

TEST_F(RoomChatServiceTest, AFailingMoveKeepsOnlyThatRowAsBuilt) {
  send("First", {inlineImage("img-1")});
  send("Second", {inlineImage("img-2")});
  // Only the first row's image fails, so the read must go on past the error and still move the
  // second.
  attachments->failFor = "img-1";
  auto rows = service->getMessages(kConversation);
  EXPECT_EQ(rows[0].imageContexts[0].imageBase64, "AQID");
  EXPECT_EQ(rows[1].imageContexts[0].imageBase64, std::nullopt);
  // The second row stays moved; the first is tried again next time.
  attachments->failFor.reset();
  service->getMessages(kConversation);
  // The first read tried both images. The second read tried img-1 again and skipped img-2, which
  // is already a blob reference.
  EXPECT_EQ(attachments->calls(), (std::vector<std::string>{"img-1", "img-2", "img-1"}));
}

TEST_F(RoomChatServiceTest, AStoreSwitchedDuringTheMoveWritesNothing) {
  send("With a picture", {inlineImage("img-1")});
  auto before = store->messageDao().getEvents(kConversation);
  // The hook runs inside retain, after the row was read and before the moved image could be
  // written back. The active store changes in that gap, so the service has to check it again
  // before it writes.
  attachments->beforeAnswer = [&] { stores->active.set(nullptr); };
  auto rows = service->getMessages(kConversation);
  EXPECT_EQ(rows[0].imageContexts[0].imageBase64, "AQID");
  EXPECT_EQ(store->messageDao().getEvents(kConversation), before);
}

TEST_F(RoomChatServiceTest, InitialRowsShowUntilTheFirstResult) {
  auto id = send("Stored");
  closeGate();
  service->connect(kConversation, std::vector<ChatMessage>{reply("agent-initial", 1, "Shown first")});
  // Once the task has arrived, the stored result is read but held, so the list can only show the
  // initial rows.
  ASSERT_TRUE(gate->awaitArrivals(1));
  EXPECT_EQ(idsOf(service->messages().value()), std::vector<std::string>{"agent-initial"});
  gate->allow();
  EXPECT_TRUE(listBecomes([&](const auto& rows) { return idsOf(rows) == std::vector<std::string>{"human-" + id}; }));

  // Without initial rows the list is empty at once.
  service->connect(kConversation, std::nullopt);
  // The single permit was spent on the earlier result and the gate is still closed, so the stored
  // message cannot fill the list before this check.
  EXPECT_TRUE(service->messages().value().empty());
}

TEST_F(RoomChatServiceTest, NoStoreGivesAnEmptyListUntilOneOpens) {
  auto id = send("Stored");
  stores->active.set(nullptr);
  service->connect(kConversation, std::vector<ChatMessage>{reply("agent-initial", 1, "Shown first")});
  // Having no store counts as a result: an empty list replaces the initial rows instead of leaving
  // them up.
  EXPECT_TRUE(listBecomes([](const auto& rows) { return rows.empty(); }));
  stores->active.set(store);
  EXPECT_TRUE(listBecomes([&](const auto& rows) { return idsOf(rows) == std::vector<std::string>{"human-" + id}; }));
}

TEST_F(RoomChatServiceTest, AResultTakenBeforeAPublishedWriteIsDropped) {
  closeGate();
  service->connect(kConversation, std::nullopt);
  ASSERT_TRUE(gate->awaitArrivals(1));  // the first result's counter is taken
  // Traced with the counter: the held result was taken at count 0, and this publish raises the
  // count to 1. When the result is let through its count no longer matches, so it is dropped and
  // the published row stays.
  service->addAgentMessage(kConversation, reply("agent-abc", 1'000, "Published"));
  EXPECT_EQ(service->writeCount(), 1u);
  EXPECT_EQ(idsOf(service->messages().value()), std::vector<std::string>{"agent-abc"});
  gate->allow();
  // The next read has started, so the held one was applied or dropped: dropped, since the
  // store had nothing when it was read.
  ASSERT_TRUE(gate->awaitArrivals(2));
  EXPECT_EQ(idsOf(service->messages().value()), std::vector<std::string>{"agent-abc"});
  // Later reads take their counter after the publish, so they are applied, and the store now holds
  // the reply too.
  gate->openForever();
  EXPECT_TRUE(listBecomes([](const auto& rows) { return rows.size() == 1 && rows[0].text == "Published"; }));
}

TEST_F(RoomChatServiceTest, AMergeKeepsTheListsFactsWhereTheStoreHasNone) {
  // Reply A is stored without facts and reply B with them, so the two rows show both sides of the
  // merge.
  service->addAgentMessage(kConversation, reply("agent-a", 1'000, "Stored A"));
  auto withFacts = reply("agent-b", 2'000, "Stored B");
  withFacts.generationMetadata = model::GenerationMetadata{};
  withFacts.generationMetadata->generationId = "gen-stored";
  withFacts.generationMetadata->modelId = "stored-model";
  withFacts.generationMetadata->modelDisplayName = "Stored model";
  withFacts.generationMetadata->responseStyle = "balanced";
  withFacts.generationMetadata->generatedAt = 2'000;
  service->addAgentMessage(kConversation, withFacts);

  auto shownA = reply("agent-a", 1'000, "Shown A");
  shownA.generationMetadata = model::GenerationMetadata{};
  shownA.generationMetadata->modelId = "shown-model";
  // The rating exists only in the list's copy; the stored A has none, so the merge has to carry it
  // over.
  shownA.humanRating = model::HumanRating{model::HumanRatingValue::UP, 77};
  auto shownB = reply("agent-b", 2'000, "Shown B");
  shownB.generationMetadata = model::GenerationMetadata{};
  shownB.generationMetadata->modelId = "shown-model";
  auto listOnly = reply("agent-list-only", 3'000, "Only here");
  service->connect(kConversation, std::vector<ChatMessage>{shownA, shownB, listOnly});

  // Waits for the stored text, because the initial rows are not empty either and would end a
  // simpler wait too early.
  ASSERT_TRUE(listBecomes([](const auto& rows) { return !rows.empty() && rows[0].text == "Stored A"; }));
  auto rows = service->messages().value();
  EXPECT_EQ(idsOf(rows), (std::vector<std::string>{"agent-a", "agent-b"}));  // list-only rows go
  ASSERT_TRUE(rows[0].generationMetadata);
  EXPECT_EQ(rows[0].generationMetadata->modelId, "shown-model");
  EXPECT_EQ(rows[0].humanRating, shownA.humanRating);
  ASSERT_TRUE(rows[1].generationMetadata);
  EXPECT_EQ(rows[1].generationMetadata->modelId, "stored-model");  // a stored value wins
}

TEST_F(RoomChatServiceTest, APublishReplacesTheRowAndSortsByTime) {
  auto a = reply("agent-a", 1'000, "A");
  auto b = reply("agent-b", 2'000, "B");
  service->addAgentMessage(kConversation, a);
  service->addAgentMessage(kConversation, b);
  closeGate();
  service->connect(kConversation, std::vector<ChatMessage>{a, b});
  // With the store's result held at the gate, whatever the list shows next comes from the publish
  // alone.
  ASSERT_TRUE(gate->awaitArrivals(1));

  // The edit moves A from 1'000 to 3'000, past B at 2'000, so the row has to change place as well
  // as content.
  auto edited = reply("agent-a", 3'000, "A edited");
  service->updateAgentMessage(kConversation, edited);
  auto rows = service->messages().value();
  EXPECT_EQ(idsOf(rows), (std::vector<std::string>{"agent-b", "agent-a"}));
  EXPECT_EQ(rows[1].text, "A edited");

  // A publish for another conversation changes nothing.
  auto count = service->writeCount();
  service->addAgentMessage(kOtherConversation, reply("agent-x", 1, "Elsewhere"));
  EXPECT_EQ(service->writeCount(), count);
  EXPECT_EQ(service->messages().value(), rows);
}

TEST_F(RoomChatServiceTest, AfterDisconnectLateResultsAndPublishesLeaveTheListEmpty) {
  send("Stored");
  closeGate();
  service->connect(kConversation, std::vector<ChatMessage>{reply("agent-initial", 1, "Shown first")});
  // The task now holds a result it read while connected, which is the late result that must not
  // reach the list.
  ASSERT_TRUE(gate->awaitArrivals(1));
  service->disconnect();
  EXPECT_TRUE(service->messages().value().empty());
  EXPECT_EQ(service->connectedConversationId(), std::nullopt);

  gate->openForever();
  // The join can return only because the gate is open and disconnect ended the following; a live
  // connection would keep its task running.
  scope.join();  // the late result has been handled and the task has ended
  EXPECT_TRUE(service->messages().value().empty());
  auto count = service->writeCount();
  service->addAgentMessage(kConversation, reply("agent-late", 5, "Late"));
  EXPECT_TRUE(service->messages().value().empty());
  EXPECT_EQ(service->writeCount(), count);
}

TEST_F(RoomChatServiceTest, OnlyTheLatestConnectionIsFollowed) {
  const std::string& other = kOtherConversation;
  service->sendMessage(other, "Other", "Ada", {}, {}, {}, {}, {});
  auto id = send("Mine");
  service->connect(other, std::nullopt);
  service->connect(kConversation, std::nullopt);
  EXPECT_TRUE(listBecomes([&](const auto& rows) { return idsOf(rows) == std::vector<std::string>{"human-" + id}; }));
  // Sent after connecting, so it shows that the connection keeps following the store and does not
  // stop at its first result.
  auto newer = send("Newer");
  EXPECT_TRUE(listBecomes([&](const auto& rows) { return rows.size() == 2 && rows[1].id == "human-" + newer; }));
  // Replacing a connection ends the earlier following, and that ending must not be reported as an
  // error.
  EXPECT_EQ(reporting->count(), 0u);
}

TEST_F(RoomChatServiceTest, AFailedReadEndsTheFollowingAndIsReported) {
  send("Stored");
  attachments->thumbnailsFail = true;
  service->connect(kConversation, std::vector<ChatMessage>{reply("agent-initial", 1, "Shown first")});
  // The following task ends after the failure.
  ASSERT_TRUE(platform::withTimeoutOrNull(10s, [&] { scope.join(); }));
  EXPECT_EQ(reporting->reports(), std::vector<std::string>{"IoError: blob store unreadable"});
  EXPECT_EQ(idsOf(service->messages().value()), std::vector<std::string>{"agent-initial"});  // its last value
}

// Replies edited from several threads while the store's results keep arriving: every edit
// ends in the list, and the list stays in time order.
using RoomChatServiceThreads = RoomChatServiceTest;

// The alias gives this test a suite name of its own while it uses the same fixture, so it can be
// selected separately in a run.
TEST_F(RoomChatServiceThreads, ConcurrentPublishesAllLand) {
  auto idOf = [](int w, int i) { return "agent-w" + std::to_string(w) + "-" + std::to_string(i); };
  // With w below 4 and steps of 10 for i, every reply gets its own timestamp, from 1'000 to 1'073,
  // so the time order has no ties.
  auto timeOf = [](int w, int i) { return 1'000 + i * 10 + w; };
  for (int i = 0; i < 8; ++i)
    for (int w = 0; w < 4; ++w) service->addAgentMessage(kConversation, reply(idOf(w, i), timeOf(w, i), "Original"));
  // Connects after the originals are stored and before the writers start, so the edits race with
  // the store's results.
  service->connect(kConversation, std::nullopt);
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    // Takes w by value because the loop variable changes and goes out of scope while the threads
    // run.
    writers.emplace_back([&, w] {
      for (int i = 0; i < 8; ++i) service->updateAgentMessage(kConversation, reply(idOf(w, i), timeOf(w, i), "Edited"));
    });
  }
  for (auto& writer : writers) writer.join();
  ASSERT_TRUE(listBecomes([](const auto& rows) {
    return rows.size() == 32 &&
           std::all_of(rows.begin(), rows.end(), [](const ChatMessage& row) { return row.text == "Edited"; });
  }));
  auto rows = service->messages().value();
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                             [](const ChatMessage& a, const ChatMessage& b) { return a.timestamp < b.timestamp; }));
  // Four writers with eight edits each make 32. The 32 originals were added before the connection
  // and are not counted.
  EXPECT_EQ(service->writeCount(), 32u);
  EXPECT_EQ(reporting->count(), 0u);
}

}  // namespace
}  // namespace vorla::chat::room_chat_service_test
