/*
 * Checks the layer that seals event payloads and leaves messages as they are, across its lists,
 * snapshots, streams and text search. Reads replace a payload that cannot be opened with a fixed
 * text envelope, so the event keeps its position, while search leaves such events out. Writes seal
 * before they touch the database, so a failed seal changes nothing. The snapshot stream is driven
 * once by hand-operated sources and once by real commits. The last test races two threads into one
 * conversation and follows the links to show that the chain neither forks nor breaks.
 */
#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <thread>

#include "platform/text/utf16.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/persistence/encrypted_message_dao.hpp"
#include "shared/persistence/mapper/persistence_mappers.hpp"
#include "shared/persistence/tests/encrypted_test_support.hpp"

namespace vorla::persistence::testing::encrypted_message_dao_test {
namespace {

std::string textOf(const Bytes& payload) { return std::string(payload.begin(), payload.end()); }

// The text is put into the JSON without escaping, so callers must pass text free of quotes and
// backslashes. Passing another type gives the same shape under a different name.
std::string textEnvelope(const std::string& text, const std::string& type = "text") {
  return "{\"type\":\"" + type + "\",\"payload\":{\"text\":\"" + text + "\"}}";
}

class EncryptedMessages : public EncryptedDaoTest {
 protected:
  // Messages need an existing conversation, so "c1" is stored before a test inserts into it.
  void SetUp() override {
    EncryptedDaoTest::SetUp();
    writer().upsertConversation(conversation("c1"));
    dao = newDao();
  }
  // Builds a second layer over the same database, cipher and reporter. What has already been
  // reported is remembered per instance, so a new one reports again.
  std::unique_ptr<EncryptedMessageDao> newDao() {
    return std::make_unique<EncryptedMessageDao>(reader(), writer(), cipher, reporter, clock);
  }
  std::vector<std::string> payloads(const std::vector<EventEntity>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(textOf(row.payload));
    return out;
  }

