#pragma once
// One value of the D-Bus type system, typed by its signature: the basic types, variants,
// arrays, structures and dictionaries, as method arguments, replies and signal bodies carry
// them. Reading a value of the wrong type is a DBusError, since replies come from other
// processes.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/errors.hpp"

namespace platform {

// A failure on the bus: an error reply, a broken connection, or a reply of another shape than
// asked for. `name` is the D-Bus error name ("org.freedesktop.DBus.Error.AccessDenied").
class DBusError : public IoError {
 public:
  DBusError(std::string name, std::string description);
  const std::string& name() const noexcept { return name_; }
  // The peer's own words (what() is the name, ": " and these).
  const std::string& description() const noexcept { return description_; }

 private:
  std::string name_;
  std::string description_;
};

// The error names this layer raises itself or that callers commonly test for.
namespace dbus_error_names {
inline constexpr std::string_view ACCESS_DENIED = "org.freedesktop.DBus.Error.AccessDenied";
inline constexpr std::string_view SERVICE_UNKNOWN = "org.freedesktop.DBus.Error.ServiceUnknown";
inline constexpr std::string_view NAME_HAS_NO_OWNER = "org.freedesktop.DBus.Error.NameHasNoOwner";
inline constexpr std::string_view NO_REPLY = "org.freedesktop.DBus.Error.NoReply";
inline constexpr std::string_view TIMEOUT = "org.freedesktop.DBus.Error.Timeout";
inline constexpr std::string_view DISCONNECTED = "org.freedesktop.DBus.Error.Disconnected";
inline constexpr std::string_view INVALID_ARGS = "org.freedesktop.DBus.Error.InvalidArgs";
inline constexpr std::string_view FAILED = "org.freedesktop.DBus.Error.Failed";
}  // namespace dbus_error_names

class DBusValue {
 public:
  enum class Kind { Boolean, Byte, Int32, UInt32, Int64, UInt64, Double, String, ObjectPath, Variant, Array, Struct, DictEntry };

  static DBusValue boolean(bool value);
  static DBusValue byte(std::uint8_t value);
  static DBusValue int32(std::int32_t value);
  static DBusValue uint32(std::uint32_t value);
  static DBusValue int64(std::int64_t value);
  static DBusValue uint64(std::uint64_t value);
  static DBusValue float64(double value);
  static DBusValue string(std::string value);
  static DBusValue objectPath(std::string value);
  static DBusValue variant(DBusValue inner);
  // Every item must have `elementSignature` (an empty array still names its element type).
  static DBusValue array(std::string elementSignature, std::vector<DBusValue> items);
  static DBusValue structure(std::vector<DBusValue> fields);
  // A dictionary ("a{..}"): entries of a basic-typed key and a value of `valueSignature`.
  static DBusValue dict(std::string keySignature, std::string valueSignature,
                        std::vector<std::pair<DBusValue, DBusValue>> entries);
  // "a{ss}" and "a{sv}" (each value wrapped in a variant), the two dictionaries most peers use.
  static DBusValue stringDict(const std::vector<std::pair<std::string, std::string>>& entries);
  static DBusValue variantDict(std::vector<std::pair<std::string, DBusValue>> entries);

  Kind kind() const noexcept { return kind_; }
  std::string signature() const;

  bool asBool() const;
  std::uint8_t asByte() const;
  std::int32_t asInt32() const;
  std::uint32_t asUInt32() const;
  std::int64_t asInt64() const;
  std::uint64_t asUInt64() const;
  double asDouble() const;
  // A string or an object path.
  const std::string& asString() const;
  // The value a variant holds.
  const DBusValue& inner() const;
  // The value itself, or what the (nested) variants around it hold.
  const DBusValue& unwrapped() const;
  // An array's items, a structure's fields, or a dictionary entry's key and value.
  const std::vector<DBusValue>& items() const;
  const std::string& elementSignature() const;
  // In a dictionary with string keys: the value under `key` (variants kept), or null.
  const DBusValue* find(std::string_view key) const;

  // A short text form for logs and test messages: 7, "text", [a, b], (a, b), {k: v}, <v>.
  std::string toString() const;

  bool operator==(const DBusValue&) const = default;

 private:
  using Scalar = std::variant<std::monostate, bool, std::uint8_t, std::int32_t, std::uint32_t, std::int64_t,
                              std::uint64_t, double, std::string>;
  DBusValue(Kind kind, Scalar scalar) : kind_(kind), scalar_(std::move(scalar)) {}
  DBusValue(Kind kind, std::string elementSignature, std::vector<DBusValue> items)
      : kind_(kind), elementSignature_(std::move(elementSignature)), items_(std::move(items)) {}
  void expect(Kind kind) const;
  template <class T>
  const T& scalarAs(Kind kind) const;

  Kind kind_;
  Scalar scalar_;
  std::string elementSignature_;
  std::vector<DBusValue> items_;
};

}  // namespace platform
