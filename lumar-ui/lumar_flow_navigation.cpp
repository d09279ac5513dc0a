#include "lumar-ui/lumar_flow_navigation.hpp"

#include <QtGlobal>

#include "lumar-ui/lumar_bundle.hpp"

namespace lumar::ui {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// A QML function as an action; anything else is no action.
std::optional<LumarFlowAction> actionOf(const QJSValue& value) {
  if (!value.isCallable()) return std::nullopt;
  return LumarFlowAction([function = value]() mutable {
    const QJSValue result = function.call();
    if (result.isError()) qWarning("LumarFlow: a navigation action failed: %s", qPrintable(result.toString()));
  });
}

std::optional<QString> textOf(const QJSValue& value) {
  if (value.isNull() || value.isUndefined()) return std::nullopt;
  return value.toString();
}

}  // namespace

std::optional<LumarFlowHeaderModel> flowHeader(const LumarFlowNavigation& navigation, const QString& localizedBack) {
  return std::visit(
      Overloaded{
          [](const LumarModalRoot& root) -> std::optional<LumarFlowHeaderModel> {
            return LumarFlowHeaderModel{.title = root.title,
                                        .icon = QStringLiteral("ic_x"),
                                        .actionTitle = root.closeTitle,
                                        .isDisabled = !root.isEnabled,
                                        .action = root.action};
          },
          [&](const LumarPushed& pushed) -> std::optional<LumarFlowHeaderModel> {
            return LumarFlowHeaderModel{.title = pushed.title,
                                        .icon = QStringLiteral("ic_chevron_left"),
                                        .actionTitle = pushed.backTitle.value_or(localizedBack),
                                        .isDisabled = !pushed.isEnabled,
                                        .action = pushed.action};
          },
          [](const LumarInherited&) -> std::optional<LumarFlowHeaderModel> { return std::nullopt; },
      },
      navigation);
}

bool interactiveDismissDisabled(const LumarFlowNavigation& navigation) {
  const auto* root = std::get_if<LumarModalRoot>(&navigation);
  return root != nullptr && !root->isEnabled;
}

bool hidesNavigationBackButton(const LumarFlowNavigation& navigation) {
  return std::holds_alternative<LumarPushed>(navigation);
}

std::optional<LumarFlowHeaderModel> LumarFlowNavigationValue::header() const {
  // Only a pushed step without a back title needs the kit's text.
  const auto* pushed = std::get_if<LumarPushed>(&navigation);
  const bool needsBack = pushed != nullptr && !pushed->backTitle;
  return flowHeader(navigation, needsBack ? lumarBundle().localizedString(QStringLiteral("Back")) : QString());
}

QVariant LumarFlowNavigationValue::headerTitle() const {
  const auto model = header();
  if (!model || !model->title) return QVariant::fromValue(nullptr);
  return *model->title;
}

QString LumarFlowNavigationValue::headerIcon() const {
  const auto model = header();
  return model ? model->icon : QString();
}

QString LumarFlowNavigationValue::headerActionTitle() const {
  const auto model = header();
  return model ? model->actionTitle : QString();
}

bool LumarFlowNavigationValue::headerIsDisabled() const {
  const auto model = header();
  return model && model->isDisabled;
}

bool LumarFlowNavigationValue::hasOwnAction() const {
  const auto model = header();
  return model && model->action && *model->action;
}

bool LumarFlowNavigationValue::runAction() const {
  const auto model = header();
  if (!model || !model->action || !*model->action) return false;
  (*model->action)();
  return true;
}

LumarFlowNavigationValue LumarFlow::modalRoot(const QString& title, const QString& closeTitle, bool isEnabled,
                                              const QJSValue& action) const {
  return {.navigation = LumarModalRoot{.title = title,
                                       .closeTitle = closeTitle,
                                       .isEnabled = isEnabled,
                                       .action = actionOf(action).value_or(LumarFlowAction())}};
}

LumarFlowNavigationValue LumarFlow::pushed(const QJSValue& title, const QJSValue& backTitle, bool isEnabled,
                                           const QJSValue& action) const {
  return {.navigation = LumarPushed{
              .title = textOf(title), .backTitle = textOf(backTitle), .isEnabled = isEnabled, .action = actionOf(action)}};
}

LumarFlowNavigationValue LumarFlow::inherited() const { return {}; }

}  // namespace lumar::ui
