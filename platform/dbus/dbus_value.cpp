/*
 * Builds, checks and reads D-Bus values as trees: basic types sit in scalar_, while variants,
 * arrays, structures and dictionary entries keep their children in items_. The public factories
 * pair a kind with the storage its readers expect, and dictionaries come out as arrays of entries.
 * Typed readers test the kind before touching the storage, and those that return a reference or
 * pointer point into the value, so the result must not outlive it. signature() and toString() walk
 * the tree recursively, and array() uses signature() to hold its items to one type.
 */
#include "platform/dbus/dbus_value.hpp"

#include <sstream>

namespace platform {

// The base class is initialised before the members, so the message is joined while both strings
// are still intact; only then are they moved away.
DBusError::DBusError(std::string name, std::string description)
    : IoError(name + ": " + description), name_(std::move(name)), description_(std::move(description)) {}

namespace {

const char* kindName(DBusValue::Kind kind) {
  switch (kind) {
    case DBusValue::Kind::Boolean: return "boolean";
    case DBusValue::Kind::Byte: return "byte";
    case DBusValue::Kind::Int32: return "int32";
    case DBusValue::Kind::UInt32: return "uint32";
    case DBusValue::Kind::Int64: return "int64";
    case DBusValue::Kind::UInt64: return "uint64";
    case DBusValue::Kind::Double: return "double";
    case DBusValue::Kind::String: return "string";
    case DBusValue::Kind::ObjectPath: return "object path";
    case DBusValue::Kind::Variant: return "variant";
    case DBusValue::Kind::Array: return "array";
    case DBusValue::Kind::Struct: return "structure";
    case DBusValue::Kind::DictEntry: return "dictionary entry";
  }
  // Reached only by a number outside the enumerators, since each of them returns above.
  return "value";
}

}  // namespace

// The exact parameter type selects the alternative of scalar_, and the matching reader asks
// std::get for that same type. Changing one side alone would end in std::bad_variant_access.
DBusValue DBusValue::boolean(bool value) { return {Kind::Boolean, value}; }
DBusValue DBusValue::byte(std::uint8_t value) { return {Kind::Byte, value}; }
DBusValue DBusValue::int32(std::int32_t value) { return {Kind::Int32, value}; }
DBusValue DBusValue::uint32(std::uint32_t value) { return {Kind::UInt32, value}; }
DBusValue DBusValue::int64(std::int64_t value) { return {Kind::Int64, value}; }
DBusValue DBusValue::uint64(std::uint64_t value) { return {Kind::UInt64, value}; }
DBusValue DBusValue::float64(double value) { return {Kind::Double, value}; }
DBusValue DBusValue::string(std::string value) { return {Kind::String, std::move(value)}; }
DBusValue DBusValue::objectPath(std::string value) { return {Kind::ObjectPath, std::move(value)}; }

// The held value becomes the single element of items_, which inner(), unwrapped() and toString()
// take without checking the size.
DBusValue DBusValue::variant(DBusValue inner) { return {Kind::Variant, std::string(), {std::move(inner)}}; }

// Compares full signatures, not just kinds: an "s" array given a uint32 throws "An array of s
// cannot hold u", and nested containers must agree all the way down.
DBusValue DBusValue::array(std::string elementSignature, std::vector<DBusValue> items) {
  for (const auto& item : items) {
    if (item.signature() != elementSignature) {
      throw IllegalArgumentError("An array of " + elementSignature + " cannot hold " + item.signature());
    }
  }
  return {Kind::Array, std::move(elementSignature), std::move(items)};
}

DBusValue DBusValue::structure(std::vector<DBusValue> fields) {
  // Without fields the signature would be "()", which D-Bus does not allow.
  if (fields.empty()) throw IllegalArgumentError("A D-Bus structure needs at least one field");
  return {Kind::Struct, std::string(), std::move(fields)};
}

// Entries are made with the private constructor, as no factory offers them alone. The check in
// array() then covers keys and values together: "s" and "v" give the element signature "{sv}", so
// an entry with an int32 key, "{iv}", is refused. Duplicate keys are kept.
DBusValue DBusValue::dict(std::string keySignature, std::string valueSignature,
                          std::vector<std::pair<DBusValue, DBusValue>> entries) {
  std::vector<DBusValue> items;
  items.reserve(entries.size());
  for (auto& [key, value] : entries) {
    items.push_back(DBusValue(Kind::DictEntry, std::string(), {std::move(key), std::move(value)}));
  }
  return array("{" + keySignature + valueSignature + "}", std::move(items));
}

DBusValue DBusValue::stringDict(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<std::pair<DBusValue, DBusValue>> pairs;
  // Here string() is this class's factory, not the standard type.
  for (const auto& [key, value] : entries) pairs.emplace_back(string(key), string(value));
  return dict("s", "s", std::move(pairs));
}

// A value that is already a variant gets a second layer; unwrapped() strips both.
DBusValue DBusValue::variantDict(std::vector<std::pair<std::string, DBusValue>> entries) {
  std::vector<std::pair<DBusValue, DBusValue>> pairs;
  for (auto& [key, value] : entries) pairs.emplace_back(string(key), variant(std::move(value)));
  return dict("s", "v", std::move(pairs));
}

// A structure of a string and an "a{sv}" dictionary gives "(sa{sv})". A variant is "v" whatever it
// holds, which is what lets one dictionary carry values of different types.
std::string DBusValue::signature() const {
  switch (kind_) {
    case Kind::Boolean: return "b";
    case Kind::Byte: return "y";
    case Kind::Int32: return "i";
    case Kind::UInt32: return "u";
    case Kind::Int64: return "x";
    case Kind::UInt64: return "t";
    case Kind::Double: return "d";
    case Kind::String: return "s";
    case Kind::ObjectPath: return "o";
    case Kind::Variant: return "v";
    // Taken from the stored text rather than the first item, so that an empty array keeps its
    // type.
    case Kind::Array: return "a" + elementSignature_;
    case Kind::Struct:
    case Kind::DictEntry: {
      std::string inner;
      for (const auto& item : items_) inner += item.signature();
      return kind_ == Kind::Struct ? "(" + inner + ")" : "{" + inner + "}";
    }
  }
  return {};
}

void DBusValue::expect(Kind kind) const {
  if (kind_ != kind) {
    throw DBusError(std::string(dbus_error_names::INVALID_ARGS),
                    std::string("Expected a D-Bus ") + kindName(kind) + ", got " + kindName(kind_));
  }
}

// The kind check comes first so that a mismatch surfaces as a DBusError naming both kinds, not as
// the exception of std::get.
template <class T>
const T& DBusValue::scalarAs(Kind kind) const {
  expect(kind);
  return std::get<T>(scalar_);
}

bool DBusValue::asBool() const { return scalarAs<bool>(Kind::Boolean); }
std::uint8_t DBusValue::asByte() const { return scalarAs<std::uint8_t>(Kind::Byte); }
std::int32_t DBusValue::asInt32() const { return scalarAs<std::int32_t>(Kind::Int32); }
std::uint32_t DBusValue::asUInt32() const { return scalarAs<std::uint32_t>(Kind::UInt32); }
std::int64_t DBusValue::asInt64() const { return scalarAs<std::int64_t>(Kind::Int64); }
std::uint64_t DBusValue::asUInt64() const { return scalarAs<std::uint64_t>(Kind::UInt64); }
double DBusValue::asDouble() const { return scalarAs<double>(Kind::Double); }

// Both kinds store a std::string, so a path skips the check that would accept only Kind::String.
const std::string& DBusValue::asString() const {
  if (kind_ == Kind::ObjectPath) return std::get<std::string>(scalar_);
  return scalarAs<std::string>(Kind::String);
}

const DBusValue& DBusValue::inner() const {
  expect(Kind::Variant);
  return items_.front();
}

// Follows pointers instead of copying, through as many layers as there are; a value that is no
// variant returns itself.
const DBusValue& DBusValue::unwrapped() const {
  const DBusValue* value = this;
  while (value->kind_ == Kind::Variant) value = &value->items_.front();
  return *value;
}

const std::vector<DBusValue>& DBusValue::items() const {
  // Any other kind fails as if an array had been asked for, for example "Expected a D-Bus array,
  // got variant".
  if (kind_ != Kind::Struct && kind_ != Kind::DictEntry) expect(Kind::Array);
  return items_;
}

const std::string& DBusValue::elementSignature() const {
  expect(Kind::Array);
  return elementSignature_;
}

// A linear search in which the first of several equal keys wins. An array of anything but entries
// gives null, while a value that is no array throws.
const DBusValue* DBusValue::find(std::string_view key) const {
  expect(Kind::Array);
  for (const auto& entry : items_) {
    // All items share one signature, so if one is no entry, none is.
    if (entry.kind_ != Kind::DictEntry) break;
    const auto& k = entry.items_[0];
    if ((k.kind_ == Kind::String || k.kind_ == Kind::ObjectPath) && std::get<std::string>(k.scalar_) == key) {
      return &entry.items_[1];
    }
  }
  return nullptr;
}

std::string DBusValue::toString() const {
  std::ostringstream out;
  auto list = [&](const char* open, const char* separator, const char* close) {
    out << open;
    for (std::size_t i = 0; i < items_.size(); ++i) out << (i ? separator : "") << items_[i].toString();
    out << close;
  };
  switch (kind_) {
    case Kind::Boolean: out << (asBool() ? "true" : "false"); break;
    // Streamed as it is, a uint8_t would print as a character; the cast makes 200 print as "200".
    case Kind::Byte: out << static_cast<unsigned>(asByte()); break;
    case Kind::Int32: out << asInt32(); break;
    case Kind::UInt32: out << asUInt32(); break;
    case Kind::Int64: out << asInt64(); break;
    case Kind::UInt64: out << asUInt64(); break;
    case Kind::Double: out << asDouble(); break;
    case Kind::String: out << '"' << asString() << '"'; break;
    case Kind::ObjectPath: out << asString(); break;
    case Kind::Variant: out << '<' << items_.front().toString() << '>'; break;
    case Kind::Array:
      // Decided by the element signature, so an empty dictionary prints {} and an empty array [].
      if (!elementSignature_.empty() && elementSignature_.front() == '{') {
        list("{", ", ", "}");
      } else {
        list("[", ", ", "]");
      }
      break;
    case Kind::Struct: list("(", ", ", ")"); break;
    case Kind::DictEntry: out << items_[0].toString() << ": " << items_[1].toString(); break;
  }
  return out.str();
}

}  // namespace platform
