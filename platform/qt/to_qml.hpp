#pragma once
// One conversion of the system's values to QML values (QVariant):
// - a described record: a map of its fields by name;
// - a closed family (std::variant): its member's fields, plus "kind" naming the member;
// - an enumeration: its id() text where it has one, else its described name;
// - absent (empty optional or null pointer): null;
// - integers: numbers, except 64-bit ones beyond 2^53 - 1 in size, which QML numbers cannot
//   hold exactly: those go as decimal text;
// - texts: QString from UTF-8; lists: QVariantList; maps with text keys: QVariantMap.
// A type that holds secrets (IsSecret) does not compile: secrets never reach the screen.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/ordered_map.hpp"
#include "platform/core/values.hpp"

namespace platform {

// The key that names the member of a closed family.
inline constexpr const char* kQmlKindKey = "kind";

namespace detail {

template <class E>
concept HasIdText = std::is_enum_v<E> && requires(E e) {
  { id(e) } -> std::convertible_to<std::string_view>;
};

template <class T>
struct IsOrderedMap : std::false_type {};
template <class K, class V, class H>
struct IsOrderedMap<OrderedMap<K, V, H>> : std::true_type {};

inline constexpr std::int64_t kLargestExactQmlInteger = (std::int64_t{1} << 53) - 1;

inline QString qmlString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <class T>
void putFields(QVariantMap& map, const T& value);

}  // namespace detail

template <class T>
  requires(!detail::IsSecretType<std::remove_cvref_t<T>>)
QVariant toQml(const T& value) {
  using U = std::remove_cvref_t<T>;
  static_assert(!detail::IsSecretType<U>, "toQml: a type that holds secrets never goes to the user interface");
  if constexpr (std::is_same_v<U, QVariant>) {
    return value;
  } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
    return detail::qmlString(value);
  } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    return QString::fromUtf8(value);
  } else if constexpr (std::is_same_v<U, QString>) {
    return value;
  } else if constexpr (std::is_same_v<U, bool>) {
    return QVariant(value);
  } else if constexpr (std::is_same_v<U, std::nullptr_t> || std::is_same_v<U, std::monostate>) {
    return QVariant::fromValue(nullptr);
  } else if constexpr (std::is_integral_v<U> && sizeof(U) < 8) {
    if constexpr (std::is_same_v<U, std::uint32_t>) {
      return QVariant(static_cast<qint64>(value));
    } else {
      return QVariant(static_cast<int>(value));
    }
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    if (value >= -detail::kLargestExactQmlInteger && value <= detail::kLargestExactQmlInteger) {
      return QVariant(static_cast<qint64>(value));
    }
    return QVariant(QString::number(static_cast<qint64>(value)));
  } else if constexpr (std::is_integral_v<U>) {
    if (value <= static_cast<std::uint64_t>(detail::kLargestExactQmlInteger)) {
      return QVariant(static_cast<qint64>(value));
    }
    return QVariant(QString::number(static_cast<quint64>(value)));
  } else if constexpr (std::is_floating_point_v<U>) {
    return QVariant(static_cast<double>(value));
  } else if constexpr (detail::HasIdText<U>) {
    return detail::qmlString(id(value));
  } else if constexpr (detail::DescribedEnum<U>) {
    const char* name = boost::describe::enum_to_string(value, nullptr);
    if (name != nullptr) return QString::fromUtf8(name);
    return QVariant(static_cast<qint64>(static_cast<std::underlying_type_t<U>>(value)));
  } else if constexpr (std::is_enum_v<U>) {
    static_assert(sizeof(U) == 0, "toQml: give the enumeration an id() or describe it with BOOST_DESCRIBE_ENUM");
  } else if constexpr (detail::IsOptional<U>::value || detail::IsSmartPtr<U>::value) {
    if (!value) return QVariant::fromValue(nullptr);
    return toQml(*value);
  } else if constexpr (detail::IsVariant<U>::value) {
    return std::visit(
        [](const auto& member) -> QVariant {
          using M = std::remove_cvref_t<decltype(member)>;
          static_assert(detail::Described<M>, "toQml: members of a closed family are described records");
          QVariantMap map;
          detail::putFields(map, member);
          map.insert(QString::fromLatin1(kQmlKindKey), QString::fromStdString(typeName<M>()));
          return map;
        },
        value);
  } else if constexpr (detail::IsVector<U>::value || detail::IsSet<U>::value) {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(value.size()));
    for (const auto& element : value) list.push_back(toQml(element));
    return list;
  } else if constexpr (detail::IsMap<U>::value || detail::IsOrderedMap<U>::value) {
    static_assert(std::is_same_v<typename U::key_type, std::string>, "toQml: maps go to QML with text keys");
    QVariantMap map;
    for (const auto& [key, element] : value) map.insert(detail::qmlString(key), toQml(element));
    return map;
  } else if constexpr (std::is_same_v<U, std::chrono::milliseconds> || std::is_same_v<U, std::chrono::seconds>) {
    return toQml(static_cast<std::int64_t>(value.count()));
  } else if constexpr (detail::Described<U>) {
    QVariantMap map;
    detail::putFields(map, value);
    return map;
  } else if constexpr (detail::HasOwnText<U>) {
    return detail::qmlString(value.toText());
  } else {
    static_assert(sizeof(U) == 0, "toQml: describe the type with BOOST_DESCRIBE_STRUCT");
  }
}

namespace detail {
template <class T>
void putFields(QVariantMap& map, const T& value) {
  using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
  boost::mp11::mp_for_each<Members>(
      [&](auto member) { map.insert(QString::fromLatin1(member.name), toQml(value.*member.pointer)); });
}
}  // namespace detail

}  // namespace platform
