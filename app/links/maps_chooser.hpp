#pragma once
// The state of a maps chooser: inside it, opening an Apple Maps address of a place asks whether
// to open the place in Apple Maps or Google Maps; every other address goes to the action that
// surrounds the chooser.
#include <memory>
#include <optional>
#include <string_view>

#include "app/links/maps_app.hpp"
#include "app/links/open_url_action.hpp"

namespace vorla::app {

class MapsChooser {
 public:
  // `surrounding`: the open action in force outside the chooser. `opener`: the desktop's, which
  // a pick goes to directly, so it is never intercepted again.
  MapsChooser(OpenUrlAction surrounding, std::shared_ptr<platform::IUrlOpener> opener);

  // The replacement open action: a maps address shows the dialog, anything else goes to the
  // surrounding action. Always handled.
  bool openURL(std::string_view url);
  // This chooser's `openURL` as an action for what it wraps (valid while the chooser lives).
  OpenUrlAction action();

  // The place whose dialog shows; none while no dialog shows.
  const std::optional<MapsChoice>& choice() const { return choice_; }
  // A button: opens the place in `app` (nothing when no address can be formed) and dismisses.
  void pick(MapsApp app);
  // "Cancel" or a dismissal by the user.
  void dismiss() { choice_.reset(); }

 private:
  OpenUrlAction surrounding_;
  std::shared_ptr<platform::IUrlOpener> opener_;
  std::optional<MapsChoice> choice_;
};

}  // namespace vorla::app
