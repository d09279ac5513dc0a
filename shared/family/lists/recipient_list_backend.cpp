#include "shared/family/lists/recipient_list_backend.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/bytes/hex.hpp"
#include "platform/json/readers.hpp"
#include "shared/family/lists/stored_values.hpp"
#include "shared/model/presentation/timestamps.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

using platform::OrderedJson;

constexpr std::int64_t kMaxIncarnation = 4294967295LL;

const OrderedJson& required(const OrderedJson& object, std::string_view key) {
  const OrderedJson* member = platform::json_detail::findMember(object, key);
  if (member == nullptr) throw ListProtocolException();
  return *member;
}

std::int64_t longOfText(const std::string& text) { return stored::parseLongText(text); }

ListBytes parseUuid(const OrderedJson& object, std::string_view key) {
  return ListBytes(model::uuidToBytes(platform::primitiveContent(required(object, key))));
}

ListBytes parseHex(const OrderedJson& object, std::string_view key) {
  const OrderedJson& value = required(object, key);
  if (value.is_null()) throw ListProtocolException();
  const std::string text = platform::primitiveContent(value);
  if (text.size() % 2 != 0) throw ListProtocolException();
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) throw ListProtocolException();
  }
  return ListBytes(platform::fromHex(text));
}

std::set<ListBytes> parseUuidSet(const OrderedJson& object, std::string_view key) {
  const OrderedJson& value = required(object, key);
  if (!value.is_array()) platform::json_detail::wrongType({key, ""}, "an array", value.type_name());
  std::set<ListBytes> out;
  for (const OrderedJson& element : value) out.insert(ListBytes(model::uuidToBytes(platform::primitiveContent(element))));
  return out;
}

int parseListKindCode(const OrderedJson& object) {
  const std::int64_t code = list_replies::parseLong(object, "list_kind");
  if (code < std::numeric_limits<std::int32_t>::min() || code > std::numeric_limits<std::int32_t>::max()) {
    throw ListProtocolException();
  }
  return static_cast<int>(code);
}

const OrderedJson& arrayMember(const OrderedJson& object, std::string_view key) {
  const OrderedJson* member = platform::json_detail::findMember(object, key);
  if (member == nullptr) platform::json_detail::wrongType({key, ""}, "an array", "nothing");
  if (!member->is_array()) platform::json_detail::wrongType({key, ""}, "an array", member->type_name());
  return *member;
}

std::string uuidText(const ListBytes& id) { return model::uuidFromBytes(id.view()); }

std::string wireHex(const ListBytes& bytes) { return "\\x" + bytes.toText(); }

}  // namespace

namespace list_replies {

std::int64_t parseLong(const OrderedJson& object, std::string_view key) {
  return longOfText(platform::primitiveContent(required(object, key)));
}

Head parseHead(const OrderedJson& object) {
  platform::json_detail::requireObject(object);
  const std::int64_t incarnation = parseLong(object, "incarnation");
  if (incarnation < 1 || incarnation > kMaxIncarnation) throw ListProtocolException();
  const std::int64_t seq = parseLong(object, "seq");
  if (seq < 0) throw ListProtocolException();
  ListBytes hash = parseHex(object, "hash");
  if (hash.size() != 32) throw ListProtocolException();
  return Head{static_cast<std::uint32_t>(incarnation), static_cast<std::uint64_t>(seq), std::move(hash)};
}

ListReceipt parseListReceipt(const OrderedJson& object) {
  Head head = parseHead(object);
  return ListReceipt{head.incarnation, static_cast<std::int64_t>(head.seq), std::move(head.hash)};
}

ServerListHeads parseServerListHeads(const OrderedJson& object) {
  platform::json_detail::requireObject(object);
  ServerListHeads out;
  const int code = parseListKindCode(object);
  bool known = false;
  for (ListKind kind : {ListKind::ACCOUNT, ListKind::FAMILY, ListKind::AGENT}) {
    if (encryption::code(kind) == code) {
      out.kind = kind;
      known = true;
      break;
    }
  }
  if (!known) throw ListProtocolException();
  const OrderedJson& incarnations = required(object, "incarnations");
  if (!incarnations.is_array()) platform::json_detail::wrongType({"incarnations", ""}, "an array", incarnations.type_name());
  for (const OrderedJson& element : incarnations) {
    out.heads.push_back(parseHead(element));
    if (out.heads.size() > 1 && out.heads[out.heads.size() - 2].incarnation >= out.heads.back().incarnation) {
      throw ListProtocolException();
    }
  }
  out.listId = parseUuid(object, "list_id");
  return out;
}

std::vector<ServerListHeads> parseAllHeads(const OrderedJson& reply) {
  if (!reply.is_object() || !reply.contains("lists")) throw ListProtocolException();
  const OrderedJson& lists = arrayMember(reply, "lists");
  std::vector<ServerListHeads> out;
  for (const OrderedJson& element : lists) out.push_back(parseServerListHeads(element));
  std::size_t at = 0;
  if (at < out.size() && out[at].kind == ListKind::FAMILY) ++at;
  for (std::size_t i = at; i < out.size(); ++i) {
    if (out[i].kind != ListKind::ACCOUNT) throw ListProtocolException();
    if (i > at && !(out[i - 1].listId < out[i].listId)) throw ListProtocolException();
  }
  return out;
}

std::optional<ServerListPage> parsePage(const OrderedJson& reply, ListKind kind, const ListBytes& listId,
                                        std::uint32_t incarnation, std::int64_t afterSeq) {
  if (reply.is_null()) return std::nullopt;
  platform::json_detail::requireObject(reply);
  if (parseListKindCode(reply) != encryption::code(kind)) throw ListProtocolException();
  if (parseUuid(reply, "list_id") != listId) throw ListProtocolException();
  if (parseLong(reply, "incarnation") != static_cast<std::int64_t>(incarnation)) throw ListProtocolException();
  ServerListPage page;
  for (const OrderedJson& element : arrayMember(reply, "versions")) {
    platform::json_detail::requireObject(element);
    const std::int64_t seq = parseLong(element, "seq");
    if (seq < 0) throw ListProtocolException();
    ListBytes body = parseHex(element, "body");
    ListBytes signature = parseHex(element, "signature");
    if (!page.versions.empty() && page.versions.back().first + 1 != static_cast<std::uint64_t>(seq)) {
      throw ListProtocolException();
    }
    if (seq <= afterSeq) throw ListProtocolException();
    page.versions.emplace_back(static_cast<std::uint64_t>(seq), SignedVersion{std::move(body), std::move(signature)});
  }
  page.headSeq = parseLong(reply, "head_seq");
  if (page.headSeq < 0) throw ListProtocolException();
  return page;
}

FamilyHolds parseFamilyHolds(const OrderedJson& reply, const ListBytes& familyId) {
  platform::json_detail::requireObject(reply);
  if (parseUuid(reply, "family_id") != familyId) throw ListProtocolException();
  FamilyHolds holds{familyId, parseUuidSet(reply, "members"), parseUuidSet(reply, "held")};
  for (const ListBytes& account : holds.held) {
    if (!holds.members.contains(account)) throw ListProtocolException();
  }
  return holds;
}

std::optional<std::int64_t> parseFamilyCreatedAt(const OrderedJson& reply, const ListBytes& familyId) {
  const std::string asked = uuidText(familyId);
  if (!reply.is_object()) return std::nullopt;
  auto family = reply.find("family_id");
  if (family == reply.end() || family->is_null()) return std::nullopt;
  if (platform::primitiveContent(*family) != asked) return std::nullopt;
  auto created = reply.find("created_at");
  if (created == reply.end() || created->is_null()) return std::nullopt;
  // An unreadable time reads as 0, which is no creation time.
  const std::int64_t millis = model::parseTimestampMillis(platform::primitiveContent(*created));
  if (millis < 1) return std::nullopt;
  return millis;
}

}  // namespace list_replies

