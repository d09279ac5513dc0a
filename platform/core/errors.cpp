/*
 * Reads facts out of exceptions whose concrete type the caller doesn't know: message, cause, kind
 * and short type name. The overloads taking a std::exception use dynamic_cast or typeid; those
 * taking an exception_ptr rethrow it locally, because a pointer's type can only be seen in a catch
 * clause, and then delegate or classify. A null pointer is answered before any rethrow, since
 * rethrowing null is undefined.
 */
#include "platform/core/errors.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <new>
#include <typeinfo>

namespace platform {

std::optional<std::string> messageOf(const std::exception& error) {
  // ErrorInfo is no base of std::exception, so this casts sideways through the object's dynamic
  // type. An absent message stays absent here, while what() would give "".
  if (const auto* info = dynamic_cast<const ErrorInfo*>(&error)) return info->message();
  return std::string(error.what());
}

std::optional<std::string> messageOf(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return messageOf(e);
  } catch (...) {
    return std::nullopt;
  }
}

std::exception_ptr causeOf(const std::exception& error) {
  // An ErrorInfo without a cause falls through, as std::throw_with_nested may have attached one to
  // it.
  if (const auto* info = dynamic_cast<const ErrorInfo*>(&error); info && info->cause()) {
    return info->cause();
  }
  if (const auto* nested = dynamic_cast<const std::nested_exception*>(&error)) {
    return nested->nested_ptr();
  }
  return nullptr;
}

std::exception_ptr causeOf(const std::exception_ptr& error) {
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return causeOf(e);
  } catch (...) {
    return nullptr;
  }
}

bool isCancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (...) {
    return false;
  }
}

void rethrowIfCancelled(const std::exception_ptr& error) {
  if (isCancellation(error)) std::rethrow_exception(error);
}

// Outside a catch block current_exception() is null, so this simply returns.
void rethrowIfCancelled() { rethrowIfCancelled(std::current_exception()); }

bool isOrdinaryFailure(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    // The first two handlers must precede std::exception, their base, which would otherwise catch
    // both.
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::exception&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string demangledShortName(const char* mangled) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
  // std::throw_with_nested throws a library wrapper around the user's type: name that type.
  constexpr std::string_view kNested = "std::_Nested_exception<";
  // Unwrapping must come before the cut at '<': "std::_Nested_exception<platform::IoError>"
  // becomes "platform::IoError", then "IoError".
  if (name.starts_with(kNested) && name.ends_with('>')) {
    name = name.substr(kNested.size(), name.size() - kNested.size() - 1);
  }
  // Drop template arguments, then keep the last scope component.
  if (auto open = name.find('<'); open != std::string::npos) name.erase(open);
  if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

std::string shortTypeName(const std::exception& error) { return demangledShortName(typeid(error).name()); }

std::string shortTypeName(const std::exception_ptr& error) {
  if (!error) return "null";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return shortTypeName(e);
  } catch (...) {
    return "unknown";
  }
}

}  // namespace platform
