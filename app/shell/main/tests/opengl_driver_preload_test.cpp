// Which OpenGL libraries the start loads ahead of Qt: the ones Qt will load for the platform it
// picks, and none where it will not draw through Mesa's OpenGL. And which renderer draws the
// windows: Qt Quick's software renderer where Mesa's OpenGL would draw on the processor, as it
// does without a render node this user can open.
#include "app/shell/main/opengl_driver_preload.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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

// The names of the files opened in a folder since the watch began, or since they were last asked
// for (the folder's own opening, by the listing of its entries, is not among them). The kernel
// reports an open as it happens, so what a check opened is known once it returns.
class OpenedFiles {
 public:
  explicit OpenedFiles(const std::filesystem::path& folder) : watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watching_ = watch_ >= 0 && ::inotify_add_watch(watch_, folder.c_str(), IN_OPEN) >= 0;
  }
  ~OpenedFiles() {
    if (watch_ >= 0) ::close(watch_);
  }
  OpenedFiles(const OpenedFiles&) = delete;
  OpenedFiles& operator=(const OpenedFiles&) = delete;

  bool watching() const { return watching_; }
  std::vector<std::string> take() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(watch_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) names.emplace_back(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int watch_;
  bool watching_ = false;
};

// Files and folders are made in the temporary folder as the kernel names them in /dev/dri; a
// render node here is a plain file, which opens for reading and writing as the device would.
// None is opened by the check (an open wakes a suspended card): the folder is watched for opens.
TEST(GraphicsDeviceTest, ARenderNodeThisUserCanOpenIsAGraphicsDevice) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool device;
    // The render node's permissions leave this user out (as a device of the "render" group
    // the user is not in).
    bool closedToTheUser = false;
  };
  const Case cases[] = {
      {"no /dev/dri at all (a container)", {}, false},
      {"a display-only card (simpledrm, qxl, bochs, cirrus)", {"card0"}, false},
      {"... with its by-path link", {"card0", "by-path/platform-simple-framebuffer.0-card"}, false},
      {"a card with its render node", {"card0", "renderD128"}, true},
      {"a render node alone (a device passed to a container)", {"renderD128"}, true},
      {"two cards, the second with a render node", {"card0", "card1", "renderD129"}, true},
      {"a render node this user may not open", {"card0", "renderD128"}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const std::filesystem::path root(temporary.path().toStdString());
    // Searchable by another user, as /dev/dri is.
    ::chmod(root.c_str(), 0755);
    const std::filesystem::path dri = root / "dri";
    if (!c.files.empty()) std::filesystem::create_directories(dri);
    for (const auto& file : c.files) {
      const auto path = dri / file;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path).put('\0');
      ::chmod(path.c_str(), c.closedToTheUser && file.rfind("renderD", 0) == 0 ? 0 : 0666);
    }
    ::chmod(dri.c_str(), 0755);
    std::optional<OpenedFiles> opened;
    if (!c.files.empty()) {
      opened.emplace(dri);
      ASSERT_TRUE(opened->watching());
    }
    // Nothing in the folder was opened; and the watch sees an open of a node, so it would have.
    const auto openedNone = [&] {
      if (!opened) return;
      EXPECT_EQ(opened->take(), std::vector<std::string>{}) << "the check opened these";
      for (const auto& file : c.files) {
        if (file.rfind("renderD", 0) != 0) continue;
        const int node = ::open((dri / file).c_str(), O_RDONLY | O_CLOEXEC);
        if (node < 0) continue;  // closed to this user
        ::close(node);
        EXPECT_EQ(opened->take(), std::vector<std::string>{file});
      }
    };
    if (!c.closedToTheUser || ::geteuid() != 0) {
      EXPECT_EQ(hasRenderNode(dri.string()), c.device);
      openedNone();
      continue;
    }
    // Root opens every file: the check runs as another user for the files (this thread only; the
    // kernel checks the permissions by the same file-system ids as it would an open), once with
    // the node closed to it and once open, so the folder is known to be reachable.
    const auto asNobody = [&] {
      const uid_t nobody = 65534;
      ::setfsgid(nobody);
      ::setfsuid(nobody);
      const bool switched = ::setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(nobody);
      const bool device = hasRenderNode(dri.string());
      ::setfsuid(0);
      ::setfsgid(0);
      return switched ? std::optional<bool>(device) : std::nullopt;
    };
    const std::optional<bool> closed = asNobody();
    if (!closed) GTEST_SKIP() << "this root cannot check files as another user";
    EXPECT_EQ(*closed, c.device);
    ::chmod((dri / "renderD128").c_str(), 0666);
    EXPECT_EQ(asNobody(), std::optional<bool>(true)) << "the folder is out of the other user's reach";
    openedNone();
  }
}

}  // namespace
}  // namespace vorla::app::opengl_driver_preload_test
