#pragma once
// Environment values: what a subtree of the user interface inherits (the theme, the colour
// scheme, the scene phase, the reduce-motion setting, the action that opens a clicked link). Qt 6.4 has no attached-property propagator, so this is one attached
// type. Reading a value gives the nearest one set on the object itself or an ancestor, else the
// process-wide default. Ancestors are, in order: an item's parent item; for a Popup's own item,
// the Popup, and for the Popup the item declaring it (its QObject parent; else its `parent`
// item, where it is placed); for a window's content
// item, the window; for a window, the item declaring it (its QObject parent), else its
// transient parent; any other object, its QObject parent. An item with no parent item (and not
// one of those) is a root.
//
// QML (import PlatformUI):
//   Item { Environment.colorScheme: Environment.Dark            // sets it for this subtree
//          Rectangle { color: Environment.colorScheme === Environment.Dark ? "black" : "white" } }
// Assigning `undefined` removes an object's own value. Setting, removing or changing a default
// notifies every object below that has no value of its own (only those whose resolved value
// changed); reparenting an item, a popup's parent or a window's transient parent re-resolves.
//
// Higher layers add keys of their own by name (registerKey), each with a default; they resolve,
// notify and follow reparenting exactly as the built-in ones. QML reaches them through `named`:
//   Item { Component.onCompleted: Environment.named.dismiss = presenter   // sets it here
//          Button { onClicked: Environment.named.dismiss.dismiss() } }    // read; bindings follow
//
// Main thread only (like every QObject of a scene).

#include <QObject>
#include <QPointer>
#include <QQmlPropertyMap>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

#include "platform/qt/color_scheme.hpp"

namespace platform {

enum class EnvironmentKey { Theme = 0, ColorScheme = 1, ScenePhase = 2, ReduceMotion = 3, OpenUrl = 4 };
inline constexpr int kEnvironmentKeyCount = 5;

enum class ScenePhase { Active = 0, Inactive = 1, Background = 2 };

class EnvironmentValues;

// A key registered by a higher layer: its name and where its values are kept.
class NamedEnvironmentKey {
 public:
  const QString& name() const { return name_; }
  bool operator==(const NamedEnvironmentKey& other) const { return slot_ == other.slot_; }

 private:
  friend class EnvironmentValues;
  NamedEnvironmentKey(std::size_t slot, QString name) : slot_(slot), name_(std::move(name)) {}

  std::size_t slot_;
  QString name_;
};

// The registered keys of one values object as QML properties: reading gives the resolved value
// (and bindings follow it), writing sets the object's own value (`undefined` removes it).
class NamedEnvironmentMap : public QQmlPropertyMap {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  explicit NamedEnvironmentMap(EnvironmentValues* values);

 protected:
  QVariant updateValue(const QString& key, const QVariant& input) override;

 private:
  EnvironmentValues* values_;
};

// The QML name of the attached type and of its constants (Environment.Dark, Environment.Background).
class Environment : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Environment only has attached properties")
  QML_ATTACHED(platform::EnvironmentValues)

 public:
  enum ColorSchemeValue { Light = static_cast<int>(ColorScheme::Light), Dark = static_cast<int>(ColorScheme::Dark) };
  Q_ENUM(ColorSchemeValue)
  enum ScenePhaseValue {
    Active = static_cast<int>(ScenePhase::Active),
    Inactive = static_cast<int>(ScenePhase::Inactive),
    Background = static_cast<int>(ScenePhase::Background),
  };
  Q_ENUM(ScenePhaseValue)

  static EnvironmentValues* qmlAttachedProperties(QObject* object);
};