  std::unique_ptr<EncryptedMessageDao> dao;
};

TEST_F(EncryptedMessages, PayloadsAreSealedAtRestAndMessagesAreNot) {
  const MessageEntity m1 = message("m1", "c1", 10);
  const std::vector<EventEntity> events = {event("e0", "m1", 0, 11, textEnvelope("hello")),
                                           event("e1", "m1", 1, 12, textEnvelope("world"))};
  // The payloads go in as clear text. The layer seals a copy for storage, so the same events can
  // be compared with what each read path returns.
  dao->insertMessageWithEvents(m1, events);

  const auto stored = reader().getEvent("e0").value();
  // The stored payload is 41 bytes longer than the clear one, and its first byte is the content
  // version.
  EXPECT_EQ(stored.payload.size(), events[0].payload.size() + 41);
  EXPECT_EQ(stored.payload[0], 0x01);
  EXPECT_EQ(dao->getEvents("c1"), events);
  EXPECT_EQ(dao->getEventsForMessages({"m1"}), events);
  EXPECT_EQ(dao->getMessages("c1"), std::vector<MessageEntity>{m1});
  EXPECT_EQ(reader().getMessages("c1"), std::vector<MessageEntity>{m1}) << "messages are stored as given";
  const MessageSnapshot snapshot = dao->getSnapshot("c1");
  EXPECT_EQ(snapshot.messages, std::vector<MessageEntity>{m1});
  EXPECT_EQ(snapshot.events, events);
  {
    Collector<std::vector<EventEntity>> observed(dao->observeEvents("c1"));
    EXPECT_EQ(observed.next(), events);
    Collector<std::vector<MessageEntity>> messages(dao->observeMessages("c1"));
    EXPECT_EQ(messages.next(), std::vector<MessageEntity>{m1});
  }
}

TEST_F(EncryptedMessages, PlaceholderIsTheCompactTextEnvelope) {
  const std::string placeholder(EncryptedMessageDao::UNREADABLE_EVENT_PAYLOAD);
  // The byte count and the UTF-16 count differ by 6, so the placeholder holds characters outside
  // ASCII, and its length depends on the unit used.
  EXPECT_EQ(placeholder.size(), 75u);
  EXPECT_EQ(platform::utf16Length(placeholder), 69u);
  // Builds the same envelope through the mapper. The constant must match its output byte for byte,
  // key order and spacing included, and must parse back into a text event.
  mapper::Json payload = mapper::Json::object();
  payload["text"] = EncryptedMessageDao::UNREADABLE_TEXT;
  EXPECT_EQ(textOf(mapper::eventEntity("m", 0, "text", payload, 0).payload), placeholder);
  const auto row = mapper::toEventRow(event("e", "m", 0, 0, placeholder));
  EXPECT_EQ(row.type, "text");
  EXPECT_EQ(row.payload["text"], std::string(EncryptedMessageDao::UNREADABLE_TEXT));
}

TEST_F(EncryptedMessages, UnreadableEventsKeepTheirPlaceAndAreReportedOnce) {
  // This value is sealed properly and then gets a version byte that is not supported; the one
  // after it is valid but sealed under another key.
  Bytes wrongVersion = cipher->pack(bytes(textEnvelope("v")));
  wrongVersion[0] = 0x02;
  const Bytes otherKey = cipherOver(std::make_shared<SwitchableVault>(keyOf(0x22)))->pack(bytes(textEnvelope("k")));
  // The rows go in through the plain writer, so the damaged payloads are stored as they are. The
  // times 5 to 12 all differ, which shows that a placeholder row keeps its own times.
  writer().appendMessage(message("m1", "c1", 10), {
                                                      {"e0", "m1", 0, cipher->pack(bytes(textEnvelope("fine"))), 5, 6},
                                                      {"e1", "m1", 1, Bytes(40, 0x01), 7, 8},
                                                      {"e2", "m1", 2, wrongVersion, 9, 10},
                                                      {"e3", "m1", 3, otherKey, 11, 12},
                                                  });
  const std::string placeholder(EncryptedMessageDao::UNREADABLE_EVENT_PAYLOAD);
  const std::vector<EventEntity> expected = {
      event("e0", "m1", 0, 0, textEnvelope("fine")),
      {"e1", "m1", 1, bytes(placeholder), 7, 8},
      {"e2", "m1", 2, bytes(placeholder), 9, 10},
      {"e3", "m1", 3, bytes(placeholder), 11, 12},
  };
  // event() takes a single time, so the separate creation and update times of "e0", 5 and 6, are
  // filled in here.
  auto withTimes = expected;
  withTimes[0].createdAt = 5;
  withTimes[0].updatedAt = 6;

  // Four reads follow, and each returns all four events in order. The three unreadable ones are
  // still reported once each, in the order of their positions.
  EXPECT_EQ(dao->getEvents("c1"), withTimes);
  EXPECT_EQ(dao->getEventsForMessages({"m1"}), withTimes);
  EXPECT_EQ(dao->getSnapshot("c1").events, withTimes);
  {
    Collector<std::vector<EventEntity>> observed(dao->observeEvents("c1"));
    EXPECT_EQ(observed.next(), withTimes);
  }
  EXPECT_EQ(reporter->reports(), (std::vector<std::string>{
                                     "DecryptionException: encrypted value too short (40 bytes)",
                                     "DecryptionException: unsupported content version 2",
                                     "DecryptionException: secretbox authentication failed",
                                 }));

  const auto found = dao->getSearchableTextEvents(0, 1'000'000);
  ASSERT_EQ(found.size(), 1u) << "search leaves unreadable events out";
  EXPECT_EQ(found[0].eventId, "e0");
  EXPECT_EQ(reporter->count(), 3u) << "and reports nothing";

  newDao()->getEvents("c1");
  EXPECT_EQ(reporter->count(), 6u) << "a new instance reports again";
}

TEST_F(EncryptedMessages, UnreadableKeychainReadsAsPlaceholderAndWritesNothing) {
  dao->insertMessageWithEvents(message("m1", "c1", 10), {event("e0", "m1", 0, 11, textEnvelope("kept"))});
  // The stored row stays intact; from here on the key that would open it cannot be fetched.
  vault->failKeychain();
  const auto rows = dao->getEvents("c1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(textOf(rows[0].payload), EncryptedMessageDao::UNREADABLE_EVENT_PAYLOAD);
  EXPECT_EQ(reporter->count(), 1u);
  EXPECT_TRUE(dao->getSearchableTextEvents(0, 1'000'000).empty());

  // The seal fails before the insert begins, so not even the message, which needs no sealing, is
  // stored.
  EXPECT_THROW(dao->insertMessageWithEvents(message("m2", "c1", 20), {event("x", "m2", 0, 21, "{}")}),
               lumar::SecureStorageException);
  EXPECT_FALSE(reader().getMessage("m2")) << "a failed seal writes nothing";
  const Bytes before = reader().getEvent("e0").value().payload;
  // The new payloads must be sealed before the old rows are removed. In the other order this
  // failure would lose "e0".
  EXPECT_THROW(dao->replaceEvents("m1", {event("y", "m1", 0, 30, "{}")}), lumar::SecureStorageException);
  EXPECT_EQ(reader().getEvent("e0").value().payload, before);

  // This replaces the keychain failure with an error that neither the reads nor the search turn
  // into a missing or placeholder event.
  vault->failWith(std::make_exception_ptr(platform::IllegalStateError("The cache key has been destroyed")));
  EXPECT_THROW(dao->getEvents("c1"), platform::IllegalStateError) << "other failures are not absorbed";
  EXPECT_THROW(dao->getSearchableTextEvents(0, 1'000'000), platform::IllegalStateError);
}

TEST_F(EncryptedMessages, ReplacementKeepsIdsAndCreationTimesByPosition) {
  dao->insertMessageWithEvents(message("m1", "c1", 10), {event("old0", "m1", 0, 100, textEnvelope("a")),
                                                         event("old1", "m1", 1, 101, textEnvelope("b")),
                                                         event("old2", "m1", 2, 102, textEnvelope("c"))});
  // The new events carry ids and creation times of their own, so it shows whether the old or the
  // new values win at each position.
  EventEntity new0{"new0", "m1", 0, bytes(textEnvelope("A")), 500, 520};
  EventEntity new1{"new1", "m1", 1, bytes(textEnvelope("B")), 500, 510};
  EventEntity new3{"new3", "m1", 3, bytes(textEnvelope("D")), 505, 505};
  dao->replaceEvents("m1", {new0, new1, new3});

  // Positions 0 and 1 existed before, so they keep "old0" with 100 and "old1" with 101 and take
  // the new payloads and update times. Position 3 had no row, so the new event is stored
  // unchanged.
  EXPECT_EQ(dao->getEvents("c1"), (std::vector<EventEntity>{
                                      {"old0", "m1", 0, bytes(textEnvelope("A")), 100, 520},
                                      {"old1", "m1", 1, bytes(textEnvelope("B")), 101, 510},
                                      new3,
                                  }));
  EXPECT_FALSE(reader().getEvent("old2")) << "a position left out loses its row";
  EXPECT_EQ(reader().getMessage("m1").value().updatedAt, 520) << "the largest updatedAt of the new events";

  // With no new events there is no largest update time to take, so the message is stamped from the
  // clock.
  clock.advance(platform::Millis(3));
  dao->replaceEvents("m1", {});
  EXPECT_TRUE(dao->getEvents("c1").empty());
  EXPECT_EQ(reader().getMessage("m1").value().updatedAt, kNow + 3) << "no events: now";
}

TEST_F(EncryptedMessages, SearchReadsTextEventsOnly) {
  // Each event tries one rule of the search. The types text, text_delta and assistant_message are
  // searched, and thinking_delta is not. The order of the JSON keys makes no difference.
  dao->insertMessageWithEvents(message("m1", "c1", 10), {
                                                            event("plain", "m1", 0, 20, textEnvelope("hello")),
                                                            event("reversed", "m1", 1, 21,
                                                                  R"({"payload":{"text":"reversed"},"type":"text"})"),
                                                            event("thinking", "m1", 2, 22,
                                                                  textEnvelope("hidden", "thinking_delta")),
                                                            event("blank", "m1", 3, 23, textEnvelope("   ")),
                                                            event("object-type", "m1", 4, 24,
                                                                  R"({"payload":{"text":"x"},"type":{"a":1}})"),
                                                            event("array-text", "m1", 5, 25,
                                                                  R"({"type":"text","payload":{"text":[1]}})"),
                                                            event("delta", "m1", 6, 26,
                                                                  textEnvelope("streamed", "text_delta")),
                                                            event("assistant", "m1", 7, 27,
                                                                  textEnvelope("said", "assistant_message")),
                                                            event("number", "m1", 8, 28,
                                                                  R"({"type":"text","payload":{"text":1.50}})"),
                                                            event("not-json", "m1", 9, 29, "{\"type\":\"text\""),
                                                            event("no-payload", "m1", 10, 30, R"({"type":"text"})"),
                                                        });
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& e : dao->getSearchableTextEvents(0, 1'000'000)) found.emplace_back(e.eventId, e.text);
  // Results follow the update times 20 to 28. The number 1.50 is accepted as text and comes back
  // as "1.5". Blank text, an object as type, an array as text, cut-off JSON and a missing payload
  // are passed over without an error.
  EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{{"plain", "hello"},
                                                                      {"reversed", "reversed"},
                                                                      {"delta", "streamed"},
                                                                      {"assistant", "said"},
                                                                      {"number", "1.5"}}));

