/*
 * Connects the shared models state to the card's QML in both directions. Inwards, each state
 * passes through assign, which stores it, applies its visible variants to the keyed row model and
 * then signals; the row model works out the card's texts and controls as derived roles while
 * converting rows. Outwards, clicks arrive by row id and run inside fromQml: select and progress
 * look the row up and let the card rules choose the call, while the others go straight to the
 * shared view model. The uninstall flag is the one input that comes from the card itself, and
 * changing it rebuilds the rows.
 */
#include "app/settings/model_card_view_model.hpp"

#include <QPointer>

#include <algorithm>
#include <utility>

#include "app/settings/model_card_rules.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/di/inject.hpp"
#include "shared/sharedviewmodel/models/models_shared_view_model.hpp"

namespace vorla::app {

namespace card = model_card;
using sharedviewmodel::ModelsUiState;
using sharedviewmodel::ModelVariantRow;

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }
// The length is passed along because a string_view need not end in a null character.
QString latin1(std::string_view name) { return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())); }

// These names are what QML compares against, so renaming one means changing the markup too.
const char* trailingName(card::Trailing trailing) {
  switch (trailing) {
    case card::Trailing::progress:
      return "progress";
    case card::Trailing::remove:
      return "remove";
    case card::Trailing::download:
      return "download";
    case card::Trailing::none:
      break;
  }
  return "none";
}

// The status line in three pieces: before, the accent, after.
QString statusPiece(const ModelVariantRow& row, int piece) {
  // The offsets count UTF-8 bytes, so the std::string is cut first and each piece converted
  // afterwards; cutting a QString, which counts UTF-16 units, would shift the pieces. "2 GB ·
  // Recommended" with start 8 and length 11 gives "2 GB · ", "Recommended" and an empty last
  // piece. Without an accent the whole text is piece 0 and the others are empty, so the three
  // pieces joined always give the full line.
  const card::StatusLine line = card::statusLine(row);
  if (!line.accentStart) return piece == 0 ? text(line.text) : QString();
  const std::size_t start = *line.accentStart;
  if (piece == 0) return text(line.text.substr(0, start));
  if (piece == 1) return text(line.text.substr(start, line.accentLength));
  return text(line.text.substr(start + line.accentLength));
}

}  // namespace

ModelCardViewModel::ModelCardViewModel(QObject* parent)
    : ModelCardViewModel(di::Inject().modelsSharedViewModel(), parent) {}

// derivedRoles() hands a lambda that captures this to rows_ during member initialization. That
// lambda reads allowsUninstall_, which the class declares before rows_ and which therefore already
// has its value; keep that order.
ModelCardViewModel::ModelCardViewModel(std::shared_ptr<sharedviewmodel::ModelsSharedViewModel> sharedViewModel,
                                       QObject* parent)
    : ViewModel(parent),
      shared_(std::move(sharedViewModel)),
      rows_(std::make_unique<Rows>([](const ModelVariantRow& row) { return row.id; }, derivedRoles())) {
  const auto states = shared_->uiState();
  // Fills the state and the rows before construction ends, so the first bindings read real values
  // without waiting for a delivery.
  assign(states.value());
  // Held weakly: a delivery after the view model went assigns nothing.
  follow<ModelsUiState>(states, [self = QPointer<ModelCardViewModel>(this)](const ModelsUiState& state) {
    if (self) self->assign(state);
  });
}

// end() is called here, while this class's members still exist; the base destructor runs only
// after they are gone.
ModelCardViewModel::~ModelCardViewModel() { end(); }

std::vector<ModelCardViewModel::Rows::DerivedRole> ModelCardViewModel::derivedRoles() {
  using Role = Rows::DerivedRole;
  return {
      Role{"canSelect", [](const ModelVariantRow& r) { return QVariant(r.canSelect()); }},
      Role{"statusText", [](const ModelVariantRow& r) { return QVariant(text(card::statusLine(r).text)); }},
      Role{"statusBefore", [](const ModelVariantRow& r) { return QVariant(statusPiece(r, 0)); }},
      Role{"statusAccent", [](const ModelVariantRow& r) { return QVariant(statusPiece(r, 1)); }},
      Role{"statusAfter", [](const ModelVariantRow& r) { return QVariant(statusPiece(r, 2)); }},
      // Read when a row is converted: a change of allowsUninstall converts every row again.
      Role{"trailing",
           [this](const ModelVariantRow& r) {
             // The captured this stays valid because this object owns rows_, and with it the role.
             return QVariant(QString::fromLatin1(trailingName(card::trailingControls(r, allowsUninstall_))));
           }},
      Role{"brandImage", [](const ModelVariantRow& r) { return QVariant(latin1(card::brandIcon(r).image)); }},
      Role{"brandIsTemplate", [](const ModelVariantRow& r) { return QVariant(card::brandIcon(r).isTemplate); }},
      Role{"progressImage", [](const ModelVariantRow& r) { return QVariant(QString::fromLatin1(card::progressImage(r))); }},
      Role{"selectionLabel", [](const ModelVariantRow& r) { return QVariant(text(card::selectionLabel(r))); }},
      Role{"aboutLabel", [](const ModelVariantRow& r) { return QVariant(text(card::aboutLabel(r))); }},
      Role{"discardLabel", [](const ModelVariantRow& r) { return QVariant(text(card::discardLabel(r))); }},
      Role{"removeLabel", [](const ModelVariantRow& r) { return QVariant(text(card::removeLabel(r))); }},
      Role{"progressLabel", [](const ModelVariantRow& r) { return QVariant(text(card::progressLabel(r))); }},
  };
}

