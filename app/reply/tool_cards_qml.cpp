/*
 * Answers QML's questions about the weather, sports and places cards and the tool rows. Arguments
 * arrive as variants, are turned into model records, pass through the plain rule functions of
 * `reply`, and come back as Qt strings, maps and lists. Two mutually recursive template families
 * convert, `toValue` outwards and `fromValue` inwards, both driven by the records' described
 * members. The object's one piece of state records that it already waits for the image formats.
 */
#include "app/reply/tool_cards_qml.hpp"

#include <boost/describe.hpp>
#include <boost/mp11/algorithm.hpp>

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/designkit/design_colors.hpp"
#include "app/links/quick/link_opening.hpp"
#include "app/reply/qt_text.hpp"
#include "app/reply/rules/places_card_rules.hpp"
#include "app/reply/rules/places_map_page.hpp"
#include "app/reply/rules/tool_card_rules.hpp"
#include "platform/bundle/bundle_info.hpp"
#include "platform/qt/color_scheme.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/image_formats.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app::reply {

namespace {

// Presentation records to maps and back, member by member under their own names.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// Declared ahead because `toValue` and `recordValue` call each other: lookup by argument would
// search the namespaces of the argument's type, such as std for a string, and miss this unnamed
// one.
template <class T>
QVariant toValue(const T& value);

// Each public member that Boost.Describe lists for T becomes a key. A member left out of the
// description never reaches QML, and renaming one renames its key there.
template <class T>
QVariantMap recordValue(const T& record) {
  QVariantMap map;
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
      [&](auto member) { map.insert(QString::fromLatin1(member.name), toValue(record.*member.pointer)); });
  return map;
}

template <class T>
QVariant toValue(const T& value) {
  // An absent optional becomes an invalid variant, yet `recordValue` still inserts its key. A
  // present one is converted as its inner type.
  if constexpr (IsOptional<T>::value) {
    return value ? toValue(*value) : QVariant();
  } else if constexpr (IsVector<T>::value) {
    QVariantList list;
    for (const auto& item : value) list.append(toValue(item));
    return list;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return QString::fromStdString(value);
  } else if constexpr (std::is_arithmetic_v<T>) {
    return QVariant::fromValue(value);
  } else {
    return recordValue(value);
  }
}

template <class T>
T fromValue(const QVariant& value);

// A variant that is no map reads as an empty one, and a missing key as an invalid variant: no
// value for an optional, 0 for a number, false for a bool, an empty text or list.
template <class T>
T recordFrom(const QVariant& value) {
  const QVariantMap map = value.toMap();
  T record{};
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>([&](auto member) {
    using Member = std::remove_cvref_t<decltype(record.*member.pointer)>;
    record.*member.pointer = fromValue<Member>(map.value(QString::fromLatin1(member.name)));
  });
  return record;
}

template <class T>
T fromValue(const QVariant& value) {
  if constexpr (IsOptional<T>::value) {
    // QML's undefined arrives as an invalid variant and null as a valid one that is null, so both
    // are tested. A 0 is neither and stays a value.
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return fromValue<typename T::value_type>(value);
  } else if constexpr (IsVector<T>::value) {
    T list;
    for (const auto& item : value.toList()) list.push_back(fromValue<typename T::value_type>(item));
    return list;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return value.toString().toStdString();
  } else if constexpr (std::is_same_v<T, bool>) {
    return value.toBool();
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(value.toLongLong());
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(value.toDouble());
  } else {
    return recordFrom<T>(value);
  }
}

std::optional<double> optionalDouble(const QVariant& value) {
  return fromValue<std::optional<double>>(value);
}

// A hex tint that parses wins and looks the same in both schemes. Otherwise the fallback asset
// decides, and a scheme number other than Dark reads as Light.
QColor tintOf(const CardTint& tint, int scheme) {
  if (auto color = colorFromHex(tint.hex)) return *color;
  return DesignColors::asset(tint.fallbackAsset)
      .in(scheme == static_cast<int>(platform::ColorScheme::Dark) ? platform::ColorScheme::Dark
                                                                   : platform::ColorScheme::Light);
}

}  // namespace

QVariantMap presentationValue(const model::ToolPresentation& presentation) {
  return {{"type", qs(presentation.type)},
          {"weather", toValue(presentation.weather)},
          {"places", toValue(presentation.places)},
          {"sports", toValue(presentation.sports)}};
}

// The keys must match those `presentationValue` writes. A map with only "type" gives that type and
// three empty optionals.
model::ToolPresentation presentationFrom(const QVariant& value) {
  const QVariantMap map = value.toMap();
  model::ToolPresentation presentation;
  presentation.type = map.value("type").toString().toStdString();
  presentation.weather = fromValue<std::optional<model::WeatherPresentation>>(map.value("weather"));
  presentation.places = fromValue<std::optional<model::PlacesPresentation>>(map.value("places"));
  presentation.sports = fromValue<std::optional<model::SportsPresentation>>(map.value("sports"));
  return presentation;
}