  const auto first = dao->getSearchableTextEvents(0, 1'000'000).at(0);
  EXPECT_EQ(first, (SearchableTextEvent{"plain", "m1", "c1", "human", 10, 20, "hello"}))
      << "the message's creation time, the event's update time";

  // The "hello" envelope is 42 bytes, so it is stored as 83. The number envelope is 39 bytes and
  // is stored as 80.
  const auto plainSize = static_cast<std::int32_t>(textEnvelope("hello").size());
  auto foundIds = [&](std::int32_t limit) {
    std::vector<std::string> out;
    for (const auto& e : dao->getSearchableTextEvents(0, limit)) out.push_back(e.eventId);
    return out;
  };
  // A limit of 82 lets the 80 bytes of "number" through but not the 83 of "plain". At 83 both
  // pass, so the limit is inclusive.
  EXPECT_EQ(foundIds(plainSize + 40), std::vector<std::string>{"number"}) << "the limit counts the sealed size";
  EXPECT_EQ(foundIds(plainSize + 41), (std::vector<std::string>{"plain", "number"}));
  // The lower time bound is exclusive: "plain" was updated at exactly 20 and is left out, so
  // "reversed" at 21 comes first.
  EXPECT_EQ(dao->getSearchableTextEvents(20, 1'000'000).at(0).eventId, "reversed");
}

