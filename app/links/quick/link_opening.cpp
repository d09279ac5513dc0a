/*
 * Connects link actions written in C++ with objects that QML can call. openUrlIn resolves the
 * action an object sees and invokes it; by default that is the handler installLinkOpening put in
 * place. Inside a chooser the handler of MapsChooserState takes the link instead: a maps address
 * becomes the pending choice, and other links go out through the surrounding action. Picks bypass
 * both and reach the installed opener, which is process-wide state.
 */
#include "link_opening.hpp"

#include <string>

#include "platform/qt/localized.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "shared/model/presentation/toasts.hpp"

namespace vorla::app {
namespace {

std::shared_ptr<platform::IUrlOpener>& installedOpener() {
  static std::shared_ptr<platform::IUrlOpener> opener;
  return opener;
}

std::unique_ptr<OpenUrlHandler>& installedDefault() {
  static std::unique_ptr<OpenUrlHandler> handler;
  return handler;
}

// Picks go to whatever opener is installed when they happen; a pick the desktop did not open is
// told.
class InstalledOpener final : public platform::IUrlOpener {
 public:
  bool open(std::string_view url) override {
    const auto& opener = installedOpener();
    const bool opened = opener && opener->open(url);
    if (!opened) toastUnopenedLink();
    return opened;
  }
};

// False covers a missing object, a failed call and an action that answers false, so callers cannot
// tell these apart.
bool invokeOpen(const QVariant& action, const QString& url) {
  QObject* object = action.value<QObject*>();
  if (!object) return false;
  // The application's actions are C++ `bool open(QString)`; one written in QML takes and gives
  // variants.
  if (object->metaObject()->indexOfMethod("open(QString)") >= 0) {
    // The return argument has to match the method's declared type, which is why the signature is
    // looked up first.
    bool handled = false;
    return QMetaObject::invokeMethod(object, "open", Q_RETURN_ARG(bool, handled), Q_ARG(QString, url)) && handled;
  }
  QVariant handled;
  return QMetaObject::invokeMethod(object, "open", Q_RETURN_ARG(QVariant, handled), Q_ARG(QVariant, url)) &&
         handled.toBool();
}

}  // namespace

OpenUrlHandler::OpenUrlHandler(OpenUrlAction action, QObject* parent) : QObject(parent), action_(std::move(action)) {}

bool OpenUrlHandler::open(const QString& url) {
  const std::string text = url.toStdString();
  return action_ && action_(text);
}

void installLinkOpening(std::shared_ptr<platform::IUrlOpener> opener) {
  // Copied here because the next statement moves the parameter away.
  installedOpener() = opener;
  auto handler = std::make_unique<OpenUrlHandler>(safeOpenUrlAction(std::move(opener)));
  platform::EnvironmentValues::setDefault(platform::EnvironmentKey::OpenUrl, QVariant::fromValue<QObject*>(handler.get()));
  // The earlier handler goes only after nothing resolves to it any more.
  installedDefault() = std::move(handler);
}

bool openUrlIn(QObject* object, const QString& url, UnopenedLink unopened) {
  const bool opened =
      invokeOpen(platform::EnvironmentValues::resolve(object, platform::EnvironmentKey::OpenUrl), url);
  if (!opened && unopened == UnopenedLink::Toast) toastUnopenedLink();
  return opened;
}

void toastUnopenedLink() {
  const QString message = platform::localized("Couldn’t open the link.", QStringLiteral("Couldn’t open the link."));
  model::ToastManager::shared().showToast(message.toStdString(), "alert_circle");
}

// Both lambdas reach back into this object when a link is opened, so a surrounding action set
// after construction still takes effect.
MapsChooserState::MapsChooserState(QObject* parent)
    : QObject(parent),
      chooser_([this](std::string_view url) { return openOutside(url); }, std::make_shared<InstalledOpener>()),
      handler_([this](std::string_view url) {
        // A second maps address can replace a choice that is already showing. Presented then stays
        // true but the title differs, so the signal goes out in that case too; a link passed on
        // with no dialog showing emits nothing.
        const bool wasPresented = presented();
        chooser_.openURL(url);
        if (presented() || wasPresented) Q_EMIT choiceChanged();
        return true;
      }) {}

void MapsChooserState::setSurrounding(const QVariant& surrounding) {
  surrounding_ = surrounding;
  Q_EMIT surroundingChanged();
}

bool MapsChooserState::openOutside(std::string_view url) {
  // The chooser answers its content's links as handled, so a link the action around it did not
  // open is told here.
  const bool opened = invokeOpen(surrounding_, QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
  if (!opened) toastUnopenedLink();
  return opened;
}

QString MapsChooserState::title() const {
  return chooser_.choice() ? QString::fromStdString(chooser_.choice()->query) : QString();
}

QStringList MapsChooserState::appLabels() const {
  QStringList labels;
  for (MapsApp app : kAllMapsApps) {
    const std::string label(mapsAppLabel(app));
    // The label serves as both the lookup key and the fallback text.
    labels.append(platform::localized(label.c_str(), QString::fromStdString(label)));
  }
  return labels;
}

QString MapsChooserState::cancelLabel() const { return platform::localized("Cancel", QStringLiteral("Cancel")); }

void MapsChooserState::pick(int index) {
  // With two applications, 0 and 1 are accepted; -1, 2 or a pick with no dialog changes nothing
  // and emits nothing.
  if (index < 0 || index >= static_cast<int>(std::size(kAllMapsApps)) || !presented()) return;
  chooser_.pick(kAllMapsApps[index]);
  Q_EMIT choiceChanged();
}

void MapsChooserState::dismiss() {
  // Makes a dismissal after a pick, or a repeated one, silent.
  if (!presented()) return;
  chooser_.dismiss();
  Q_EMIT choiceChanged();
}

}  // namespace vorla::app
