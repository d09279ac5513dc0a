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
  // Whether a team's web logo may load now: not while the image formats are held back (the
  // first window's start until its first frame), since the `Image` item that loads it would fail
  // on a format held back and never read it again.
  Q_PROPERTY(bool teamLogosLoad READ teamLogosLoad NOTIFY teamLogosLoadChanged)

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
  bool teamLogosLoad();

  // A tool step's status, as `ToolUseRow` takes it.
  enum ToolStatus { InProgress = 0, Completed = 1, Failed = 2 };
  Q_ENUM(ToolStatus)
  // The row's title (`summary` null or undefined: none), glyph and tint asset name.
  Q_INVOKABLE QString toolUseTitle(const QString& toolName, const QVariant& summary, int status) const;
  Q_INVOKABLE QString toolUseStatusIcon(const QString& iconName, int status) const;
  Q_INVOKABLE QString toolUseStatusTint(int status) const;

  // The places card. Indices are plain numbers, -1 for none.
  // Maps {index, place} of the first ten places.
  Q_INVOKABLE QVariantList visiblePlaces(const QVariant& places) const;
  Q_INVOKABLE int effectiveSelectedIndex(int visibleCount, int selected) const;
  Q_INVOKABLE int targetIndex(int visibleCount, int selected, int step) const;
  Q_INVOKABLE double pagerCardWidth(double width) const;
  Q_INVOKABLE double pagerSideMargin(double width) const;
  Q_INVOKABLE QString placeDetailsText(const QVariant& place) const;
  // "" when the place makes no maps address.
  Q_INVOKABLE QString mapsURL(const QVariant& place) const;
  // The bundle's map token read afresh, "" when it is missing, not a text, lacks the prefix or
  // the map library's digests are not set (the library is never run unchecked).
  Q_INVOKABLE QString mapAccessToken() const;
  // The places map: its page {html, baseUrl, key} (an empty map without a library source), its
  // reload key, and the script for a new appearance (`scheme`) and selection (-1: 0).
  Q_INVOKABLE QVariant mapPage(const QVariant& places, const QString& token, int scheme, int selected) const;
  Q_INVOKABLE QString mapReloadKey(const QVariant& places, const QString& token) const;
  Q_INVOKABLE QString mapUpdateScript(int scheme, int selected) const;
  // Opens `url` through the open-URL action that `item` sees (the maps chooser around a card).
  Q_INVOKABLE bool openUrl(QObject* item, const QString& url) const;
  // The place index a "placeSelected" message's body names: an integral number; else -1.
  Q_INVOKABLE int selectedPlaceFromMessage(const QVariant& body) const;

 Q_SIGNALS:
  void teamLogosLoadChanged();

 private:
  bool awaitsImageFormats_ = false;
};

}  // namespace vorla::app::reply