std::optional<Head> ServerListHeads::maximum() const {
  std::optional<Head> best;
  for (const Head& head : heads) {
    if (!best || head.incarnation > best->incarnation) best = head;
  }
  return best;
}

std::optional<Head> ServerListHeads::at(std::uint32_t incarnation) const {
  for (const Head& head : heads) {
    if (head.incarnation == incarnation) return head;
  }
  return std::nullopt;
}

std::vector<ListBytes> FamilyHolds::withheld(const std::vector<ListBytes>& verifiedMembers) const {
  std::vector<ListBytes> out(held.begin(), held.end());
  for (const ListBytes& account : verifiedMembers) {
    if (!members.contains(account) && std::find(out.begin(), out.end(), account) == out.end()) out.push_back(account);
  }
  return out;
}

std::vector<ServerListHeads> SupabaseRecipientListBackend::allHeads(const std::string& accountId) {
  return list_replies::parseAllHeads(rpc_->call(accountId, "list_heads_all", OrderedJson::object()));
}

ListReceipt SupabaseRecipientListBackend::append(const std::string& accountId, const SignedVersion& version) {
  OrderedJson parameters = OrderedJson::object();
  parameters["p_body"] = wireHex(version.body);
  parameters["p_signature"] = wireHex(version.signature);
  const OrderedJson reply = rpc_->call(accountId, "list_append", parameters);
  return list_replies::parseListReceipt(reply);
}

std::optional<std::int64_t> SupabaseRecipientListBackend::familyCreatedAt(const std::string& accountId,
                                                                          const ListBytes& familyId) {
  const OrderedJson reply = rpc_->call(accountId, "family_status", OrderedJson::object());
  return list_replies::parseFamilyCreatedAt(reply, familyId);
}

FamilyHolds SupabaseRecipientListBackend::familyHolds(const std::string& accountId, const ListBytes& familyId) {
  OrderedJson parameters = OrderedJson::object();
  parameters["p_family_id"] = uuidText(familyId);
  return list_replies::parseFamilyHolds(rpc_->call(accountId, "family_holds", parameters), familyId);
}

ServerListHeads SupabaseRecipientListBackend::heads(const std::string& accountId, ListKind kind,
                                                    const ListBytes& listId) {
  OrderedJson parameters = OrderedJson::object();
  parameters["p_list_kind"] = encryption::code(kind);
  parameters["p_list_id"] = uuidText(listId);
  ServerListHeads out = list_replies::parseServerListHeads(rpc_->call(accountId, "list_heads", parameters));
  if (out.kind != kind || out.listId != listId) throw ListProtocolException();
  return out;
}

std::optional<ServerListPage> SupabaseRecipientListBackend::page(const std::string& accountId, ListKind kind,
                                                                 const ListBytes& listId, std::uint32_t incarnation,
                                                                 std::int64_t afterSeq) {
  if (afterSeq < 0) throw ListProtocolException();
  OrderedJson parameters = OrderedJson::object();
  parameters["p_list_kind"] = encryption::code(kind);
  parameters["p_list_id"] = uuidText(listId);
  parameters["p_incarnation"] = static_cast<std::uint64_t>(incarnation);
  parameters["p_after_seq"] = afterSeq;
  return list_replies::parsePage(rpc_->call(accountId, "list_page", parameters), kind, listId, incarnation, afterSeq);
}

}  // namespace vorla::family