void ModelCardViewModel::assign(ModelsUiState state) {
  uiState_ = std::move(state);
  // Runs before the signal, so a handler of uiStateChanged that reads rows finds them matching the
  // new state.
  rows_->apply(uiState_.visibleVariants());
  Q_EMIT uiStateChanged();
}

QString ModelCardViewModel::box() const {
  switch (card::boxFor(uiState_)) {
    case card::Box::unsupportedBuild:
      return QStringLiteral("unsupportedBuild");
    case card::Box::unsuitableDevice:
      return QStringLiteral("unsuitableDevice");
    case card::Box::list:
      break;
  }
  return QStringLiteral("list");
}

// The message is added here because it is one of the card's own localized texts, while the other
// entries come from the shared record.
QVariant ModelCardViewModel::storageShortfallForQml() const {
  if (!uiState_.storageShortfall) return QVariant();
  QVariantMap shortfall = platform::toQml(*uiState_.storageShortfall).toMap();
  shortfall.insert(QStringLiteral("message"), text(card::storageMessage(*uiState_.storageShortfall)));
  return shortfall;
}

void ModelCardViewModel::setAllowsUninstall(bool allows) {
  // Leaving early spares the views a list that empties and refills for an unchanged value.
  if (allows == allowsUninstall_) return;
  // Set before the rows are applied again, because the trailing role reads the flag during
  // conversion.
  allowsUninstall_ = allows;
  // The rows keep what they were converted with: convert them all again.
  rows_->apply(std::vector<ModelVariantRow>{});
  rows_->apply(uiState_.visibleVariants());
  Q_EMIT allowsUninstallChanged();
}

QString ModelCardViewModel::activeMarkLabel() const { return text(card::activeMarkLabel()); }

// Gives back a copy, so a caller's row stays as it was even if a call it makes leads to new rows
// being applied. Only rows now in the model are found; an unknown id gives nullopt.
std::optional<ModelVariantRow> ModelCardViewModel::visibleRow(const QString& id) const {
  const std::string wanted = id.toStdString();
  const auto& rows = rows_->records();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].id == wanted) return rows[i];
  }
  return std::nullopt;
}

// The lambda writes activated by reference and it is read right after, so this relies on fromQml
// running the lambda before it returns. An unknown id answers false; a selectable row that is
// already active answers true with no call made.
bool ModelCardViewModel::select(const QString& id) {
  bool activated = false;
  fromQml([&] {
    const auto row = visibleRow(id);
    if (!row) return;
    const card::Call call = card::selectionCall(*row);
    if (call.kind == card::Call::Kind::setActiveVariant) shared_->setActiveVariant(call.id);
    activated = call.runsOnModelActivated;
  });
  return activated;
}

// The rule is applied to the row as it is now, not as it was drawn: if the download has become
// READY by the time of the click, progressCall gives Kind::none and nothing is called.
void ModelCardViewModel::progress(const QString& id) {
  fromQml([&] {
    const auto row = visibleRow(id);
    if (!row) return;
    const card::Call call = card::progressCall(*row);
    if (call.kind == card::Call::Kind::pause) shared_->pause();
    if (call.kind == card::Call::Kind::installVariant) shared_->installVariant(call.id);
  });
}

// Unlike select and progress, this does not look the row up: the id goes on even when no visible
// row has it.
void ModelCardViewModel::install(const QString& id) {
  fromQml([&] { shared_->installVariant(id.toStdString()); });
}

void ModelCardViewModel::requestUninstall(const QString& id) {
  fromQml([&] { shared_->requestUninstall(id.toStdString()); });
}

void ModelCardViewModel::cancelUninstall() {
  fromQml([&] { shared_->cancelUninstall(); });
}

// Takes no id: which variant is meant is left to the shared view model, which was given it in
// requestUninstall.
void ModelCardViewModel::confirmUninstall() {
  fromQml([&] { shared_->confirmUninstall(); });
}

void ModelCardViewModel::discardDownload(const QString& id) {
  fromQml([&] { shared_->discardDownload(id.toStdString()); });
}

// The map holds finished strings, so an alert showing it keeps its wording when later states
// change or remove the row.
QVariant ModelCardViewModel::heldRow(const QString& id) const {
  const auto row = visibleRow(id);
  if (!row) return {};
  return QVariantMap{{QStringLiteral("id"), text(row->id)},
          {QStringLiteral("displayName"), text(row->displayName)},
          {QStringLiteral("detailsTitle"), text(card::detailsTitle(row))},
          {QStringLiteral("detailsMessage"), text(card::detailsMessage(*row))}};
}

QString ModelCardViewModel::detailsFallbackTitle() const { return text(card::detailsTitle(std::nullopt)); }

QString ModelCardViewModel::downloadLabel(const QString& displayName, bool stateHasError) const {
  return text(card::downloadLabel(displayName.toStdString(), stateHasError));
}

}  // namespace vorla::app
