/*
 * Splits the host repository's state into four properties with a change signal apiece. The
 * constructor and later deliveries both go through apply(), while fix() and refreshInBackground()
 * only ask the repository, whose answer returns as a new state.
 */
#include "app/settings/family_host_prompt_view_model.hpp"

#include <boost/describe/enum_to_string.hpp>

#include <QPointer>

#include "shared/di/inject.hpp"

namespace vorla::app {

using family::FamilyHostState;

namespace {
// Equal values return early, so a repeated state signals nothing. The field is written before the
// signal, so handlers read the new value.
template <class T>
void assign(T& field, const T& value, FamilyHostPromptViewModel* owner, void (FamilyHostPromptViewModel::*changed)()) {
  if (field == value) return;
  field = value;
  Q_EMIT(owner->*changed)();
}
}  // namespace

FamilyHostPromptViewModel::FamilyHostPromptViewModel(QObject* parent)
    : ViewModel(parent), hosts_(di::Inject().familyHostRepo()) {
  const auto stream = hosts_->state();
  apply(stream.value());
  // The mirror holds the view model weakly; it is cancelled when the view model goes, and a
  // failing stream is reported by the bridge, leaving the last values.
  follow<FamilyHostState>(stream, [self = QPointer<FamilyHostPromptViewModel>(this)](const FamilyHostState& state) {
    if (self) self->apply(state);
  });
}

FamilyHostPromptViewModel::~FamilyHostPromptViewModel() { end(); }

QVariant FamilyHostPromptViewModel::phaseName() const {
  if (!phase_) return {};
  // A value without a described enumerator gives an empty string here, not null.
  return QString::fromLatin1(boost::describe::enum_to_string(*phase_, ""));
}

// The signals go out between assignments: an isFixingChanged handler still reads the previous
// fixFailed and phase, while a phaseChanged handler sees all four updated.
void FamilyHostPromptViewModel::apply(const FamilyHostState& state) {
  assign(isFixing_, state.fixing, this, &FamilyHostPromptViewModel::isFixingChanged);
  assign(fixFailed_, state.fixFailed, this, &FamilyHostPromptViewModel::fixFailedChanged);
  assign(isRefreshing_, state.refreshing, this, &FamilyHostPromptViewModel::isRefreshingChanged);
  assign(phase_, family::composerPhase(state), this, &FamilyHostPromptViewModel::phaseChanged);
}

void FamilyHostPromptViewModel::fix() {
  fromQml([&] { hosts_->fix(); });
}

void FamilyHostPromptViewModel::refreshInBackground(bool force) {
  fromQml([&] { hosts_->refreshInBackground(force); });
}

}  // namespace vorla::app
