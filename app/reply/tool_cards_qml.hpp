#pragma once
// The weather and sports cards' side in C++ (import Vorla.Reply): `ToolCardRules` answers what
// the cards show from presentation maps (the shared records' fields under their own names,
// absent values null), and `presentationValue`/`presentationFrom` turn a tool's presentation
// into such a map and back. Main thread.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "shared/model/tool_presentation.hpp"

class QQmlEngine;
class QJSEngine;

namespace vorla::app::reply {

// "type", and "weather" and "sports" (null when absent), field by field.
QVariantMap presentationValue(const model::ToolPresentation& presentation);
model::ToolPresentation presentationFrom(const QVariant& value);

class ToolCardRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  static ToolCardRules* create(QQmlEngine*, QJSEngine*) { return new ToolCardRules(); }

  // {assetName, tint} for a code (null: none) and a condition (null: none), tint in `scheme`.
  Q_INVOKABLE QVariantMap weatherIconStyle(const QVariant& code, const QVariant& condition, int scheme) const;
  Q_INVOKABLE QString temperatureText(const QVariant& degrees) const;
  // Maps {label, value, iconAssetName, iconTint} of a current-conditions map.
  Q_INVOKABLE QVariantList weatherMetricPills(const QVariant& current, int scheme) const;
  // {weekday, date} in the user's locale and zone.
  Q_INVOKABLE QVariantMap forecastDayLabels(const QString& date) const;
  // "%@ / %@" with the high and the low (localized).
  Q_INVOKABLE QString highLowText(const QVariant& high, const QVariant& low) const;
  // The first 7 forecast days and the first 6 events.
  Q_INVOKABLE QVariantList shownForecast(const QVariantList& forecast) const;
  Q_INVOKABLE QVariantList shownEvents(const QVariantList& events) const;
  Q_INVOKABLE QString sportsEventStatusText(const QVariant& event) const;
  Q_INVOKABLE QString teamInitials(const QVariant& competitor) const;
  // Only an http or https logo is loaded.
  Q_INVOKABLE bool loadsTeamLogo(const QVariant& logoUrl) const;
};

}  // namespace vorla::app::reply