class EnvironmentValues : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  // Opaque to this layer: whatever the kit installs (a value type, a map, an object).
  Q_PROPERTY(QVariant theme READ theme WRITE setTheme RESET resetTheme NOTIFY themeChanged)
  // Environment.Light or Environment.Dark.
  Q_PROPERTY(int colorScheme READ colorSchemeValue WRITE setColorSchemeValue RESET resetColorScheme NOTIFY colorSchemeChanged)
  // Environment.Active, Environment.Inactive or Environment.Background.
  Q_PROPERTY(int scenePhase READ scenePhaseValue WRITE setScenePhaseValue RESET resetScenePhase NOTIFY scenePhaseChanged)
  // The desktop's reduce-motion accessibility setting (see desktop_appearance.hpp).
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion RESET resetReduceMotion NOTIFY reduceMotionChanged)
  // The action that opens a link clicked below: an object with an invokable `open(url)` (the
  // application installs the default; a maps chooser replaces it for its content).
  Q_PROPERTY(QVariant openUrl READ openUrl WRITE setOpenUrl RESET resetOpenUrl NOTIFY openUrlChanged)
  // The registered keys by name (see registerKey), made on first read.
  Q_PROPERTY(platform::NamedEnvironmentMap* named READ named CONSTANT)

 public:
  explicit EnvironmentValues(QObject* owner);
  ~EnvironmentValues() override;

  // The values object of `object`, made on first use when `create` (null otherwise, or for null).
  static EnvironmentValues* of(QObject* object, bool create = true);

  // The value `object` sees for `key`, without making a values object for it.
  static QVariant resolve(const QObject* object, EnvironmentKey key);

  // What an object sees when neither it nor an ancestor sets `key`. Defaults start as: theme
  // invalid (the kit installs its own), colour scheme light, scene phase active, reduce motion
  // off, open-URL action invalid (the application installs its own). Setting a
  // default re-resolves every values object.
  static void setDefault(EnvironmentKey key, const QVariant& value);
  static QVariant defaultValue(EnvironmentKey key);

  // The resolved value (own, inherited or default).
  QVariant value(EnvironmentKey key) const { return resolvedAt(index(key)); }
  // This object's own value for `key`; an invalid QVariant removes it (as remove() does).
  void set(EnvironmentKey key, const QVariant& value) { setAt(index(key), value); }
  void remove(EnvironmentKey key) { removeAt(index(key)); }
  bool hasOwn(EnvironmentKey key) const { return ownAt(index(key)) != nullptr; }

  // Adds the key `name` with `defaultValue` for every object, also those made before. A name
  // already registered (a built-in property's name included) throws IllegalArgumentError.
  static NamedEnvironmentKey registerKey(const QString& name, const QVariant& defaultValue);
  // The key registered under `name`, if any.
  static std::optional<NamedEnvironmentKey> namedKey(const QString& name);

  static QVariant resolve(const QObject* object, const NamedEnvironmentKey& key) { return resolveAt(object, key.slot_); }
  static void setDefault(const NamedEnvironmentKey& key, const QVariant& value) { setDefaultAt(key.slot_, value); }
  static QVariant defaultValue(const NamedEnvironmentKey& key);
  QVariant value(const NamedEnvironmentKey& key) const { return resolvedAt(key.slot_); }
  void set(const NamedEnvironmentKey& key, const QVariant& value) { setAt(key.slot_, value); }
  void remove(const NamedEnvironmentKey& key) { removeAt(key.slot_); }
  bool hasOwn(const NamedEnvironmentKey& key) const { return ownAt(key.slot_) != nullptr; }

  NamedEnvironmentMap* named();

  QVariant theme() const { return value(EnvironmentKey::Theme); }
  void setTheme(const QVariant& theme) { set(EnvironmentKey::Theme, theme); }
  void resetTheme() { remove(EnvironmentKey::Theme); }

  ColorScheme colorScheme() const { return static_cast<ColorScheme>(colorSchemeValue()); }
  void setColorScheme(ColorScheme scheme) { set(EnvironmentKey::ColorScheme, static_cast<int>(scheme)); }
  int colorSchemeValue() const { return value(EnvironmentKey::ColorScheme).toInt(); }
  void setColorSchemeValue(int scheme) { set(EnvironmentKey::ColorScheme, scheme); }
  void resetColorScheme() { remove(EnvironmentKey::ColorScheme); }

  ScenePhase scenePhase() const { return static_cast<ScenePhase>(scenePhaseValue()); }
  void setScenePhase(ScenePhase phase) { set(EnvironmentKey::ScenePhase, static_cast<int>(phase)); }
  int scenePhaseValue() const { return value(EnvironmentKey::ScenePhase).toInt(); }
  void setScenePhaseValue(int phase) { set(EnvironmentKey::ScenePhase, phase); }
  void resetScenePhase() { remove(EnvironmentKey::ScenePhase); }

  bool reduceMotion() const { return value(EnvironmentKey::ReduceMotion).toBool(); }
  void setReduceMotion(bool reduce) { set(EnvironmentKey::ReduceMotion, reduce); }
  void resetReduceMotion() { remove(EnvironmentKey::ReduceMotion); }

  QVariant openUrl() const { return value(EnvironmentKey::OpenUrl); }
  void setOpenUrl(const QVariant& action) { set(EnvironmentKey::OpenUrl, action); }
  void resetOpenUrl() { remove(EnvironmentKey::OpenUrl); }

 Q_SIGNALS:
  void themeChanged();
  void colorSchemeChanged();
  void scenePhaseChanged();
  void reduceMotionChanged();
  void openUrlChanged();
  // After each of the five above, with its key.
  void valueChanged(platform::EnvironmentKey key);
  // A registered key's resolved value changed.
  void namedValueChanged(const QString& name);

 private Q_SLOTS:
  void followAncestorsAndRefresh();

 private:
  friend class NamedEnvironmentMap;

  // Keys are slots: the five built-in ones first, then the registered ones in order.
  static constexpr std::size_t index(EnvironmentKey key) { return static_cast<std::size_t>(key); }
  static QVariant resolveAt(const QObject* object, std::size_t slot);
  static void setDefaultAt(std::size_t slot, const QVariant& value);
  static void refreshAll(std::optional<std::size_t> slot);
  const QVariant* ownAt(std::size_t slot) const;
  QVariant resolvedAt(std::size_t slot) const;
  void setAt(std::size_t slot, const QVariant& value);
  void removeAt(std::size_t slot);
  void refresh(std::size_t slot);
  void refreshAllKeys();
  void followAncestors();
  void announce(std::size_t slot);

  QPointer<QObject> owner_;
  // Shorter than the slot count for keys registered after this object was made: those hold no
  // own value here and resolve to their default until refreshed.
  std::vector<std::optional<QVariant>> own_;
  std::vector<QVariant> resolved_;
  NamedEnvironmentMap* named_ = nullptr;
  std::vector<QMetaObject::Connection> ancestorConnections_;
  bool rebuildQueued_ = false;
};

}  // namespace platform
