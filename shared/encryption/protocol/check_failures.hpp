#pragma once
// The refusals of list verification and of record signatures, thrown as their exceptions.
// The names live in a namespace of their own; a file takes them with using-declarations.

#include "shared/encryption/protocol/list_errors.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"

namespace vorla::encryption::check_failures {

[[noreturn]] inline void fail(ListError error) { throw RecipientListException(error); }

[[noreturn]] inline void fail(RecordSignatureError error) { throw RecordSignatureException(error); }

inline void expectState(bool equal) {
  if (!equal) fail(ListError::STATE_MISMATCH);
}

}  // namespace vorla::encryption::check_failures
