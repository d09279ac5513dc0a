#pragma once
// The secure-chain views' side in C++ (import Vorla.Reply): `ChainRules` answers the rules for
// a status or a leg, `SecureChainView` recomputes every text of one chain state each time it
// is read, `ChainClock` is the rail dots' clock and `ChainReport` opens the problem report and
// release links. Main thread.

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include "app/reply/rules/secure_chain_rules.hpp"
#include "platform/qt/url_opener.hpp"
#include "platform/time/clock.hpp"
#include "platform/workspace/workspace.hpp"

class QQmlEngine;
class QJSEngine;

namespace vorla::app::reply {

// The clock of the rail dots and of relative times. Tests install their own (null goes back to
// the system's); it must outlive its use.
platform::WallClock& chainWallClock();
void setChainWallClockForProcess(platform::WallClock* clock);

// Where the problem report and release links go. Tests install fakes (null goes back to GIO
// and the desktop); they must outlive their use.
void setChainWorkspaceForProcess(platform::IWorkspace* workspace);
void setChainUrlOpenerForProcess(platform::IUrlOpener* opener);

class ChainRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // A tint ({asset, opacity}) as a colour of `scheme`; amber is the same in both.
  Q_INVOKABLE QColor color(const QVariantMap& tint, int scheme) const;

  Q_INVOKABLE QString statusLabel(int status) const;
  Q_INVOKABLE QVariantMap statusTint(int status) const;
  Q_INVOKABLE QVariantMap pillLabelTint(int status) const;
  // Null for no tint.
  Q_INVOKABLE QVariant pillGlassTint(int status) const;
  Q_INVOKABLE double pillMinimumHeight(double textScale) const;
  Q_INVOKABLE int sealsAfter(int seals, int previous, int next) const;
  Q_INVOKABLE QString glyphIcon(int status) const;
  Q_INVOKABLE bool glyphPings(int status, bool reduceMotion) const;
  Q_INVOKABLE double bouncePeak(bool reduceMotion) const;
  Q_INVOKABLE bool chainGlyphSpins(int status) const;
  Q_INVOKABLE QString chainGlyphIcon(int status) const;
  Q_INVOKABLE QVariantMap chainGlyphTint(int status) const;
  Q_INVOKABLE QString chipAccessibilityValue(int status, const QString& modelLabel, const QVariant& effortLabel) const;

  Q_INVOKABLE QVariantMap railLineTint(int rail) const;
  Q_INVOKABLE bool railDashed(int rail) const;
  Q_INVOKABLE bool railHasDot(int rail, bool reduceMotion) const;
  Q_INVOKABLE QVariantMap railDotTint(int rail) const;
  // {y, opacity} of leg `leg` (0 first, 1 second) at `seconds` since the reference date.
  Q_INVOKABLE QVariantMap railDot(int leg, double seconds, double height) const;
  // The ping's ring `seconds` into its repeating 1.7 s cycle and the seal ring `seconds` after
  // its trigger (negative: never triggered): {scale, opacity}.
  Q_INVOKABLE QVariantMap pingRing(double seconds) const;
  Q_INVOKABLE QVariantMap rippleRing(double seconds) const;
  Q_INVOKABLE QString infoButtonLabel(bool expanded, const QString& topic) const;
  // The name and, after one blank, the effort in `effortColor`, as styled text (both escaped).
  Q_INVOKABLE QString modelNameMarkup(const QString& name, const QVariant& effort, const QColor& effortColor) const;
  // The model station's icon for a brand ("google", "liquidAi", "apple", "deepseek", or null):
  // {icon, isLogo}.
  Q_INVOKABLE QVariantMap stationIcon(const QVariant& brand) const;
  // `ids` with `id` added when absent and removed when present.
  Q_INVOKABLE QStringList toggled(const QStringList& ids, const QString& id) const;
  Q_INVOKABLE double linkArrowSize(double textScale) const { return reply::linkArrowSize(textScale); }
};

// The rail dots' time: `seconds` since 1 January 2001 UTC, read from the chain clock at each tick.
class ChainClock : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double seconds READ seconds NOTIFY secondsChanged)

 public:
  explicit ChainClock(QObject* parent = nullptr);
  double seconds() const { return seconds_; }
  Q_INVOKABLE void tick();

 Q_SIGNALS:
  void secondsChanged();

 private:
  double seconds_ = 0;
};