// Inside the class the bare name would find this method, so the free function of the same name is
// called through `reply::`, here and in the methods below.
QVariantMap ToolCardRules::weatherIconStyle(const QVariant& code, const QVariant& condition, int scheme) const {
  const auto style = reply::weatherIconStyle(fromValue<std::optional<std::int32_t>>(code),
                                             fromValue<std::optional<std::string>>(condition));
  return {{"assetName", qs(style.assetName)}, {"tint", tintOf(style.tint, scheme)}};
}

QString ToolCardRules::temperatureText(const QVariant& degrees) const {
  return qs(reply::temperatureText(optionalDouble(degrees)));
}

QVariantList ToolCardRules::weatherMetricPills(const QVariant& current, int scheme) const {
  QVariantList pills;
  for (const auto& pill : reply::weatherMetricPills(recordFrom<model::WeatherCurrentPresentation>(current))) {
    pills.append(QVariantMap{{"label", qs(pill.label)},
                             {"value", qs(pill.value)},
                             {"iconAssetName", qs(pill.iconAssetName)},
                             {"iconTint", tintOf(pill.iconTint, scheme)}});
  }
  return pills;
}

QVariantMap ToolCardRules::forecastDayLabels(const QString& date) const {
  const auto labels = reply::forecastDayLabels(date.toStdString());
  return {{"weekday", qs(labels.weekday)}, {"date", qs(labels.date)}};
}

QString ToolCardRules::highLowText(const QVariant& high, const QVariant& low) const {
  return platform::fillPlaceholders(platform::localized("%@ / %@", QStringLiteral("%@ / %@")),
                                    {temperatureText(high), temperatureText(low)});
}

// mid() stops at the end of the list, so a shorter forecast comes back whole.
QVariantList ToolCardRules::shownForecast(const QVariantList& forecast) const {
  return forecast.mid(0, static_cast<qsizetype>(kForecastDaysShown));
}

QVariantList ToolCardRules::shownEvents(const QVariantList& events) const {
  return events.mid(0, static_cast<qsizetype>(kSportsEventsShown));
}

QString ToolCardRules::sportsEventStatusText(const QVariant& event) const {
  return qs(reply::sportsEventStatusText(recordFrom<model::SportsEventPresentation>(event)));
}

QString ToolCardRules::teamInitials(const QVariant& competitor) const {
  return qs(reply::teamInitials(recordFrom<model::SportsCompetitorPresentation>(competitor)));
}

bool ToolCardRules::loadsTeamLogo(const QVariant& logoUrl) const {
  return reply::loadsTeamLogo(fromValue<std::optional<std::string>>(logoUrl));
}

// Reading the property while the formats are held back also arranges the later change signal, so a
// binding that got false is evaluated again.
bool ToolCardRules::teamLogosLoad() {
  if (!platform::imageFormatsHeldBack()) return true;
  // Sets the flag and tests its former value in one step: however many logos ask during the wait,
  // one callback is registered.
  if (!std::exchange(awaitsImageFormats_, true)) {
    // Told on whatever thread gives the formats back; heard on the main thread, where this
    // object lives, while it still does.
    platform::whenImageFormatsBack([self = QPointer<ToolCardRules>(this)] {
      if (QCoreApplication* app = QCoreApplication::instance()) {
        // Queued on the application object, not on this one, because the rules object may be gone
        // by then and the calling thread must not touch it. The QPointer is looked at only inside
        // the queued call.
        QMetaObject::invokeMethod(app, [self] {
          if (!self) return;
          // Cleared before the signal, since bindings may call `teamLogosLoad` from within it and
          // must be able to register a new wait.
          self->awaitsImageFormats_ = false;
          Q_EMIT self->teamLogosLoadChanged();
        }, Qt::QueuedConnection);
      }
    });
  }
  return false;
}

namespace {

model::ToolUseStatus toolStatus(int status) {
  switch (status) {
    case ToolCardRules::Completed:
      return model::ToolUseStatus::COMPLETED;
    case ToolCardRules::Failed:
      return model::ToolUseStatus::FAILED;
    default:
      return model::ToolUseStatus::IN_PROGRESS;
  }
}

// QML's negative index becomes no index; `indexOf` goes the other way and gives -1. So -1 comes
// back as -1 and 4 as 4.
std::optional<std::int64_t> indexFrom(int index) {
  return index < 0 ? std::nullopt : std::optional<std::int64_t>(index);
}
int indexOf(std::optional<std::int64_t> index) { return index ? static_cast<int>(*index) : -1; }

bool darkScheme(int scheme) { return scheme == static_cast<int>(platform::ColorScheme::Dark); }

// Only an unreadable bundle file is turned into null, which the map methods treat like a missing
// library source; other exceptions pass through.
std::shared_ptr<const platform::BundleInfo> bundleOrNone() {
  try {
    return platform::mainBundle();
  } catch (const platform::BundleInfoFileError&) {
    return nullptr;
  }
}

}  // namespace

