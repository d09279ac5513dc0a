#pragma once
// What the composer bar's host card says while the family's host needs something before the
// assistant can answer: the card for each phase of the host prompt (FamilyHostPromptViewModel).
// The primary action of the host's own phases is the prompt's `fix`, working while it fixes;
// the waiting family's card offers a forced background refresh instead. Pure; any thread.

#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

#include "shared/family/host/runner_settings_phase.hpp"

class QQmlEngine;
class QJSEngine;

namespace vorla::app {

struct HostCardContent {
  std::string icon;
  // "accent" or "amber".
  std::string tint;
  std::string title;
  std::string message;
  // The primary button (the prompt's fix) when present.
  std::optional<std::string> actionTitle;
  // The secondary button (a forced background refresh) when present.
  std::optional<std::string> secondaryTitle;
  bool isWorking = false;
  bool showsProgress = false;
  bool operator==(const HostCardContent&) const = default;
};

// None for a phase the composer does not present (loading, unavailable, ready).
std::optional<HostCardContent> hostCardContent(family::RunnerSettingsPhase phase, bool isFixing, bool isRefreshing,
                                               bool fixFailed);

// The card's content for QML (import Vorla.Composer.Bar): HostCardRules.content(phase name,
// isFixing, isRefreshing, fixFailed) gives {icon, tint ({asset}), title, message, actionTitle,
// secondaryTitle (text or null), isWorking, showsProgress}; an unknown or null phase gives an
// empty map.
class HostCardRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  static HostCardRules* create(QQmlEngine*, QJSEngine*) { return new HostCardRules(); }

  Q_INVOKABLE QVariantMap content(const QVariant& phase, bool isFixing, bool isRefreshing, bool fixFailed) const;
};

}  // namespace vorla::app
