/*
 * Holds back a maps address as a pending choice and passes every other address on, until a pick
 * turns the choice into an address for the opener.
 */
#include "app/links/maps_chooser.hpp"

namespace vorla::app {

MapsChooser::MapsChooser(OpenUrlAction surrounding, std::shared_ptr<platform::IUrlOpener> opener)
    : surrounding_(std::move(surrounding)), opener_(std::move(opener)) {}

bool MapsChooser::openURL(std::string_view url) {
  if (auto choice = mapsChoiceFor(url)) {
    choice_ = std::move(choice);
  } else if (surrounding_) {
    surrounding_(url);
  }
  return true;
}

OpenUrlAction MapsChooser::action() {
  return [this](std::string_view url) { return openURL(url); };
}

void MapsChooser::pick(MapsApp app) {
  if (!choice_) return;
  // Copied and cleared before opening, so the choice is already gone while the opener runs.
  const MapsChoice choice = *choice_;
  choice_.reset();
  if (auto url = placeURL(app, choice.query, choice.coordinate); url && opener_) opener_->open(*url);
}

}  // namespace vorla::app