// Message and event streams the test releases one at a time.
class GatedReads final : public RawSyncDao {
 public:
  using RawSyncDao::RawSyncDao;
  // Both overrides ignore the conversation id and hand out a flow tied to this object's gates.
  platform::Flow<std::vector<MessageEntity>> observeMessages(const std::string&) override { return gated(messages); }
  platform::Flow<std::vector<EventEntity>> observeEvents(const std::string&) override { return gated(events); }

  template <class T>
  struct Gate {
    // One value sent here lets one emission through. The channel is unlimited, so the test does
    // not block when it sends before the flow is ready to receive.
    platform::Channel<bool> open{platform::kUnlimited};
    // Receives a value once emit has returned, which tells the test that the emission was handed
    // on.
    platform::Channel<bool> emitted{platform::kUnlimited};
  };
  Gate<MessageEntity> messages;
  Gate<EventEntity> events;

 private:
  template <class T>
  static platform::Flow<std::vector<T>> gated(Gate<T>& gate) {
    // The gate is captured by reference, so this object must outlive the flows it returns. The
    // loop has no end of its own and waits in receive() between emissions.
    return platform::Flow<std::vector<T>>([&gate](const auto& emit) {
      for (;;) {
        gate.open.receive();
        // The list is empty whatever the database holds, so rows seen in a snapshot cannot have
        // come from this source.
        emit(std::vector<T>{});
        gate.emitted.send(true);
      }
    });
  }
};

TEST_F(EncryptedMessages, SnapshotStreamWaitsForBothSourcesThenReadsAfreshEachTime) {
  dao->insertMessageWithEvents(message("m1", "c1", 10), {event("e0", "m1", 0, 11, textEnvelope("one"))});
  // Declared before the collector, so it is destroyed after it and the gates are still there while
  // the stream is being read.
  GatedReads gated(db->database());
  EncryptedMessageDao gatedDao(gated, writer(), cipher, reporter, clock);
  Collector<MessageSnapshot> snapshots(gatedDao.observeSnapshot("c1"));

  gated.messages.open.send(true);
  // Without this wait, the empty poll below could just mean that the message source had not run
  // yet.
  platform::withTimeout(std::chrono::seconds(20), [&] { return gated.messages.emitted.receive(); });
  EXPECT_FALSE(snapshots.poll()) << "nothing until both streams have emitted";

  // Now both sources have emitted once, and the first combined value triggers a read of the
  // database.
  gated.events.open.send(true);
  const MessageSnapshot first = snapshots.next();
  EXPECT_EQ(payloads(first.events), std::vector<std::string>{textEnvelope("one")}) << "read from the database";

  // The sources' values do not matter: an equal emission still reads a new snapshot.
  dao->insertMessageWithEvents(message("m2", "c1", 20), {event("e1", "m2", 0, 21, textEnvelope("two"))});
  gated.messages.open.send(true);
  // The event source has not emitted again, but one source is enough: its last value is combined
  // with the new one, and the read finds both "e0" and "e1".
  EXPECT_EQ(snapshots.next().events.size(), 2u);
  gated.events.open.send(true);
  EXPECT_EQ(snapshots.next().events.size(), 2u) << "equal snapshots are emitted again";
}

