#include "lumar-ui/lumar_typography.hpp"

#include <QFontDatabase>

#include <array>
#include <mutex>
#include <utility>

#include "lumar-ui/lumar_bundle.hpp"
#include "lumar-ui/font_points.hpp"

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

std::mutex registrarMutex;
FontFileRegistrar& injectedRegistrar() {
  static FontFileRegistrar registrar;
  return registrar;
}

void registerFonts() {
  FontFileRegistrar registrar;
  {
    std::lock_guard lock(registrarMutex);
    registrar = injectedRegistrar();
  }
  if (!registrar) {
    registrar = [](const std::filesystem::path& file) {
      interim::addFont(QString::fromStdString(file.string()));
    };
  }
  const LumarBundle& bundle = lumarBundle();
  for (const FaceEntry& face : kFaces) {
    const auto file = bundle.resourcePath(std::string(kFilePrefix) + std::string(face.name), "ttf");
    if (!file) continue;
    registrar(*file);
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
  interim::setFontPoints(font, points);
  return font;
}

QFont lumarDigitFont(double points) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setWeight(QFont::Bold);
  interim::setFontPoints(font, points);
  return font;
}

void ensureLumarFontsRegistered() {
  static std::once_flag once;
  std::call_once(once, registerFonts);
}

void setFontRegistrarForProcess(FontFileRegistrar registrar) {
  std::lock_guard lock(registrarMutex);
  injectedRegistrar() = std::move(registrar);
}

}  // namespace lumar::ui
