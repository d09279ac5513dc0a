/*
 * Builds fixed connector screen states from literals and pushes them into a view model that has no
 * shared one behind it. Each change of the sample name starts from the same freshly built loaded
 * state, adjusts it for the chosen branch, then hands over the state and afterwards the selected
 * id. The change signal comes last, so its listeners already find the view model updated.
 */
#include "connectors_samples.hpp"

#include <string>
#include <vector>

namespace vorla::app::gallery {

namespace {

using connectors::ConnectorsState;
using model::dto::ConnectedAccount;
using model::dto::Connector;

Connector sampleConnector(const std::string& id, const std::string& name, const std::string& description,
                          bool proactive = false) {
  Connector c;
  c.id = id;
  c.name = name;
  c.description = description;
  c.permissions = "Reads what you ask Vorla to read, only while you use it.";
  c.categories = {{"p", "productivity"}, {"c", "communication"}};
  c.proactive = proactive;
  return c;
}

ConnectorsState loaded() {
  ConnectorsState s;
  s.signedIn = true;
  s.initialLoadComplete = true;
  s.catalogLoaded = true;
  s.catalog.categories = {{"p", "productivity"}, {"c", "communication"}};
  s.catalog.connectors = {
      sampleConnector("gmail", "Inbox", "New mail as it arrives.", true),
      sampleConnector("googlecalendar", "Agenda", "Your events and their changes.", true),
      sampleConnector("notes", "Notes", "Find and write notes."),
      sampleConnector("files", "Files", "Search the files you keep."),
      sampleConnector("docs", "Documents", "Read and draft documents."),
      sampleConnector("weather", "Weather", "Forecasts for your places.")};
  // Index 5 is "weather", the last entry above; reordering the list would move this flag to
  // another connector.
  s.catalog.connectors[5].authRequired = false;
  s.catalog.nextCursor = "20";
  return s;
}

}  // namespace

// The view model is a QObject child of this object, which deletes it, so the raw pointer needs no
// delete.
SampleConnectors::SampleConnectors(QObject* parent)
    : QObject(parent), viewModel_(new ConnectorsViewModel(nullptr, nullptr, this)) {}

// A repeated name returns early, and so does an empty one at first, since the stored name starts
// empty.
void SampleConnectors::setSample(const QString& sample) {
  if (sample == sample_) return;
  sample_ = sample;
  ConnectorsState s = loaded();
  std::optional<std::string> selected;
  if (sample == "catalogue") {
    s.accounts = {ConnectedAccount{.id = "a1", .connectorId = "gmail", .status = "active", .proactive = "on"},
                  ConnectedAccount{.id = "a2", .connectorId = "notes", .status = "expired"},
                  ConnectedAccount{.id = "a3", .connectorId = "files", .status = "active"}};
    s.authorizationConnectorId = "docs";
    // The detail is copied by position and must match the selected id: index 0 is "gmail", and
    // index 2 below is "notes".
    s.detail = s.catalog.connectors[0];
    selected = "gmail";
    viewModel_->setBuiltins({{"search", "Web search", "Look things up on the web.", "search", true}});
  } else if (sample == "failure") {
    s.catalogError = true;
    s.authorization = model::dto::ConnectionAuthorization{"conn_1", "https://connect.vorla.test/authorize/conn_1"};
    s.authorizationConnectorId = "notes";
    s.detail = s.catalog.connectors[2];
    selected = "notes";
  } else {
    // Every other name lands here, a misspelt one included.
    s.category = "p";
    s.catalog.connectors.clear();
    s.catalog.nextCursor.reset();
  }
  viewModel_->showState(std::move(s));
  viewModel_->setSelectedId(std::move(selected));
  Q_EMIT sampleChanged();
}

}  // namespace vorla::app::gallery