TEST_F(EncryptedMessages, SnapshotStreamFollowsCommits) {
  Collector<MessageSnapshot> snapshots(dao->observeSnapshot("c1"));
  // Taking the empty snapshot before the insert makes sure that the snapshots below come from the
  // commit and not from the first read.
  EXPECT_TRUE(snapshots.next().messages.empty());
  dao->insertMessageWithEvents(message("m1", "c1", 10), {event("e0", "m1", 0, 11, textEnvelope("one"))});
  // One commit wakes both sources; each combination reads the committed state.
  for (int i = 0; i < 2; ++i) {
    // Both snapshots must already hold the message together with its event, even the one produced
    // when just one of the sources had woken.
    const MessageSnapshot snapshot = snapshots.next();
    EXPECT_EQ(snapshot.messages.size(), 1u);
    EXPECT_EQ(payloads(snapshot.events), std::vector<std::string>{textEnvelope("one")});
  }
}

using EncryptedMessagesThreads = EncryptedMessages;

TEST_F(EncryptedMessagesThreads, SendsRacingIntoOneConversationAreAllKeptEachAfterTheOneStoredBefore) {
  // Every message has the same time, as sends of one millisecond do, and an id below the first
  // one's: the newest message by time and id is never the one stored last.
  dao->insertMessageWithEvents(message("m", "c1", 10), {event("m-e", "m", 0, 11, textEnvelope("first"))});
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    // Holds both threads back until the second arrives, so that their inserts overlap. A latch
    // cannot be used again, so each round makes its own.
    std::latch start(2);
    std::vector<std::thread> senders;
    for (const char* side : {"a", "b"}) {
      // Gives "a0", "b0", "a1" and so on, all of which sort below "m".
      const std::string id = side + std::to_string(round);
      // The id is copied because it goes out of scope at the end of this pass, while the thread is
      // still running. The latch is held by reference.
      senders.emplace_back([&, id] {
        start.arrive_and_wait();
        EXPECT_NO_THROW(dao->insertMessageWithEvents(message(id, "c1", 10), {event(id + "-e", id, 0, 11, textEnvelope(id))}));
      });
    }
    // Both threads must be done before the round ends, because they refer to this round's latch.
    for (auto& sender : senders) sender.join();
  }

  // One chain from the first message through every other, each with its event.
  const auto messages = dao->getMessages("c1");
  // One first message plus two for each of the ten rounds makes 21.
  ASSERT_EQ(messages.size(), 1u + 2 * kRounds);
  std::map<std::optional<std::string>, std::string> next;
  // Maps each predecessor to its successor. emplace refuses a key that is already there, so two
  // messages after the same one, or two without a predecessor, fail here.
  for (const auto& m : messages) EXPECT_TRUE(next.emplace(m.previousMessageId, m.id).second) << m.id;
  std::vector<std::string> chain;
  // Walks from the message without a predecessor to the one nothing follows. The size limit ends
  // the walk even if the links form a loop: it stops at 22 entries, and the comparison with 21
  // fails.
  for (auto at = next.find(std::nullopt); at != next.end() && chain.size() <= messages.size();
       at = next.find(at->second)) {
    chain.push_back(at->second);
  }
  // A full count shows that each message is reachable from the start; a broken link would end the
  // walk early.
  EXPECT_EQ(chain.size(), messages.size());
  EXPECT_EQ(chain.front(), "m");
  EXPECT_EQ(dao->getEvents("c1").size(), messages.size());
}

}  // namespace
}  // namespace vorla::persistence::testing::encrypted_message_dao_test
