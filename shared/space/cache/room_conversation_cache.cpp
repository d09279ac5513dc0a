/*
 * Keeps the conversation directory, conversation pages, context windows, response feedback, drafts
 * and notes as encrypted JSON entries in a store that belongs to one account, device key and
 * personal space. Work for the current owner goes through withStore, which needs a ready access
 * state; the kept reads go through withKeptStore, which also serves while access is not yet
 * evaluated. Page, context and feedback reads give nothing unless the stored directory lists the
 * conversation, so replaceDirectory has to come before put. combinedPage joins incoming pages into
 * one window without gaps, and tailPage cuts the answers from it.
 */
#include "shared/space/cache/room_conversation_cache.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/model/presentation/timestamps.hpp"
#include "shared/model/uuid.hpp"
#include "shared/persistence/space_cache_dao.hpp"
#include "shared/persistence/vorla_database.hpp"
#include "shared/space/cache/cache_json.hpp"

namespace vorla::space {

using model::account_access::SpaceReady;
using persistence::VorlaStore;
using persistence::VorlaStorePtr;
using Cipher = encryption::ContentCipher;
using Page = ConversationHistoryPage;

namespace {

// The clock used when the constructor is given an empty one. It is wall time, so two readings may
// go backwards if the system clock is set.
std::int64_t systemMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

persistence::SpaceCacheDao& daoOf(const VorlaStore& store) { return store.database().spaceCacheDao(); }

// The opened text of an entry; absent when there is no such row.
std::optional<std::string> readText(const VorlaStore& store, Cipher& cipher, const std::string& id) {
  std::optional<persistence::SpaceCacheEntity> row = daoOf(store).get(id);
  if (!row) return std::nullopt;
  return cipher.decryptString(row->payload);
}

template <class T>
std::optional<T> readDocument(const VorlaStore& store, Cipher& cipher, const std::string& id) {
  // Absent means there is no row. A row that is there but does not decode is not taken as absent:
  // what the codec throws passes through to the caller.
  std::optional<std::string> text = readText(store, cipher, id);
  if (!text) return std::nullopt;
  return cacheRecordJson().decodeFromString<T>(*text);
}

std::optional<SpaceConversationDirectory> readDirectory(const VorlaStore& store, Cipher& cipher) {
  return readDocument<SpaceConversationDirectory>(store, cipher, RoomConversationCache::kDirectoryEntry);
}

// A stored JSON null is no page.
std::optional<Page> readPage(const VorlaStore& store, Cipher& cipher, const std::string& conversationId) {
  std::optional<std::string> text = readText(store, cipher, conversationId);
  if (!text) return std::nullopt;
  // Parsing is a step apart from decoding here, so that the null test runs before the record codec
  // sees the value.
  const model::codec::Json json = model::codec::parseJsonText(*text);
  if (json.is_null()) return std::nullopt;
  return cacheRecordJson().decodeFromJson<Page>(json);
}

// Only the JSON is encrypted. The id stays as it is, because rows are looked up by it.
persistence::SpaceCacheEntity sealedEntry(Cipher& cipher, std::string id, const std::string& json) {
  return persistence::SpaceCacheEntity{std::move(id), cipher.encryptString(json)};
}

template <class T>
void writeDocument(const VorlaStore& store, Cipher& cipher, const std::string& id, const T& document) {
  daoOf(store).put(sealedEntry(cipher, id, cacheRecordJson().encodeToString(document)));
}

// The access acts for the owner: same account, same personal space. The family is not compared.
void requireOwnedAccess(const SpaceReady& owner, const ConversationHistoryAccess& access) {
  // A mismatch here is a caller's error and throws, whereas a stored directory under another
  // access merely reads as nothing cached in listsFor.
  if (access.accountId != owner.accountId || access.personalSpaceId != owner.personalSpaceId) {
    throw platform::IllegalStateError();
  }
}

bool lists(const SpaceConversationDirectory& directory, const std::string& conversationId) {
  return std::any_of(directory.entries.begin(), directory.entries.end(),
                     [&](const SpaceConversationEntry& e) { return e.row.id == conversationId; });
}

// The directory lists the conversation under the access.
bool listsFor(const std::optional<SpaceConversationDirectory>& directory, const ConversationHistoryAccess& access,
              const std::string& conversationId) {
  return directory && directory->access == access && lists(*directory, conversationId);
}

// Ids and messages run in parallel and fill exactly the range the offsets state: offsets 40 and 43
// need three of each. The code that indexes one list by a place in the other, or by position minus
// offset, relies on this. The subtraction is done in 64 bits so that it cannot overflow.
bool isConsistent(const Page& page) {
  const auto& snapshot = page.snapshot;
  const std::size_t count = page.messageIds.size();
  return snapshot.messages.size() == count &&
         static_cast<std::int64_t>(snapshot.nextMessageOffset) - snapshot.messageOffset ==
             static_cast<std::int64_t>(count);
}

// At most the 50 messages ending before `before` (the newest when absent), or absent when the
// cached window does not hold them all. A negative position is never covered.
std::optional<Page> tailPage(const Page& cached, std::optional<std::int32_t> before) {
  // Positions count from the start of the conversation, not of the window. With 120 messages and
  // no `before`, the range asked for is 70 to 120; with `before` at 30 it is 0 to 30, since the
  // start is held at zero.
  const std::int64_t end = before ? *before : cached.totalMessages;
  if (end < 0) return std::nullopt;
  const std::int64_t start = std::max<std::int64_t>(end - RoomConversationCache::kPageSize, 0);
  const runner::RunnerSnapshot& snapshot = cached.snapshot;
  // The window must hold the whole range, as a shorter page would look complete to the caller. A
  // window that stops short of the total therefore gives no newest page, even though it holds
  // older messages.
  if (start < snapshot.messageOffset || end > snapshot.nextMessageOffset) return std::nullopt;
  // Only consistent pages are written; a page that is not could only be sliced out of range.
  if (!isConsistent(cached)) throw platform::IllegalStateError();

  // Turns conversation positions into places in the window's lists. For a window that begins at
  // 60, positions 70 to 120 become places 10 to 60.
  const auto from = static_cast<std::ptrdiff_t>(start - snapshot.messageOffset);
  const auto to = static_cast<std::ptrdiff_t>(end - snapshot.messageOffset);
  Page page;
  page.access = cached.access;
  page.messageIds.assign(cached.messageIds.begin() + from, cached.messageIds.begin() + to);
  page.totalMessages = cached.totalMessages;
  page.latestTurn = cached.latestTurn;
  page.title = cached.title;
  page.rootRecordRevision = cached.rootRecordRevision;
  runner::RunnerSnapshot& cut = page.snapshot;
  cut.conversationId = snapshot.conversationId;
  cut.audience = snapshot.audience;
  cut.revision = snapshot.revision;
  cut.messageOffset = static_cast<std::int32_t>(start);
  cut.nextMessageOffset = static_cast<std::int32_t>(end);
  // This looks forward: it says that newer messages follow the cut, not that older ones come
  // before it.
  cut.hasMore = end < cached.totalMessages;
  cut.messages.assign(snapshot.messages.begin() + from, snapshot.messages.begin() + to);
  // The turns are carried over whole and are not narrowed to the messages in the cut.
  cut.turns = snapshot.turns;
  cut.createdAtMs = snapshot.createdAtMs;
  cut.lastActivityAtMs = snapshot.lastActivityAtMs;
  return page;
}

// The overlap [lo, hi) holds the same ids and messages in both pages.
bool overlapAgrees(const Page& cached, const Page& next, std::int64_t lo, std::int64_t hi) {
  const std::int64_t cachedOffset = cached.snapshot.messageOffset;
  const std::int64_t nextOffset = next.snapshot.messageOffset;
  // The places computed below are in range only when both pages are consistent, which combinedPage
  // checks first. An empty range agrees trivially, so windows that merely touch can be joined.
  for (std::int64_t position = lo; position < hi; ++position) {
    const auto c = static_cast<std::size_t>(position - cachedOffset);
    const auto n = static_cast<std::size_t>(position - nextOffset);
    if (cached.messageIds[c] != next.messageIds[n] || !(cached.snapshot.messages[c] == next.snapshot.messages[n])) {
      return false;
    }
  }
  return true;
}

Page mergedPage(const Page& cached, const Page& next) {
  // Keyed by conversation position, so a message held by both pages takes one slot. The incoming
  // page comes second in the loop and overwrites the cached one: 0 to 50 joined with 40 to 60
  // gives 60 messages.
  std::map<std::int64_t, std::pair<std::string, runner::RunnerMessage>> byPosition;
  for (const Page* page : {&cached, &next}) {
    const std::int64_t offset = page->snapshot.messageOffset;
    for (std::size_t i = 0; i < page->messageIds.size(); ++i) {
      byPosition.insert_or_assign(offset + static_cast<std::int64_t>(i),
                                  std::make_pair(page->messageIds[i], page->snapshot.messages[i]));
    }
  }
  // Drops cached messages past the new total. If the cache holds 0 to 50 and the incoming page is
  // 30 to 45 with a total of 45, positions 45 to 49 go.
  byPosition.erase(byPosition.lower_bound(next.totalMessages), byPosition.end());

  const runner::RunnerSnapshot& sigma = next.snapshot;
  Page merged;
  merged.access = next.access;
  merged.totalMessages = next.totalMessages;
  merged.latestTurn = next.latestTurn;
  merged.title = next.title;
  merged.rootRecordRevision = next.rootRecordRevision;
  runner::RunnerSnapshot& snapshot = merged.snapshot;
  snapshot.conversationId = sigma.conversationId;
  snapshot.audience = sigma.audience;
  snapshot.revision = sigma.revision;
  // The caller merges only windows that overlap or touch, so the keys have no gaps and the first
  // and last of them describe the whole range. With no messages left the window is 0 to 0.
  const std::int64_t start = byPosition.empty() ? 0 : byPosition.begin()->first;
  const std::int64_t end = byPosition.empty() ? 0 : byPosition.rbegin()->first + 1;
  snapshot.messageOffset = static_cast<std::int32_t>(start);
  snapshot.nextMessageOffset = static_cast<std::int32_t>(end);
  snapshot.hasMore = end < next.totalMessages;
  // The map walks in ascending position, which puts both lists in conversation order. The strings
  // and messages are moved out, so the map's values must not be read after this loop.
  for (auto& [position, message] : byPosition) {
    merged.messageIds.push_back(std::move(message.first));
    snapshot.messages.push_back(std::move(message.second));
  }
  snapshot.turns = sigma.turns;
  snapshot.createdAtMs = sigma.createdAtMs;
  snapshot.lastActivityAtMs = sigma.lastActivityAtMs;
  return merged;
}

// The searchable copy of a text: {"type":"text","payload":{"text":…}}, compact, in that order.
std::string textEventJson(const std::string& text) {
  platform::OrderedJson event = platform::OrderedJson::object();
  event["type"] = "text";
  event["payload"] = platform::OrderedJson{{"text", text}};
  return event.dump();
}

}  // namespace

// An empty clock falls back to system time. Empty account sources are accepted too, but count as
// no account, and then the checks built on them fail.
RoomConversationCache::RoomConversationCache(std::shared_ptr<persistence::IStoreManager> stores,
                                             platform::StateStream<AccountAccessStatePtr> owner,
                                             AccountSource authenticatedAccount,
                                             std::shared_ptr<encryption::ICryptoBox> crypto, Clock nowMillis,
                                             AccountSource heldAccount)
    : stores_(std::move(stores)),
      owner_(std::move(owner)),
      authenticatedAccount_(std::move(authenticatedAccount)),
      crypto_(std::move(crypto)),
      nowMillis_(nowMillis ? std::move(nowMillis) : Clock(systemMillis)),
      heldAccount_(std::move(heldAccount)) {}

// Hashes the label and the three ids to 16 bytes and writes them as a UUID. The zero bytes keep
// neighbouring ids apart, so that "ab" with "c" and "a" with "bc" are different input. Changing
// the label, the order or the separators would point every owner at another cache. The family is
// not part of the input, so a change of family keeps the same cache.
std::string RoomConversationCache::cacheIdFor(encryption::ICryptoBox& crypto, const SpaceReady& owner) {
  platform::Bytes text;
  auto append = [&](std::string_view part) { text.insert(text.end(), part.begin(), part.end()); };
  append(encryption::labels::kSpaceCache);
  append(owner.accountId);
  text.push_back(0);
  append(owner.deviceKeyId);
  text.push_back(0);
  append(owner.personalSpaceId);
  return model::uuidFromBytes(crypto.genericHash(text, 16));
}

// Runs `work(owner, store, cipher)` on the cache of the current ready owner S, for as long as the
// account-access state is the very object S and the backend session is S's account.
template <class F>
auto RoomConversationCache::withStore(F&& work) {
  // Holding the state here keeps `ready` pointing at a live object while the work runs, even if
  // the stream moves on to another state.
  const AccountAccessStatePtr state = owner_.value();
  const SpaceReady* ready = state ? std::get_if<SpaceReady>(state.get()) : nullptr;
  if (ready == nullptr) throw platform::CancellationError("Cache is locked");
  crypto_->initialize();
  auto isCurrent = [this, state, ready] {
    // Compares the pointers, not the contents: a newly published state counts as a change of owner
    // even when it equals the old one.
    if (owner_.value() != state) return false;
    const std::optional<std::string> account = authenticatedAccount_ ? authenticatedAccount_() : std::nullopt;
    return account && *account == ready->accountId;
  };
  return stores_->withSpaceCache(cacheIdFor(*crypto_, *ready), isCurrent,
                                 [&](const VorlaStorePtr& store, const persistence::ContentCipherPtr& cipher) {
                                   // Published before the work runs, so isReadable can already
                                   // recognise this store during the work, and still does if the
                                   // work throws.
                                   openedStore_.set(OpenedStore{state, store});
                                   return work(*ready, *store, *cipher);
                                 });
}

// Runs `work(store, cipher)` on the kept cache of `owner`, which gives an optional result;
// absent when no such cache is kept. Never creates one, never publishes one.
template <class F>
auto RoomConversationCache::withKeptStore(const SpaceReady& owner, F&& work) {
  crypto_->initialize();
  auto isCurrent = [this, &owner] {
    // The held account is asked for here instead of the authenticated one, so this path does not
    // depend on a backend session.
    const std::optional<std::string> held = heldAccount_ ? heldAccount_() : std::nullopt;
    if (!held || *held != owner.accountId) return false;
    const AccountAccessStatePtr state = owner_.value();
    if (!state) return false;
    // Unlike withStore, this compares by value, because the caller brings its own copy of the
    // owner. An unavailable state passes only while access has not been evaluated; with any other
    // reason, or in any other state, the kept cache stays closed.
    if (const auto* ready = std::get_if<SpaceReady>(state.get())) return *ready == owner;
    const auto* unavailable = std::get_if<model::account_access::Unavailable>(state.get());
    return unavailable != nullptr && unavailable->reason == model::AccountAccessUnavailableReason::NOT_EVALUATED;
  };
  auto result = stores_->withKeptSpaceCache(
      cacheIdFor(*crypto_, owner), isCurrent,
      [&](const VorlaStorePtr& store, const persistence::ContentCipherPtr& cipher) { return work(*store, *cipher); });
  // Flattens two levels of absence into one: a caller cannot tell a cache that is not kept from
  // one that holds no such entry.
  return result ? std::move(*result) : decltype(work(std::declval<const VorlaStore&>(), std::declval<Cipher&>())){};
}

std::optional<SavedContextWindow> RoomConversationCache::contextWindow(const ConversationHistoryAccess& access,
                                                                       const std::string& conversationId) {
  return withStore(
      [&](const SpaceReady& owner, const VorlaStore& store, Cipher& cipher) -> std::optional<SavedContextWindow> {
        requireOwnedAccess(owner, access);
        // The directory is read first, so a window whose conversation is not listed under this
        // access stays hidden even if its row exists.
        if (!listsFor(readDirectory(store, cipher), access, conversationId)) return std::nullopt;
        auto window = readDocument<CachedContextWindow>(store, cipher, kContextPrefix + conversationId);
        if (!window) return std::nullopt;
        return toSavedWindow(conversationId, *window);
      });
}

std::optional<SpaceConversationDirectory> RoomConversationCache::directory() {
  return withStore([&](const SpaceReady& owner, const VorlaStore& store, Cipher& cipher) {
    auto directory = readDirectory(store, cipher);
    // The family is left out of this check, so a directory stored under an earlier family is still
    // returned. The page reads compare its access for equality.
    if (directory) requireOwnedAccess(owner, directory->access);
    return directory;
  });
}

// Answers without opening anything: the store must be the very object withStore last published,
// its owner state must still be current, and the session must be on that owner's account. Opening
// a store through withKeptStore publishes nothing and so does not make it readable.
bool RoomConversationCache::isReadable(const VorlaStore& store) {
  const std::optional<OpenedStore> opened = openedStore_.value();
  if (!opened || opened->store.get() != &store || owner_.value() != opened->owner) return false;
  const auto* ready = std::get_if<SpaceReady>(opened->owner.get());
  const std::optional<std::string> account = authenticatedAccount_ ? authenticatedAccount_() : std::nullopt;
  return ready != nullptr && account && *account == ready->accountId;
}

std::optional<SpaceConversationDirectory> RoomConversationCache::keptDirectory(const SpaceReady& owner) {
  return withKeptStore(owner, [&](const VorlaStore& store, Cipher& cipher) {
    auto directory = readDirectory(store, cipher);
    if (directory) requireOwnedAccess(owner, directory->access);
    return directory;
  });
}

std::optional<Page> RoomConversationCache::keptPage(const SpaceReady& owner, const std::string& conversationId) {
  return withKeptStore(owner, [&](const VorlaStore& store, Cipher& cipher) -> std::optional<Page> {
    auto directory = readDirectory(store, cipher);
    if (!directory) return std::nullopt;
    requireOwnedAccess(owner, directory->access);
    if (!lists(*directory, conversationId)) return std::nullopt;
    auto cached = readPage(store, cipher, conversationId);
    if (!cached) return std::nullopt;
    // There is no access argument to compare with here, so the directory's own access is the
    // measure for the page.
    if (cached->access != directory->access || cached->snapshot.conversationId != conversationId) {
      throw platform::IllegalStateError();
    }
    return tailPage(*cached, std::nullopt);
  });
}

std::optional<Page> RoomConversationCache::page(const ConversationHistoryAccess& access,
                                                const std::string& conversationId, std::optional<std::int32_t> before) {
  return withStore([&](const SpaceReady& owner, const VorlaStore& store, Cipher& cipher) -> std::optional<Page> {
    requireOwnedAccess(owner, access);
    if (!listsFor(readDirectory(store, cipher), access, conversationId)) return std::nullopt;
    auto cached = readPage(store, cipher, conversationId);
    if (!cached) return std::nullopt;
    // A listed conversation whose page was stored under another access throws rather than reading
    // as not cached. A later put under the directory's access replaces such a page, since
    // combinedPage does not merge across accesses.
    if (cached->access != access || cached->snapshot.conversationId != conversationId) {
      throw platform::IllegalStateError();
    }
    return tailPage(*cached, before);
  });
}

// Decides what the cache holds after `next` arrives. It gives the merged window where the two fit
// together, `next` alone where they do not, and nothing when the cached page is newer and has to
// stay.
std::optional<Page> RoomConversationCache::combinedPage(const std::optional<Page>& cached, const Page& next) {
  Page reduced = next;
  // The private draft, its hash and the private events are cleared before any branch, so none of
  // the results below can carry them into the cache.
  if (reduced.latestTurn) {
    reduced.latestTurn->privateDraft.reset();
    reduced.latestTurn->draftSha256.reset();
    reduced.latestTurn->privateEventsJson.reset();
  }
  // An incoming page that contradicts its offsets is the caller's error and throws, while a cached
  // one with the same fault is simply replaced further down.
  if (!isConsistent(reduced)) throw platform::IllegalArgumentError();
  if (!cached || cached->access != reduced.access) return reduced;

  const runner::RunnerSnapshot& gamma = cached->snapshot;
  const runner::RunnerSnapshot& sigma = reduced.snapshot;
  if (gamma.conversationId != sigma.conversationId || !(gamma.audience == sigma.audience)) {
    throw platform::IllegalStateError();
  }
  // Only an older revision is turned away. An equal one goes on, which is how further pages of an
  // unchanged conversation widen the window.
  if (sigma.revision < gamma.revision) return std::nullopt;
  // A cached window that does not hold what its offsets say cannot be merged with: replaced.
  if (!isConsistent(*cached)) return reduced;

  // The overlap of the two ranges. Cached 0 to 50 and incoming 50 to 100 give 50 for both bounds
  // and can be joined; cached 0 to 50 and incoming 60 to 110 give 60 and 50, a gap, and the
  // incoming page replaces the cached one.
  const std::int64_t lo = std::max(gamma.messageOffset, sigma.messageOffset);
  const std::int64_t hi = std::min(gamma.nextMessageOffset, sigma.nextMessageOffset);
  if (lo > hi || !overlapAgrees(*cached, reduced, lo, hi)) return reduced;
  // Under a new revision the cached messages after the incoming page are unconfirmed. With 0 to 50
  // cached and 20 to 40 arriving out of 60, a merge would present 40 to 49 as current, so the page
  // replaces the window. A page that reaches the total leaves no such tail.
  if (sigma.revision != gamma.revision && sigma.nextMessageOffset != reduced.totalMessages) return reduced;
  return mergedPage(*cached, reduced);
}

void RoomConversationCache::put(const Page& next) {
  withStore([&](const SpaceReady& owner, const VorlaStore& store, Cipher& cipher) {
    requireOwnedAccess(owner, next.access);
    const std::optional<SpaceConversationDirectory> directory = readDirectory(store, cipher);
    // Without a directory the page is dropped silently: nothing says yet that the conversation
    // belongs in this cache.
    if (!directory) return;
    const std::string& conversationId = next.snapshot.conversationId;
    const SpaceConversationEntry* entry = nullptr;
    for (const SpaceConversationEntry& e : directory->entries) {
      if (e.row.id != conversationId) continue;
      // A conversation listed twice is ambiguous, as the entries could differ in `shared`, so
      // nothing is written.
      if (entry != nullptr) return;
      entry = &e;
    }
    if (entry == nullptr || directory->access != next.access) return;

    // The expected audience comes from the directory entry, not from the page, so a page fetched
    // for the family cannot be stored under a personal conversation or the other way round.
    runner::RunnerAudience audience;
    if (entry->shared) {
      if (!next.access.familyId) throw platform::IllegalArgumentError("Required value was null.");
      audience.value = runner::RunnerAudienceFamily{*next.access.familyId};
    } else {
      audience.value = runner::RunnerAudiencePersonal{next.access.accountId};
    }
    if (!(next.snapshot.audience == audience)) throw platform::IllegalStateError();

    const std::optional<Page> merged = combinedPage(readPage(store, cipher, entry->row.id), next);
    // The cached page is of a later revision; neither it nor its message rows are touched.
    if (!merged) return;
    const std::int64_t now = nowMillis_();

    std::vector<persistence::MessageEntity> messages;
    std::vector<persistence::EventEntity> events;
    messages.reserve(merged->messageIds.size());
    events.reserve(merged->messageIds.size());
    // Rows are built from the merged window, not just from the incoming page, so they match the
    // sealed page written with them. Each message names the one before it as its parent: ids a, b,
    // c get none, a, b. The first has none even when the window begins in the middle of the
    // conversation.
    for (std::size_t i = 0; i < merged->messageIds.size(); ++i) {
      const std::string& id = merged->messageIds[i];
      const runner::RunnerMessage& message = merged->snapshot.messages[i];
      // A message without a creation time is stored with 0, not with the time of writing.
      const std::int64_t createdAt = message.createdAtMs.value_or(0);
      messages.push_back(persistence::MessageEntity{
          id, entry->row.id, i == 0 ? std::nullopt : std::optional<std::string>(merged->messageIds[i - 1]),
          message.assistant ? "agent" : "human", createdAt, now});
      // The event id is derived from the message id, so storing the same message again yields the
      // same event id.
      events.push_back(persistence::EventEntity{"space-text-" + id, id, 0,
                                                cipher.encryptString(textEventJson(message.text)), createdAt, now});
    }
    daoOf(store).replacePage(sealedEntry(cipher, entry->row.id, cacheRecordJson().encodeToString(*merged)), messages,
                             events);
  });
}

void RoomConversationCache::putContextWindow(const ConversationHistoryAccess& access, const std::string& conversationId,
                                             const SavedContextWindow& window) {
  withStore([&](const SpaceReady& owner, const VorlaStore& store, Cipher& cipher) {
    requireOwnedAccess(owner, access);
    // The directory is not consulted, unlike for feedback: a window may be saved before its
    // conversation is listed, and contextWindow gives nothing for it until then.
    writeDocument(store, cipher, kContextPrefix + conversationId, toCachedWindow(conversationId, window));
  });
}

void RoomConversationCache::putResponseFeedback(const ConversationHistoryAccess& access,
                                                const std::string& conversationId,
                                                const ResponseFeedbackMap& feedback) {
  withStore([&](const SpaceReady& owner, const VorlaStore& store, Cipher& cipher) {
    requireOwnedAccess(owner, access);
    const std::optional<SpaceConversationDirectory> directory = readDirectory(store, cipher);
    // Writing feedback for a conversation that is not listed throws, while reading it just gives
    // an empty map.
    if (!directory) throw platform::IllegalStateError("No conversation directory");
    if (!listsFor(directory, access, conversationId)) throw platform::IllegalStateError("Unknown conversation");
    writeDocument(store, cipher, kFeedbackPrefix + conversationId, toCachedFeedback(conversationId, feedback));
  });
}

void RoomConversationCache::replaceDirectory(const SpaceConversationDirectory& directory) {
  withStore([&](const SpaceReady& owner, const VorlaStore& store, Cipher& cipher) {
    const ConversationHistoryAccess& access = directory.access;
    requireOwnedAccess(owner, access);
    // The whole directory is checked before anything is written, so one bad entry leaves the
    // stored one as it was. Shared entries must lie in the access's family space, which fails when
    // there is no family; the others must lie in the personal space.
    std::unordered_set<std::string> ids;
    for (const SpaceConversationEntry& entry : directory.entries) {
      const bool inItsSpace =
          entry.shared ? access.familyId && entry.spaceId == *access.familyId : entry.spaceId == access.personalSpaceId;
      if (!inItsSpace) throw platform::IllegalStateError();
      if (!ids.insert(entry.row.id).second) throw platform::IllegalStateError();
    }
    const std::int64_t now = nowMillis_();

    std::vector<std::string> listed;
    listed.reserve(directory.entries.size());
    // Holds three ids for each conversation, its page, feedback and context window, and two fixed
    // ones: two conversations give eight.
    std::vector<std::string> kept;
    kept.reserve(directory.entries.size() * 3 + 2);
    for (const SpaceConversationEntry& entry : directory.entries) {
      listed.push_back(entry.row.id);
      kept.push_back(entry.row.id);
    }
    for (const char* prefix : {kFeedbackPrefix, kContextPrefix}) {
      for (const SpaceConversationEntry& entry : directory.entries) kept.push_back(prefix + entry.row.id);
    }
    // Notes and drafts belong to no single conversation, so they have to be named here apart from
    // the entries.
    kept.emplace_back(kNotesEntry);
    kept.emplace_back(kDraftsEntry);
    // A stored row that already says the entry (its sealed name opening to the same name) is
    // left as it is: a directory with one changed entry seals and writes one row.
    auto rowFor = [&](std::size_t index,
                      const persistence::ConversationEntity* stored) -> std::optional<persistence::ConversationEntity> {
      const model::dto::ConversationListRow& row = directory.entries[index].row;
      const std::int64_t lastActivityAt = model::parseTimestampMillis(row.lastActivityAt);
      const std::optional<std::int64_t> pinnedAt =
          row.pinnedAt ? std::optional<std::int64_t>(model::parseTimestampMillis(*row.pinnedAt)) : std::nullopt;
      const std::int64_t createdAt = model::parseTimestampMillis(row.createdAt);
      // The name is compared last, after the plain fields, as it needs the cipher. A pending
      // deletion on the stored row is reason enough to write it again, and the new row carries
      // none.
      if (stored != nullptr && stored->vaultId == store.vaultId() && stored->lastActivityAt == lastActivityAt &&
          stored->pinnedAt == pinnedAt && !stored->pendingDeleteAt && stored->createdAt == createdAt &&
          cipher.opensTo(stored->title, platform::asBytes(row.name))) {
        return std::nullopt;
      }
      return persistence::ConversationEntity{row.id,  store.vaultId(), cipher.encryptString(row.name), lastActivityAt,
                                             pinnedAt, std::nullopt,   createdAt,                      now};
    };
    // The directory entry itself is sealed anew each time; directoryText_ only spares the encoding
    // of entries that did not change.
    daoOf(store).replaceDirectory(sealedEntry(cipher, kDirectoryEntry, directoryText_.of(directory)),
                                  listed, kept, rowFor);
  });
}

ResponseFeedbackMap RoomConversationCache::responseFeedback(const ConversationHistoryAccess& access,
                                                            const std::string& conversationId) {
  return withStore([&](const SpaceReady& owner, const VorlaStore& store, Cipher& cipher) -> ResponseFeedbackMap {
    requireOwnedAccess(owner, access);
    if (!listsFor(readDirectory(store, cipher), access, conversationId)) return {};
    auto feedback = readDocument<CachedResponseFeedback>(store, cipher, kFeedbackPrefix + conversationId);
    if (!feedback) return {};
    return toSavedFeedback(conversationId, *feedback);
  });
}

std::optional<chat::CachedDrafts> RoomConversationCache::readDrafts(const SpaceReady& owner) {
  return withStore(
      [&](const SpaceReady& current, const VorlaStore& store, Cipher& cipher) -> std::optional<chat::CachedDrafts> {
        // withStore works for whoever is the owner now, which may no longer be the one the caller
        // meant. Without this check, drafts could cross from one owner to another.
        if (!(current == owner)) throw platform::CancellationError("Cache owner changed");
        const std::optional<std::string> text = readText(store, cipher, kDraftsEntry);
        if (!text) return std::nullopt;
        std::optional<chat::CachedDrafts> drafts;
        try {
          // Only a JSON error counts as no drafts. The text was read and decrypted outside the
          // try, so failures there still reach the caller.
          drafts = cacheDraftsJson().decodeFromString<chat::CachedDrafts>(*text);
        } catch (const platform::JsonError&) {
          // Drafts that no longer decode are dropped rather than block the composer.
          return std::nullopt;
        }
        if (!drafts->belongsTo(owner)) return std::nullopt;
        return drafts;
      });
}

void RoomConversationCache::writeDrafts(const SpaceReady& owner, const chat::ChatDraftMap& drafts) {
  withStore([&](const SpaceReady& current, const VorlaStore& store, Cipher& cipher) {
    if (!(current == owner)) throw platform::CancellationError("Cache owner changed");
    // No drafts are stored as no row, so readDrafts then gives an absent result and not an empty
    // map.
    if (drafts.empty()) {
      daoOf(store).remove(kDraftsEntry);
      return;
    }
    const chat::CachedDrafts document{owner.accountId, owner.personalSpaceId, drafts};
    daoOf(store).put(sealedEntry(cipher, kDraftsEntry, cacheDraftsJson().encodeToString(document)));
  });
}

std::optional<CachedNotes> RoomConversationCache::keptNotes(const SpaceReady& owner) {
  return withKeptStore(owner, [&](const VorlaStore& store, Cipher& cipher) -> std::optional<CachedNotes> {
    auto notes = readDocument<CachedNotes>(store, cipher, kNotesEntry);
    // Notes of another account or personal space read as absent here, whereas keptDirectory throws
    // on such a mismatch.
    if (!notes || notes->accountId != owner.accountId || notes->personalSpaceId != owner.personalSpaceId) {
      return std::nullopt;
    }
    return notes;
  });
}

void RoomConversationCache::putNotes(const CachedNotes& notes) {
  withStore([&](const SpaceReady& owner, const VorlaStore& store, Cipher& cipher) {
    if (notes.accountId != owner.accountId || notes.personalSpaceId != owner.personalSpaceId) {
      throw platform::IllegalStateError();
    }
    for (const CachedNote& note : notes.notes) {
      // Without a family space the second comparison is against an empty optional, which no string
      // equals, so only personal notes pass. One note from elsewhere rejects the whole set before
      // anything is written.
      if (note.spaceId != notes.personalSpaceId && note.spaceId != notes.familySpaceId) {
        throw platform::IllegalStateError();
      }
    }
    writeDocument(store, cipher, kNotesEntry, notes);
  });
}

}  // namespace vorla::space