QString ToolCardRules::toolUseTitle(const QString& toolName, const QVariant& summary, int status) const {
  const auto text = summary.isValid() && !summary.isNull() ? std::optional<std::string>(summary.toString().toStdString())
                                                           : std::nullopt;
  return qs(reply::toolUseTitle(toolName.toStdString(), text, toolStatus(status)));
}

QString ToolCardRules::toolUseStatusIcon(const QString& iconName, int status) const {
  return qs(reply::toolUseStatusIcon(iconName.toStdString(), toolStatus(status)));
}

QString ToolCardRules::toolUseStatusTint(int status) const { return qs(reply::toolUseStatusTint(toolStatus(status))); }

// "index" is the position in the full list, so three places that are all visible carry 0, 1 and 2.
// The loop relies on the count never exceeding the list's size.
QVariantList ToolCardRules::visiblePlaces(const QVariant& places) const {
  const QVariantList all = places.toList();
  QVariantList shown;
  const auto count = visiblePlaceCount(static_cast<std::size_t>(all.size()));
  for (std::size_t i = 0; i < count; ++i)
    shown.append(QVariantMap{{"index", static_cast<int>(i)}, {"place", all.at(static_cast<qsizetype>(i))}});
  return shown;
}

// A negative count is raised to 0 first: cast directly, -1 would become the largest std::size_t.
int ToolCardRules::effectiveSelectedIndex(int visibleCount, int selected) const {
  return indexOf(reply::effectiveSelectedIndex(static_cast<std::size_t>(std::max(visibleCount, 0)), indexFrom(selected)));
}

int ToolCardRules::targetIndex(int visibleCount, int selected, int step) const {
  return indexOf(reply::targetIndex(static_cast<std::size_t>(std::max(visibleCount, 0)), indexFrom(selected), step));
}

double ToolCardRules::pagerCardWidth(double width) const { return pagerPlan(width).cardWidth; }
double ToolCardRules::pagerSideMargin(double width) const { return pagerPlan(width).sideMargin; }

QString ToolCardRules::placeDetailsText(const QVariant& place) const {
  return qs(reply::placeDetailsText(recordFrom<model::PlacePresentation>(place)));
}

QString ToolCardRules::mapsURL(const QVariant& place) const {
  const auto url = reply::mapsURL(recordFrom<model::PlacePresentation>(place));
  return url ? qs(*url) : QString();
}

QString ToolCardRules::mapAccessToken() const {
  const auto bundle = bundleOrNone();
  // The library source is checked before the token, so a bundle without one gives "" even if it
  // holds a token.
  if (!bundle || !mapLibrarySource(*bundle)) return {};
  const auto token = reply::mapAccessToken(*bundle);
  return token ? qs(*token) : QString();
}

// The key comes from the same function as `mapReloadKey`, so equal places and token give equal
// keys. Scheme and selection are not part of it: a change in those goes through `mapUpdateScript`
// and needs no new page.
QVariant ToolCardRules::mapPage(const QVariant& places, const QString& token, int scheme, int selected) const {
  const auto bundle = bundleOrNone();
  const auto source = bundle ? mapLibrarySource(*bundle) : std::nullopt;
  if (!source) return QVariantMap();
  const auto presentation = recordFrom<model::PlacesPresentation>(places);
  const std::string key = pageReloadKey(token.toStdString(), presentation);
  return QVariantMap{{"html", qs(pageHTML(token.toStdString(), presentation, mapTheme(darkScheme(scheme)), selected, *source))},
                     {"baseUrl", qs(source->pageOrigin + "/")},
                     {"key", qs(key)}};
}

QString ToolCardRules::mapReloadKey(const QVariant& places, const QString& token) const {
  return qs(pageReloadKey(token.toStdString(), recordFrom<model::PlacesPresentation>(places)));
}

// The script gets a real index: no selection, -1, becomes 0, while 3 stays 3.
QString ToolCardRules::mapUpdateScript(int scheme, int selected) const {
  return qs(updateScript(mapTheme(darkScheme(scheme)), std::max(selected, 0)));
}

bool ToolCardRules::openUrl(QObject* item, const QString& url) const { return openUrlIn(item, url); }

int ToolCardRules::selectedPlaceFromMessage(const QVariant& body) const {
  bool ok = false;
  double value = 0;
  switch (body.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      value = body.toDouble(&ok);
      break;
    default:
      return -1;
  }
  // 2.0 passes and gives 2, while 2.5, -3, NaN and infinity give -1. The upper bound of one
  // million keeps the cast to int in range; whether such a place exists is not checked here.
  if (!ok || !std::isfinite(value) || value != std::trunc(value) || value < 0 || value > 1e6) return -1;
  return static_cast<int>(value);
}

}  // namespace vorla::app::reply
