#include "lumar-ui/lumar_typography.hpp"

#include <QString>

#include <array>
#include <atomic>
#include <mutex>
#include <utility>

#include "lumar-ui/lumar_bundle.hpp"
#include "platform/qt/fonts.hpp"

namespace lumar::ui {
namespace {

struct FaceEntry {
  std::string_view name;
  QFont::Weight weight;
};

constexpr std::string_view kFamily = "Nunito Sans";

// The faces in the order they are registered.
constexpr std::array<FaceEntry, 6> kFaces{{
    {"Regular", QFont::Normal},
    {"Medium", QFont::Medium},
    {"SemiBold", QFont::DemiBold},
    {"Bold", QFont::Bold},
    {"ExtraBold", QFont::ExtraBold},
    {"Black", QFont::Black},
}};
constexpr std::string_view kFilePrefix = "NunitoSans-";

// The digits' fixed-pitch family, installed with the system (scripts/deps-debian.txt:
// fonts-dejavu-core).
constexpr std::string_view kDigitFamily = "DejaVu Sans Mono";

std::atomic<platform::IFontRegistrar*> injectedRegistrar{nullptr};

void registerFonts() {
  platform::IFontRegistrar* injected = injectedRegistrar.load();
  platform::IFontRegistrar& registrar = injected != nullptr ? *injected : platform::systemFontRegistrar();
  const LumarBundle& bundle = lumarBundle();
  for (const FaceEntry& face : kFaces) {
    const auto file = bundle.resourcePath("fonts", std::string(kFilePrefix) + std::string(face.name), "ttf");
    if (!file) continue;
    // A refusal (a face already there, a broken file) leaves the platform's substitute in use.
    registrar.addApplicationFont(QString::fromStdString(file->string()));
  }
}

}  // namespace

std::optional<LumarFace> lumarFace(std::string_view faceName) {
  if (!faceName.starts_with(kFilePrefix)) return std::nullopt;
  const std::string_view suffix = faceName.substr(kFilePrefix.size());
  for (const FaceEntry& face : kFaces) {
    if (face.name == suffix) return LumarFace{QString::fromUtf8(kFamily.data(), kFamily.size()), face.weight};
  }
  return std::nullopt;
}

QFont lumarFont(std::string_view faceName, double points) {
  QFont font;
  if (auto face = lumarFace(faceName)) {
    font.setFamilies({face->family});
    font.setWeight(face->weight);
  }
  platform::setDesignSize(font, points);
  return font;
}

QFont lumarDigitFont(double points) {
  // A named family, not the system's fixed font: that resolves to whatever the machine's
  // fontconfig prefers for "monospace", which need not be a face Qt reports as fixed pitch
  // (Noto Sans Mono, for one), and the code boxes' digits then differ in width.
  QFont font(QString::fromUtf8(kDigitFamily.data(), kDigitFamily.size()));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setWeight(QFont::Bold);
  platform::setDesignSize(font, points);
  return font;
}

void ensureLumarFontsRegistered() {
  static std::once_flag once;
  std::call_once(once, registerFonts);
}

void setFontRegistrarForProcess(platform::IFontRegistrar* registrar) { injectedRegistrar.store(registrar); }

}  // namespace lumar::ui
