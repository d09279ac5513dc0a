#include <gtest/gtest.h>

#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"

namespace vorla::sharedviewmodel {
namespace {

class ChatViewModelConstructionThreads : public testing::ChatViewModelHarness {};

TEST_F(ChatViewModelConstructionThreads, BuildsWithoutOptionalCollaborators) {
  build();
  EXPECT_TRUE(viewModel->connectorMetadata().empty());
}

}  // namespace
}  // namespace vorla::sharedviewmodel
