/*
 * Compares the protocol's domain labels with one another, so that a new label can't collide with
 * an existing one. The list is kept by hand: a label is covered once it is added here.
 */
#include "shared/encryption/protocol/domain_labels.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace vorla::encryption::labels::domain_labels_test {
namespace {

// A label that equals another, or begins another, would let one purpose's input pass for
// another's.
TEST(DomainLabelsTest, LabelsAreDistinctAndNoneIsAPrefixOfAnother) {
  const std::string_view all[] = {
      kPinCheck, kPinWrap, kPinBlob, kPinGuard, kListVersionSignature, kListVersionHash, kAgentCredential,
      kDeviceSigning, kDevicePush, kRecoverySigning, kInvitationAuth, kInvitationSigning, kDeviceLabelCommitment,
      kAgentLabelCommitment, kDeviceBinding, kRecoveryBinding, kRunnerBinding, kRunnerPersonalBinding,
      kSpaceRecordSignature, kAccept, kReplyDigest, kMessage, kPrivateConversation, kConversationMetadata,
      kSharedChange, kAgentName, kAnalyticsId, kSpaceCache, kAttachmentFingerprint,
  };
  // The set drops duplicates, so equal labels make it smaller than the array. The loops below
  // can't find them, as they skip pairs of equal value.
  EXPECT_EQ(std::set<std::string_view>(std::begin(all), std::end(all)).size(), std::size(all));
  for (std::string_view a : all) {
    for (std::string_view b : all) {
      if (a != b) EXPECT_NE(b.substr(0, a.size()), a) << a << " / " << b;
    }
  }
}

}  // namespace
}  // namespace vorla::encryption::labels::domain_labels_test
