#pragma once
// The text form of value records: `TypeName(field=value, other=[a, b], absent=null)`.
//
// A record describes its fields once with BOOST_DESCRIBE_STRUCT and gets its text form from
// toText(). A record that holds secrets declares `using IsSecret = void;` and prints
// `TypeName(REDACTED)`. A described record without fields (a member of a closed family with
// no data) prints its bare name. A closed family (std::variant) prints its member. A type
// may also provide its own `std::string toText() const`, which wins over everything else.

#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/core/errors.hpp"

namespace platform {

template <class T>
std::string typeName() {
  return demangledShortName(typeid(T).name());
}

// The shortest text that reads back to the same double, with at least one digit after the
// point ("12.0", "0.30000000000000004"); from 10,000,000 upward in magnitude and below 0.001
// in exponent form ("1.0E7", "1.23456789E7", "9.0E-4"). "NaN", "Infinity", "-Infinity", "-0.0".
std::string doubleText(double value);
// The same for a float, at float precision (0.3f prints "0.3", 1e10f "1.0E10").
std::string floatText(float value);

namespace detail {

template <class T>
concept HasOwnText = requires(const T& v) {
  { v.toText() } -> std::convertible_to<std::string>;
};

template <class T>
concept IsSecretType = requires { typename T::IsSecret; };

template <class T>
concept Described = boost::describe::has_describe_members<T>::value;

template <class T>
concept DescribedEnum = boost::describe::has_describe_enumerators<T>::value;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};

template <class T>
struct IsSmartPtr : std::false_type {};
template <class T>
struct IsSmartPtr<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct IsSmartPtr<std::unique_ptr<T, D>> : std::true_type {};

template <class T>
struct IsSet : std::false_type {};
template <class K, class C, class A>
struct IsSet<std::set<K, C, A>> : std::true_type {};

template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};

template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

}  // namespace detail

template <class T>
void appendText(std::string& out, const T& value);

template <class T>
std::string toText(const T& value) {
  std::string out;
  appendText(out, value);
  return out;
}

template <class T>
void appendText(std::string& out, const T& value) {
  using U = std::remove_cvref_t<T>;
  if constexpr (detail::HasOwnText<U>) {
    out += value.toText();
  } else if constexpr (detail::IsSecretType<U>) {
    out += typeName<U>();
    out += "(REDACTED)";
  } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view> ||
                       std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    out += value;
  } else if constexpr (std::is_array_v<U> && std::is_same_v<std::remove_extent_t<U>, char>) {
    out += value;
  } else if constexpr (std::is_same_v<U, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<U, char>) {
    out += value;
  } else if constexpr (std::is_same_v<U, std::nullptr_t> || std::is_same_v<U, std::monostate>) {
    out += "null";
  } else if constexpr (std::is_integral_v<U>) {
    out += fmt::format("{}", value);
  } else if constexpr (std::is_same_v<U, float>) {
    out += floatText(value);
  } else if constexpr (std::is_floating_point_v<U>) {
    out += doubleText(static_cast<double>(value));
  } else if constexpr (detail::DescribedEnum<U>) {
    const char* name = boost::describe::enum_to_string(value, nullptr);
    if (name) {
      out += name;
    } else {
      out += fmt::format("{}", static_cast<std::underlying_type_t<U>>(value));
    }
  } else if constexpr (std::is_enum_v<U>) {
    out += fmt::format("{}", static_cast<std::underlying_type_t<U>>(value));
  } else if constexpr (detail::IsOptional<U>::value) {
    if (value) {
      appendText(out, *value);
    } else {
      out += "null";
    }
  } else if constexpr (detail::IsSmartPtr<U>::value) {
    if (value) {
      appendText(out, *value);
    } else {
      out += "null";
    }
  } else if constexpr (detail::IsVariant<U>::value) {
    std::visit([&out](const auto& member) { appendText(out, member); }, value);
  } else if constexpr (detail::IsPair<U>::value) {
    out += '(';
    appendText(out, value.first);
    out += ", ";
    appendText(out, value.second);
    out += ')';
  } else if constexpr (detail::IsMap<U>::value) {
    out += '{';
    bool first = true;
    for (const auto& [k, v] : value) {
      if (!first) out += ", ";
      first = false;
      appendText(out, k);
      out += '=';
      appendText(out, v);
    }
    out += '}';
  } else if constexpr (detail::IsVector<U>::value || detail::IsSet<U>::value) {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ", ";
      first = false;
      appendText(out, element);
    }
    out += ']';
  } else if constexpr (std::is_same_v<U, std::chrono::milliseconds> || std::is_same_v<U, std::chrono::seconds>) {
    out += fmt::format("{}", value.count());
  } else if constexpr (detail::Described<U>) {
    using Members = boost::describe::describe_members<U, boost::describe::mod_any_access>;
    out += typeName<U>();
    if constexpr (boost::mp11::mp_size<Members>::value == 0) {
      return;
    } else {
      out += '(';
      bool first = true;
      boost::mp11::mp_for_each<Members>([&](auto member) {
        if (!first) out += ", ";
        first = false;
        out += member.name;
        out += '=';
        appendText(out, value.*member.pointer);
      });
      out += ')';
    }
  } else {
    static_assert(sizeof(U) == 0, "toText: describe the type with BOOST_DESCRIBE_STRUCT or give it toText()");
  }
}

}  // namespace platform

