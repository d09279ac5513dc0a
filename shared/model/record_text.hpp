#pragma once
// The record text form for described records that hold sets: a set prints like a list, in
// its own order. Such records give themselves `toText()` through this helper.

#include <boost/describe.hpp>
#include <boost/mp11.hpp>

#include <set>
#include <string>

#include "platform/core/values.hpp"

namespace vorla::model {

template <class T>
void appendRecordValue(std::string& out, const T& value) {
  platform::appendText(out, value);
}

template <class T, class C, class A>
void appendRecordValue(std::string& out, const std::set<T, C, A>& value) {
  out += '[';
  bool first = true;
  for (const auto& element : value) {
    if (!first) out += ", ";
    first = false;
    platform::appendText(out, element);
  }
  out += ']';
}

template <class T>
std::string recordText(const T& value) {
  using Members = boost::describe::describe_members<T, boost::describe::mod_any_access>;
  std::string out = platform::typeName<T>();
  out += '(';
  bool first = true;
  boost::mp11::mp_for_each<Members>([&](auto member) {
    if (!first) out += ", ";
    first = false;
    out += member.name;
    out += '=';
    appendRecordValue(out, value.*member.pointer);
  });
  out += ')';
  return out;
}

}  // namespace vorla::model
