/*
 * Passes calls from QML on to the plain C++ rules, converting the arguments on the way in and the
 * results on the way out. Null or undefined values become empty optionals, day counts become whole
 * numbers, and colours come back resolved for the scheme given. Nothing is stored between calls,
 * so each result follows from its arguments and the shared assets and design values.
 */
#include "app/components/components_qml.hpp"

#include <cmath>
#include <optional>

#include "app/components/agent_logos.hpp"
#include "app/components/avatar_rules.hpp"
#include "app/components/note_phrases.hpp"
#include "app/components/trailing_value_layout.hpp"
#include "app/designkit/design_motion.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {
namespace {

bool isAbsent(const QVariant& value) { return !value.isValid() || value.isNull(); }

// An empty string still counts as a present text; only null and undefined become nullopt.
std::optional<QString> optionalText(const QVariant& value) {
  if (isAbsent(value)) return std::nullopt;
  return value.toString();
}

// The cast checks nothing, so QML must pass the number of an existing ColorScheme value.
platform::ColorScheme schemeOf(int scheme) { return static_cast<platform::ColorScheme>(scheme); }

// Each segment takes six numbers: two control points and an end point, starting where the previous
// segment ended. Twelve numbers give segments at i = 0 and i = 6; an incomplete group at the end
// is ignored.
QEasingCurve bezierCurve(const QVariantList& points) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  for (qsizetype i = 0; i + 5 < points.size(); i += 6) {
    curve.addCubicBezierSegment(QPointF(points[i].toDouble(), points[i + 1].toDouble()),
                                QPointF(points[i + 2].toDouble(), points[i + 3].toDouble()),
                                QPointF(points[i + 4].toDouble(), points[i + 5].toDouble()));
  }
  return curve;
}

// The platform's default ease-in-out lasts 0.35 s.
const DesignAnimation& defaultEaseInOut() {
  static const DesignAnimation animation = DesignAnimation::timing(kEaseInOut, 0.35);
  return animation;
}

// Rounds toward zero, so 2.9 gives 2 and -0.5 gives 0. NaN and the infinities must be caught
// first, since converting them to an integer is undefined.
long long wholeDays(double days) { return std::isfinite(days) ? static_cast<long long>(std::trunc(days)) : 0; }

}  // namespace

QString Components::noteCountdownText(double days) const { return app::noteCountdownText(wholeDays(days)); }

QString Components::labelledCountdownText(double days, const QVariant& label) const {
  return app::labelledCountdownText(wholeDays(days), optionalText(label));
}

QString Components::joinedWithMiddleDot(const QString& main, const QVariant& lead) const {
  return app::joinedWithMiddleDot(main, optionalText(lead));
}

QString Components::joinedPhrase(const QString& first, const QVariant& second, const QString& separator) const {
  return app::joinedPhrase(first, optionalText(second), separator);
}

QString Components::memberInitial(const QVariant& name) const { return app::memberInitial(optionalText(name)); }

QColor Components::memberColor(const QVariant& colorIndex, int scheme) const {
  std::optional<long long> index;
  // Without this check an absent index would convert to 0 and take a palette colour instead of the
  // colour for no index.
  if (!isAbsent(colorIndex)) index = colorIndex.toLongLong();
  return app::memberColor(index).in(schemeOf(scheme));
}

int Components::agentLogoKind(const QString& iconName) const {
  return static_cast<int>(app::agentLogoKind(iconName.toStdString()));
}

QColor Components::agentBrandTint(const QString& iconName, const QColor& fallback, int scheme) const {
  // The fallback arrives already resolved, so it fills both slots and comes back unchanged under
  // either scheme.
  return app::agentBrandTint(iconName.toStdString(), NamedColor{fallback, fallback}).in(schemeOf(scheme));
}

QUrl Components::pictureSource(const QString& name) const {
  const auto file = AppAssets::shared().pictureFile(name);
  return file ? QUrl::fromLocalFile(QString::fromStdString(file->string())) : QUrl();
}

QString Components::noteLabelAccessibility(const QString& text) const {
  return platform::fillPlaceholders(platform::localized("About the note: %@", QStringLiteral("About the note: %@")), {text});
}

QString Components::audienceHint(bool isFamily, bool isEnabled) const {
  if (!isEnabled) return {};
  // The hint names what a press will do, so a family chat gets the text about going private.
  return isFamily ? platform::localized("Switches this chat to private", QStringLiteral("Switches this chat to private"))
                  : platform::localized("Switches this chat to your family", QStringLiteral("Switches this chat to your family"));
}

bool Components::isOneWord(const QString& text) const { return splitWords(text).size() == 1; }

// Gives only the shape of the motion. A view must ask smoothMotionDuration with the same flag, or
// one animation's curve runs over the other's time.
QEasingCurve Components::smoothMotion(bool reduceMotion) const {
  return bezierCurve((reduceMotion ? defaultEaseInOut() : DesignMotion::smoothSpring()).bezierCurve());
}

int Components::smoothMotionDuration(bool reduceMotion) const {
  return (reduceMotion ? defaultEaseInOut() : DesignMotion::smoothSpring()).durationMs();
}

QEasingCurve Components::easeInOut() const { return bezierCurve(defaultEaseInOut().bezierCurve()); }

}  // namespace vorla::app