// One secure-chain state as the views read it. Every text is computed at each read from the
// state held (and, for relative times, the chain clock): nothing derived is kept.
class SecureChainView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // A state built from QML (previews and galleries): host ("verified", "checking", ...),
  // checking, failure, online, keysReady, verifiedAgoSeconds, inference ({approved,
  // agoSeconds, digest, releaseTag}), hostRelease ({tag, digest, agoSeconds, validForSeconds}).
  Q_PROPERTY(QVariantMap fixture READ fixture WRITE setFixture NOTIFY chainChanged)
  Q_PROPERTY(int status READ status NOTIFY chainChanged)
  Q_PROPERTY(bool checking READ checking NOTIFY chainChanged)
  Q_PROPERTY(bool offersRetry READ offersRetry NOTIFY chainChanged)
  // Whether the chain stops a send (the host neither checking nor verified).
  Q_PROPERTY(bool blocksSend READ blocksSend NOTIFY chainChanged)
  Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY chainChanged)
  Q_PROPERTY(QVariantMap statusTint READ statusTint NOTIFY chainChanged)
  Q_PROPERTY(QString headlineTitle READ headlineTitle NOTIFY chainChanged)
  Q_PROPERTY(QString headlineMessage READ headlineMessage NOTIFY chainChanged)
  Q_PROPERTY(QString hostLinkStatus READ hostLinkStatus NOTIFY chainChanged)
  Q_PROPERTY(QVariantMap hostLinkTint READ hostLinkTint NOTIFY chainChanged)
  Q_PROPERTY(int hostRail READ hostRail NOTIFY chainChanged)
  Q_PROPERTY(QVariant hostFacts READ hostFacts NOTIFY chainChanged)
  Q_PROPERTY(QString inferenceLinkStatus READ inferenceLinkStatus NOTIFY chainChanged)
  Q_PROPERTY(QVariantMap inferenceLinkTint READ inferenceLinkTint NOTIFY chainChanged)
  Q_PROPERTY(QString inferenceLinkDetail READ inferenceLinkDetail NOTIFY chainChanged)
  Q_PROPERTY(int inferenceRail READ inferenceRail NOTIFY chainChanged)
  Q_PROPERTY(QVariant inferenceFacts READ inferenceFacts NOTIFY chainChanged)

 public:
  explicit SecureChainView(QObject* parent = nullptr);

  const SecureChainState& chain() const { return chain_; }
  void setChain(const SecureChainState& chain);
  QVariantMap fixture() const { return fixture_; }
  void setFixture(const QVariantMap& fixture);

  int status() const { return static_cast<int>(chain_.status()); }
  // A check runs, the person's or one the chain started by itself ("Check again" shows it loading).
  bool checking() const { return chain_.checkRunning(); }
  bool offersRetry() const { return chain_.offersRetry(); }
  bool blocksSend() const { return chain_.blocksSend(); }
  QString statusLabel() const;
  QVariantMap statusTint() const;
  QString headlineTitle() const;
  QString headlineMessage() const;
  QString hostLinkStatus() const;
  QVariantMap hostLinkTint() const;
  int hostRail() const { return static_cast<int>(reply::hostRail(chain_)); }
  QVariant hostFacts() const;
  QString inferenceLinkStatus() const;
  QVariantMap inferenceLinkTint() const;
  QString inferenceLinkDetail() const;
  int inferenceRail() const { return static_cast<int>(reply::inferenceRail(chain_)); }
  QVariant inferenceFacts() const;

 Q_SIGNALS:
  void chainChanged();

 private:
  SecureChainState chain_;
  QVariantMap fixture_;
};

// The sheet's way out: the problem report by e-mail and the release links.
class ChainReport : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)

 public:
  using QObject::QObject;

  QString supportAddress() const;
  // Opens the report address; false (show "No email app is set up") when there is no
  // address, no application handles its scheme, or opening it fails.
  Q_INVOKABLE bool reportProblem(const QVariant& url) const;
  // Clears the clipboard and puts exactly the support address on it.
  Q_INVOKABLE void copyAddress() const;
  // Whether a release link is an https address with a host (otherwise it is left out and never opened).
  Q_INVOKABLE bool isLink(const QString& url) const;
  // Opens a release link in the default browser, whatever action encloses the view; one the
  // desktop did not open is told with the toast "Couldn’t open the link.".
  Q_INVOKABLE bool openLink(const QString& url) const;
};

// The {asset, opacity} map of a tint.
QVariantMap tintMap(const Tint& tint);

}  // namespace vorla::app::reply
