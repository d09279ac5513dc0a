// Which OpenGL libraries the start loads ahead of Qt: the ones Qt will load for the platform it
// picks, and none where it will not draw through Mesa's OpenGL.
#include "app/shell/main/opengl_driver_preload.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorla::app::opengl_driver_preload_test {
namespace {

OpenGlDriverEnvironment x11() {
  OpenGlDriverEnvironment environment;
  environment.sessionType = "x11";
  environment.display = ":0";
  return environment;
}

OpenGlDriverEnvironment waylandSession() {
  OpenGlDriverEnvironment environment;
  environment.sessionType = "wayland";
  environment.waylandDisplay = "wayland-0";
  environment.display = ":0";  // Xwayland
  return environment;
}

TEST(OpenGlDriverPlanTest, LoadsWhatQtsPlatformLoads) {
  struct Case {
    const char* name;
    OpenGlDriverEnvironment environment;
    std::optional<std::string> library;  // none: nothing is loaded ahead
  };
  auto with = [](OpenGlDriverEnvironment environment, auto change) {
    change(environment);
    return environment;
  };
  const Case cases[] = {
      {"an X11 session", x11(), "libGLX_mesa.so.0"},
      {"a Wayland session", waylandSession(), "libEGL_mesa.so.0"},
      {"a Wayland session asked for X11",
       with(waylandSession(), [](auto& e) { e.platform = "xcb"; }), "libGLX_mesa.so.0"},
      {"a list of platforms, Wayland first",
       with(x11(), [](auto& e) { e.platform = "wayland;xcb"; e.waylandDisplay = "wayland-1"; }),
       "libEGL_mesa.so.0"},
      {"X11 through EGL", with(x11(), [](auto& e) { e.xcbGlIntegration = "xcb_egl"; }), "libEGL_mesa.so.0"},
      {"X11 through GLX, asked", with(x11(), [](auto& e) { e.xcbGlIntegration = "xcb_glx"; }),
       "libGLX_mesa.so.0"},
      {"X11 with Mesa's OpenGL asked for", with(x11(), [](auto& e) { e.glxVendor = "mesa"; }),
       "libGLX_mesa.so.0"},
      {"X11 with another vendor's OpenGL asked for", with(x11(), [](auto& e) { e.glxVendor = "nvidia"; }),
       std::nullopt},
      {"NVIDIA's driver", with(x11(), [](auto& e) { e.nvidiaDriver = true; }), std::nullopt},
      {"NVIDIA's driver in a Wayland session", with(waylandSession(), [](auto& e) { e.nvidiaDriver = true; }),
       std::nullopt},
      {"X11 without OpenGL", with(x11(), [](auto& e) { e.xcbGlIntegration = "none"; }), std::nullopt},
      {"the offscreen platform", with(x11(), [](auto& e) { e.platform = "offscreen"; }), std::nullopt},
      {"the minimal platform", with(x11(), [](auto& e) { e.platform = "minimal"; }), std::nullopt},
      {"no display", OpenGlDriverEnvironment{}, std::nullopt},
      {"a Wayland session without its display",
       with(waylandSession(), [](auto& e) { e.waylandDisplay.clear(); }), "libGLX_mesa.so.0"},
      {"Wayland asked for without its display",
       with(x11(), [](auto& e) { e.platform = "wayland"; }), std::nullopt},
      {"X11 asked for without its display",
       with(waylandSession(), [](auto& e) { e.platform = "xcb"; e.display.clear(); }), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = openGlDriverPlan(c.environment);
    ASSERT_EQ(plan.has_value(), c.library.has_value());
    if (plan) {
      EXPECT_EQ(plan->windowSystemLibrary, *c.library);
      EXPECT_EQ(plan->driversFolder, std::nullopt);
    }
  }
}

TEST(OpenGlDriverPlanTest, TheDriverComesFromTheFirstFolderOfTheDriversPath) {
  auto environment = x11();
  environment.driversPath = "/opt/mesa/dri:/usr/lib/dri";
  EXPECT_EQ(openGlDriverPlan(environment)->driversFolder, "/opt/mesa/dri");
  environment.driversPath = "::/usr/lib/dri";
  EXPECT_EQ(openGlDriverPlan(environment)->driversFolder, "/usr/lib/dri");
  environment.driversPath = ":";
  EXPECT_EQ(openGlDriverPlan(environment)->driversFolder, std::nullopt);

  EXPECT_EQ(openGlDriverFile("/opt/mesa/dri"), "/opt/mesa/dri/swrast_dri.so");
  EXPECT_EQ(openGlDriverFile("/opt/mesa/dri/"), "/opt/mesa/dri/swrast_dri.so");
}

}  // namespace
}  // namespace vorla::app::opengl_driver_preload_test
