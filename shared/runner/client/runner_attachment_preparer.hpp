#pragma once
// Turns the composer's pending attachments into what the runner accepts: images pass through
// as their own bytes (JPEG or PNG, within the size limit); each document is read on the device
// and becomes a plain-text transcript of its evidence, cut to its share of one text budget
// that all documents of a message share.

#include <memory>
#include <vector>

#include "shared/desktop/extraction/document_text_extractor.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/runner/attachments.hpp"

namespace vorla::runner {

class RunnerAttachmentPreparer {
 public:
  explicit RunnerAttachmentPreparer(std::shared_ptr<desktop::IDocumentTextExtractor> documents);

  // Blocking. One record per input, in input order. Throws RunnerAttachmentException (the
  // first refusal ends the call); the caller's cancellation passes unchanged.
  std::vector<RunnerAttachment> prepareAttachments(const std::vector<model::PendingAttachment>& attachments) const;

 private:
  std::string transcript(const model::pending_attachment::Document& document) const;
  desktop::DocumentExtraction extraction(const model::pending_attachment::Document& document) const;

  std::shared_ptr<desktop::IDocumentTextExtractor> documents_;
};

}  // namespace vorla::runner
