/*
 * Carries the secure-chain rules over to QML and back: integers become enums, while rule results
 * become strings, variant maps and colours. A chain state enters through setChain, directly or
 * built from a fixture map, and one change signal makes the bindings read every text again. Those
 * reads take the current time from a process-wide clock that can be replaced, as can the workspace
 * and URL opener used for outgoing links. Link and report requests are checked before anything is
 * opened, and the result goes back to the view as a bool.
 */
#include "secure_chain_qml.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include <chrono>

#include "app/designkit/design_colors.hpp"
#include "app/links/quick/link_opening.hpp"
#include "app/reply/qt_text.hpp"
#include "lumar-ui/lumar_button_spinner.hpp"
#include "shared/model/presentation/support_email.hpp"

namespace vorla::app::reply {

namespace {

// Borrowed pointers, shared by the whole process and read without a lock, so they are to be set on
// the thread that uses them. Null selects the default in the accessors below.
platform::WallClock* installedClock = nullptr;
platform::IWorkspace* installedWorkspace = nullptr;
platform::IUrlOpener* installedOpener = nullptr;

platform::IWorkspace& workspace() {
  // Built at the first call, even when a replacement is installed, and kept until the process
  // ends, so the returned reference stays valid.
  static platform::GioWorkspace gio;
  return installedWorkspace != nullptr ? *installedWorkspace : gio;
}

platform::IUrlOpener& opener() {
  static platform::DesktopUrlOpener desktop;
  return installedOpener != nullptr ? *installedOpener : desktop;
}

// The raw tick count is used as milliseconds, which holds only while the clock's time points have
// that resolution; the fixture ages below are multiplied by 1000 to match.
std::int64_t nowMs() { return chainWallClock().now().time_since_epoch().count(); }

SecureChainStatus statusOf(int status) {
  // QML hands over a bare int, so it is checked before the cast. The test relies on UNVERIFIED
  // being the last enumerator: a status added after it would be read as CONNECTING until this
  // bound moves.
  return status >= 0 && status <= static_cast<int>(SecureChainStatus::UNVERIFIED) ? static_cast<SecureChainStatus>(status)
                                                                                 : SecureChainStatus::CONNECTING;
}

ChainRail railOf(int rail) {
  // The same bound check, with UNKNOWN as both the last enumerator and the answer for anything out
  // of range.
  return rail >= 0 && rail <= static_cast<int>(ChainRail::UNKNOWN) ? static_cast<ChainRail>(rail) : ChainRail::UNKNOWN;
}

QVariant factsVariant(const std::optional<ChainReleaseFacts>& facts) {
  // An invalid variant means there are no facts at all, which the view can tell apart from a map
  // whose lists are empty.
  if (!facts) return {};
  QVariantList rows;
  for (const auto& fact : facts->facts) {
    rows.append(QVariantMap{{"label", qs(fact.label)},
                            {"value", qs(fact.value)},
                            {"spelledOut", fact.spelledOut},
                            {"accessibilityText", qs(accessibilityText(fact))}});
  }
  QVariantList links;
  for (const auto& link : facts->links) {
    // The URL is passed on unchecked; ChainReport::isLink decides whether it may be shown as a
    // link or opened.
    links.append(QVariantMap{{"url", qs(link.url)},
                             {"text", qs(linkVisibleText(link.kind))},
                             {"spoken", qs(linkSpokenText(link.kind))}});
  }
  return QVariantMap{{"facts", rows}, {"links", links}};
}

std::optional<HostTrust> hostNamed(const QString& name) {
  // Names are matched exactly, case included. An unknown or empty one gives none, and setFixture
  // then falls back to CHECKING.
  static const std::pair<const char*, HostTrust> kNames[] = {
      {"checking", HostTrust::CHECKING},       {"verified", HostTrust::VERIFIED},
      {"withdrawn", HostTrust::WITHDRAWN},     {"unconfirmed", HostTrust::UNCONFIRMED},
      {"unverified", HostTrust::UNVERIFIED},   {"offline", HostTrust::OFFLINE},
  };
  for (const auto& [text, trust] : kNames) {
    if (name == QLatin1String(text)) return trust;
  }
  return std::nullopt;
}

}  // namespace

platform::WallClock& chainWallClock() {
  return installedClock != nullptr ? *installedClock : platform::systemWallClock();
}
void setChainWallClockForProcess(platform::WallClock* clock) { installedClock = clock; }
void setChainWorkspaceForProcess(platform::IWorkspace* workspace) { installedWorkspace = workspace; }
void setChainUrlOpenerForProcess(platform::IUrlOpener* opener) { installedOpener = opener; }

QVariantMap tintMap(const Tint& tint) { return {{"asset", qs(tint.asset)}, {"opacity", tint.opacity}}; }

// ---- ChainRules ----

QColor ChainRules::color(const QVariantMap& tint, int scheme) const {
  const QString asset = tint.value("asset").toString();
  // Amber has fixed RGB values and skips the design colours, which is why `scheme` does not affect
  // it.
  QColor color = asset == qs(kAmber) ? QColor(kAmberRgb[0], kAmberRgb[1], kAmberRgb[2])
                                     : DesignColorsQml().asset(asset, scheme);
  // The opacity multiplies the alpha the colour already has: 0.5 in the asset and 0.4 in the tint
  // give 0.2. A tint without an opacity leaves the alpha unchanged.
  color.setAlphaF(static_cast<float>(color.alphaF() * tint.value("opacity", 1.0).toDouble()));
  return color;
}

QString ChainRules::statusLabel(int status) const { return qs(reply::statusLabel(statusOf(status))); }
QVariantMap ChainRules::statusTint(int status) const { return tintMap(reply::statusTint(statusOf(status))); }
QVariantMap ChainRules::pillLabelTint(int status) const { return tintMap(reply::pillLabelTint(statusOf(status))); }
QVariant ChainRules::pillGlassTint(int status) const {
  const auto tint = reply::pillGlassTint(statusOf(status));
  return tint ? QVariant(tintMap(*tint)) : QVariant();
}
double ChainRules::pillMinimumHeight(double textScale) const { return reply::pillMinimumHeight(textScale); }
int ChainRules::sealsAfter(int seals, int previous, int next) const {
  // Both ends go through statusOf, so an out-of-range previous or next status counts as CONNECTING
  // in the comparison.
  return reply::sealsAfter(seals, statusOf(previous), statusOf(next));
}
QString ChainRules::glyphIcon(int status) const { return qs(composerGlyphIcon(statusOf(status))); }
bool ChainRules::glyphPings(int status, bool reduceMotion) const { return composerGlyphPings(statusOf(status), reduceMotion); }
double ChainRules::bouncePeak(bool reduceMotion) const { return composerBouncePeak(reduceMotion); }
bool ChainRules::chainGlyphSpins(int status) const { return chainGlyph(statusOf(status)).spinner; }
QString ChainRules::chainGlyphIcon(int status) const { return qs(chainGlyph(statusOf(status)).icon); }
QVariantMap ChainRules::chainGlyphTint(int status) const { return tintMap(chainGlyph(statusOf(status)).tint); }
QString ChainRules::chipAccessibilityValue(int status, const QString& modelLabel, const QVariant& effortLabel) const {
  std::optional<std::string> effort;
  // QML's undefined arrives as an invalid variant and its null as a valid but null one, so both
  // tests are needed. Either leaves the effort absent rather than an empty text.
  if (effortLabel.isValid() && !effortLabel.isNull()) effort = effortLabel.toString().toStdString();
  return qs(reply::chipAccessibilityValue(statusOf(status), modelLabel.toStdString(), effort));
}
QVariantMap ChainRules::railLineTint(int rail) const { return tintMap(reply::railLineTint(railOf(rail))); }
bool ChainRules::railDashed(int rail) const { return reply::railDashed(railOf(rail)); }
bool ChainRules::railHasDot(int rail, bool reduceMotion) const { return reply::railHasDot(railOf(rail), reduceMotion); }
QVariantMap ChainRules::railDotTint(int rail) const { return tintMap(reply::railDotTint(railOf(rail))); }
QVariantMap ChainRules::railDot(int leg, double seconds, double height) const {
  // Any leg other than 1 is taken as the first.
  const RailDot dot = reply::railDot(leg == 1 ? ChainLeg::SECOND : ChainLeg::FIRST, seconds, height);
  return {{"y", dot.y}, {"opacity", dot.opacity}};
}
QVariantMap ChainRules::pingRing(double seconds) const {
  const StatusRing ring = reply::pingRing(seconds);
  return {{"scale", ring.scale}, {"opacity", ring.opacity}};
}
QVariantMap ChainRules::rippleRing(double seconds) const {
  const StatusRing ring = reply::rippleRing(seconds);
  return {{"scale", ring.scale}, {"opacity", ring.opacity}};
}
QString ChainRules::modelNameMarkup(const QString& name, const QVariant& effort, const QColor& effortColor) const {
  QString markup = name.toHtmlEscaped();
  if (effort.isValid() && !effort.isNull()) {
    // The two-argument arg() fills both places in one pass, so a "%1" inside the effort text is
    // not replaced in turn. HexRgb writes the colour as #rrggbb and drops its alpha.
    markup += QStringLiteral(" <font color=\"%1\">%2</font>")
                  .arg(effortColor.name(QColor::HexRgb), effort.toString().toHtmlEscaped());
  }
  return markup;
}

QVariantMap ChainRules::stationIcon(const QVariant& brand) const {
  std::optional<inference::ModelBrand> maker;
  // A null brand and a name not listed here both leave `maker` empty, so they get the same icon.
  const QString name = brand.isValid() && !brand.isNull() ? brand.toString() : QString();
  if (name == "google") maker = inference::ModelBrand::GOOGLE;
  if (name == "liquidAi") maker = inference::ModelBrand::LIQUID_AI;
  if (name == "apple") maker = inference::ModelBrand::APPLE;
  if (name == "deepseek") maker = inference::ModelBrand::DEEPSEEK;
  const StationIcon icon = modelStationIcon(maker);
  return {{"icon", qs(icon.icon)}, {"isLogo", icon.isLogo}};
}

QStringList ChainRules::toggled(const QStringList& ids, const QString& id) const {
  QStringList out = ids;
  // removeAll returns how many entries it removed, and zero means the id was absent. Every
  // duplicate goes at once: toggling "a" in a, b, a leaves b, and toggling it again gives b, a.
  if (!out.removeAll(id)) out.append(id);
  return out;
}

QString ChainRules::infoButtonLabel(bool expanded, const QString& topic) const {
  return qs(reply::infoButtonLabel(expanded, topic.toStdString()));
}

// ---- ChainClock ----

ChainClock::ChainClock(QObject* parent) : QObject(parent) { tick(); }

void ChainClock::tick() {
  const double seconds = lumar::ui::secondsSinceReferenceDate(chainWallClock().now());
  // An unchanged time sends no signal, so bindings are not run again for nothing. The new value is
  // stored before the signal because handlers read it back through seconds().
  if (seconds == seconds_) return;
  seconds_ = seconds;
  Q_EMIT secondsChanged();
}

// ---- SecureChainView ----

SecureChainView::SecureChainView(QObject* parent) : QObject(parent) {}

// Signals even when the new state equals the old one. All properties share this signal, and the
// passing of time does not raise it, so a relative time on screen stays as it was until something
// reads it again.
void SecureChainView::setChain(const SecureChainState& chain) {
  chain_ = chain;
  Q_EMIT chainChanged();
}

void SecureChainView::setFixture(const QVariantMap& fixture) {
  // Read once, so that all ages in one fixture count from the same instant.
  const std::int64_t now = nowMs();
  SecureChainState chain;
  chain.host = hostNamed(fixture.value("host").toString()).value_or(HostTrust::CHECKING);
  chain.checking = fixture.value("checking").toBool();
  // The contains() tests keep a missing key apart from an empty value: without the key the
  // optional field stays unset.
  if (fixture.contains("failure")) chain.failure = fixture.value("failure").toString().toStdString();
  chain.online = fixture.value("online", true).toBool();
  chain.keysReady = fixture.value("keysReady", true).toBool();
  if (fixture.contains("verifiedAgoSeconds")) {
    // Ages count back from now in seconds: 90 becomes now - 90000 ms.
    chain.verifiedAtEpochMilliseconds = now - fixture.value("verifiedAgoSeconds").toLongLong() * 1000;
  }
  if (fixture.contains("inference")) {
    const QVariantMap map = fixture.value("inference").toMap();
    runner::InferenceProof proof;
    // An inference map counts as approved unless it says otherwise, and without agoSeconds its
    // proof dates from now.
    proof.approved = map.value("approved", true).toBool();
    proof.verifiedAtEpochMilliseconds = now - map.value("agoSeconds").toLongLong() * 1000;
    proof.digest = map.value("digest").toString().toStdString();
    if (map.contains("releaseTag")) proof.releaseTag = map.value("releaseTag").toString().toStdString();
    chain.inference = proof;
  }
  if (fixture.contains("hostRelease")) {
    const QVariantMap map = fixture.value("hostRelease").toMap();
    runner::HostReleaseProof release;
    if (map.contains("tag")) release.tag = map.value("tag").toString().toStdString();
    release.digest = map.value("digest").toString().toStdString();
    release.attestedAtEpochMilliseconds = now - map.value("agoSeconds").toLongLong() * 1000;
    if (map.contains("validForSeconds")) {
      // Counts forward from now, so a negative number gives a release whose validity has already
      // ended; without the key no end is set.
      release.validUntilEpochMilliseconds = now + map.value("validForSeconds").toLongLong() * 1000;
    }
    chain.hostRelease = release;
  }
  // Stored before setChain because the fixture property shares chainChanged: in the other order,
  // bindings would read the old map.
  fixture_ = fixture;
  setChain(chain);
}

QString SecureChainView::statusLabel() const { return qs(reply::statusLabel(chain_.status())); }
QVariantMap SecureChainView::statusTint() const { return tintMap(reply::statusTint(chain_.status())); }
QString SecureChainView::headlineTitle() const { return qs(reply::headlineTitle(chain_.headline())); }
QString SecureChainView::headlineMessage() const { return qs(reply::headlineMessage(chain_.headline())); }
// The time is taken at each read, so two reads of the same state can give different texts.
QString SecureChainView::hostLinkStatus() const { return qs(reply::hostLinkStatus(chain_, nowMs())); }
QVariantMap SecureChainView::hostLinkTint() const { return tintMap(reply::hostLinkTint(chain_)); }
QVariant SecureChainView::hostFacts() const { return factsVariant(reply::hostFacts(chain_, nowMs())); }
QString SecureChainView::inferenceLinkStatus() const { return qs(reply::inferenceLinkStatus(chain_, nowMs())); }
QVariantMap SecureChainView::inferenceLinkTint() const { return tintMap(reply::inferenceLinkTint(chain_)); }
QString SecureChainView::inferenceLinkDetail() const { return qs(reply::inferenceLinkDetail(chain_)); }
QVariant SecureChainView::inferenceFacts() const { return factsVariant(reply::inferenceFacts(chain_, nowMs())); }

// ---- ChainReport ----

QString ChainReport::supportAddress() const { return qs(model::SUPPORT_EMAIL_ADDRESS); }

bool ChainReport::reportProblem(const QVariant& url) const {
  if (!url.isValid() || url.isNull()) return false;
  // QML may pass a URL or a plain string. Whatever does not make a valid, non-empty URL keeps its
  // own text, and the scheme check below decides whether it is usable.
  const std::string address = url.toUrl().isValid() && !url.toUrl().isEmpty() ? url.toUrl().toString().toStdString()
                                                                               : url.toString().toStdString();
  const std::string scheme = platform::urlScheme(address);
  if (scheme.empty()) return false;
  // The desktop's opener reports success as soon as its helper starts: GIO says whether
  // anything handles the scheme at all.
  if (!workspace().defaultHandler(scheme)) return false;
  return opener().open(address);
}

void ChainReport::copyAddress() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(supportAddress());
}

bool ChainReport::isLink(const QString& url) const {
  // Strict mode refuses malformed text that the default tolerant mode would repair. The host check
  // then turns away forms such as "https:page", which parse but name no server.
  const QUrl parsed(url, QUrl::StrictMode);
  // A release fact opens a web page only: no file, no other application's scheme.
  return parsed.isValid() && parsed.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 &&
         !parsed.host().isEmpty();
}

bool ChainReport::openLink(const QString& url) const {
  // Tested again here, so a view that did not ask isLink first still can't open another scheme. A
  // refused link returns false without a toast; only a failed attempt to open shows one.
  if (!isLink(url)) return false;
  const bool opened = opener().open(url.toStdString());
  if (!opened) toastUnopenedLink();
  return opened;
}

}  // namespace vorla::app::reply
