#pragma once
// How a join by invitation is announced: the invitation was accepted and the user waits to be
// added, then the user became a member. FamilyJoinLanding toasts both, refreshes the family
// host state after the join and opens a new family chat after a recent tap on join;
// NoJoinLanding announces nothing.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shared/family/host/family_host_repo.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"

namespace vorla::sharedviewmodel {

// Called from the join view model's tasks, on any thread.
class JoinLanding {
 public:
  virtual ~JoinLanding() = default;
  virtual void accepted(const std::optional<std::string>& inviterName) = 0;
  virtual void joined(const std::optional<std::string>& inviterName, bool opensFamilyChat) = 0;
};

class FamilyJoinLanding final : public JoinLanding {
 public:
  using Announces = std::function<bool()>;
  using Toast = std::function<void(const std::string& message)>;
  static constexpr std::string_view TOAST_ICON = "users";

  // `announces` is asked anew on every call. The default toast shows the message through the
  // process's toast manager with TOAST_ICON, without an action.
  FamilyJoinLanding(std::shared_ptr<family::IFamilyHostRepo> hosts,
                    std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow, Announces announces,
                    Toast toast = nullptr);

  void accepted(const std::optional<std::string>& inviterName) override;
  void joined(const std::optional<std::string>& inviterName, bool opensFamilyChat) override;

  // "the family" without a name, else the name and "’s family" (an empty name counts).
  static std::string familyPhrase(const std::optional<std::string>& inviterName);

 private:
  std::shared_ptr<family::IFamilyHostRepo> hosts_;
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow_;
  Announces announces_;
  Toast toast_;
};

class NoJoinLanding final : public JoinLanding {
 public:
  static const std::shared_ptr<NoJoinLanding>& shared();
  void accepted(const std::optional<std::string>&) override {}
  void joined(const std::optional<std::string>&, bool) override {}
};

}  // namespace vorla::sharedviewmodel
