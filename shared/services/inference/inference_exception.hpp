#pragma once
// The failures of a model request.

#include <exception>
#include <string>

#include "platform/core/errors.hpp"

namespace vorla::services {

class InferenceException : public platform::Error {
 public:
  explicit InferenceException(std::string message, std::exception_ptr cause = nullptr)
      : Error(std::move(message), std::move(cause)) {}
};

class ContextWindowExceededException : public InferenceException {
 public:
  static constexpr const char* MESSAGE = "The conversation exceeds the active context window.";
  explicit ContextWindowExceededException(std::exception_ptr cause = nullptr)
      : InferenceException(MESSAGE, std::move(cause)) {}
};

// What the document renderer raises when a document's rendered pages do not fit one request.
inline constexpr const char* PAGE_IMAGES_TOO_LARGE_MESSAGE =
    "This document\u2019s page images are too large for one private AI request. Try a smaller document.";
inline InferenceException pageImagesTooLargeException() { return InferenceException(PAGE_IMAGES_TOO_LARGE_MESSAGE); }

}  // namespace vorla::services
