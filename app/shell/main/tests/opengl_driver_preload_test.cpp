// Which OpenGL libraries the start loads ahead of Qt: the ones Qt will load for the platform it
// picks, and none where it will not draw through Mesa's OpenGL. And which renderer draws the
// windows: Qt Quick's software renderer where Mesa's OpenGL would draw on the processor.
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
  environment.graphicsDevice = true;
  return environment;
}

OpenGlDriverEnvironment waylandSession() {
  OpenGlDriverEnvironment environment;
  environment.sessionType = "wayland";
  environment.waylandDisplay = "wayland-0";
  environment.display = ":0";  // Xwayland
  environment.graphicsDevice = true;
  return environment;
}

template <typename Change>
OpenGlDriverEnvironment with(OpenGlDriverEnvironment environment, Change change) {
  change(environment);
  return environment;
}

TEST(OpenGlDriverPlanTest, LoadsWhatQtsPlatformLoads) {
  struct Case {
    const char* name;
    OpenGlDriverEnvironment environment;
    std::optional<std::string> library;  // none: nothing is loaded ahead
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

TEST(WindowDrawingTest, TheSoftwareRendererDrawsWhereOpenGlWouldDrawOnTheProcessor) {
  using enum WindowDrawing;
  struct Case {
    const char* name;
    OpenGlDriverEnvironment environment;
    WindowDrawing drawing;
  };
  const auto noDevice = [](auto& e) { e.graphicsDevice = false; };
  const Case cases[] = {
      {"X11 with a graphics device", x11(), openGl},
      {"Wayland with a graphics device", waylandSession(), openGl},
      {"X11 without one (a virtual display, a container)", with(x11(), noDevice), software},
      {"Wayland without one", with(waylandSession(), noDevice), software},
      {"Mesa asked for its software rasterizer", with(x11(), [](auto& e) { e.alwaysSoftware = "1"; }), software},
      {"... in Mesa's other words", with(x11(), [](auto& e) { e.alwaysSoftware = "Yes"; }), software},
      {"... and told not to", with(x11(), [](auto& e) { e.alwaysSoftware = "0"; }), openGl},
      {"Qt asked for software OpenGL", with(x11(), [](auto& e) { e.forceSoftwareOpenGl = "1"; }), software},
      {"the software renderer asked for", with(x11(), [](auto& e) { e.quickBackend = "software"; }), software},
      {"... on a platform without OpenGL",
       with(x11(), [](auto& e) { e.quickBackend = "software"; e.platform = "offscreen"; }), software},
      {"another renderer asked for", with(with(x11(), noDevice), [](auto& e) { e.quickBackend = "rhi"; }),
       openGl},
      {"a graphics interface asked for",
       with(with(x11(), noDevice), [](auto& e) { e.rhiBackend = "opengl"; }), openGl},
      {"NVIDIA's own OpenGL", with(with(x11(), noDevice), [](auto& e) { e.nvidiaDriver = true; }), openGl},
      {"another vendor's OpenGL", with(with(x11(), noDevice), [](auto& e) { e.glxVendor = "nvidia"; }),
       openGl},
      {"the offscreen platform, left to Qt",
       with(with(x11(), noDevice), [](auto& e) { e.platform = "offscreen"; }), openGl},
      {"no display, left to Qt", OpenGlDriverEnvironment{}, openGl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(windowDrawing(c.environment), c.drawing);
  }
}

}  // namespace
}  // namespace vorla::app::opengl_driver_preload_test
