#include "app/shell/main/opengl_driver_preload.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <string_view>
#include <thread>
#include <utility>

namespace vorla::app {

namespace {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Mesa's reading of a yes-or-no variable: "1", "true", "y" or "yes" in any case.
bool mesaTrue(std::string value) {
  for (char& c : value) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return value == "1" || value == "true" || value == "y" || value == "yes";
}

}  // namespace

bool hasRenderNode(const std::string& folder) {
  DIR* entries = ::opendir(folder.c_str());
  if (!entries) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(entries)) {
    if (!startsWith(entry->d_name, "renderD")) continue;
    // The permissions Mesa's loader meets as it opens the node for reading and writing, read
    // without opening it: an open resumes a card that its driver has suspended (a laptop's
    // second card, amdgpu or nouveau) and waits for it, at every start.
    if (::faccessat(::dirfd(entries), entry->d_name, R_OK | W_OK, AT_EACCESS) == 0) {
      found = true;
      break;
    }
  }
  ::closedir(entries);
  return found;
}

OpenGlDriverEnvironment OpenGlDriverEnvironment::fromProcess() {
  OpenGlDriverEnvironment environment;
  environment.platform = environmentValue("QT_QPA_PLATFORM");
  environment.xcbGlIntegration = environmentValue("QT_XCB_GL_INTEGRATION");
  environment.sessionType = environmentValue("XDG_SESSION_TYPE");
  environment.waylandDisplay = environmentValue("WAYLAND_DISPLAY");
  environment.display = environmentValue("DISPLAY");
  environment.glxVendor = environmentValue("__GLX_VENDOR_LIBRARY_NAME");
  environment.driversPath = environmentValue("LIBGL_DRIVERS_PATH");
  environment.nvidiaDriver = ::access("/proc/driver/nvidia/version", F_OK) == 0;
  environment.quickBackend = environmentValue("QT_QUICK_BACKEND");
  environment.rhiBackend = environmentValue("QSG_RHI_BACKEND");
  environment.alwaysSoftware = environmentValue("LIBGL_ALWAYS_SOFTWARE");
  environment.forceSoftwareOpenGl = environmentValue("QT_XCB_FORCE_SOFTWARE_OPENGL");
  environment.graphicsDevice = hasRenderNode("/dev/dri");
  return environment;
}

std::optional<OpenGlDriverPlan> openGlDriverPlan(const OpenGlDriverEnvironment& environment) {
  // Qt's choice: the platform asked for, or Wayland first in a Wayland session, then X11.
  bool wayland = false;
  if (!environment.platform.empty()) {
    // A list ("wayland;xcb") is tried in order: the first is what draws where it works.
    if (startsWith(environment.platform, "wayland")) {
      wayland = true;
    } else if (!startsWith(environment.platform, "xcb")) {
      return std::nullopt;
    }
  } else {
    wayland = environment.sessionType == "wayland" && !environment.waylandDisplay.empty();
  }
  if (wayland ? environment.waylandDisplay.empty() : environment.display.empty()) return std::nullopt;
  if (environment.nvidiaDriver) return std::nullopt;

  OpenGlDriverPlan plan;
  if (wayland || environment.xcbGlIntegration == "xcb_egl") {
    plan.windowSystemLibrary = "libEGL_mesa.so.0";
  } else if (environment.xcbGlIntegration.empty() || environment.xcbGlIntegration == "xcb_glx") {
    // libglvnd's choice of vendor, when one is asked for.
    if (!environment.glxVendor.empty() && environment.glxVendor != "mesa") return std::nullopt;
    plan.windowSystemLibrary = "libGLX_mesa.so.0";
  } else {
    return std::nullopt;
  }
  // Mesa's loader looks in the path's folders in order; an empty entry names none.
  std::string_view path = environment.driversPath;
  while (!path.empty() && !plan.driversFolder) {
    const std::size_t end = path.find(':');
    if (end != 0) plan.driversFolder = std::string(path.substr(0, end));
    path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
  }
  return plan;
}

std::string openGlDriverFile(const std::string& folder) {
  if (!folder.empty() && folder.back() == '/') return folder + "swrast_dri.so";
  return folder + "/swrast_dri.so";
}

WindowDrawing windowDrawing(const OpenGlDriverEnvironment& environment) {
  if (!environment.quickBackend.empty())
    return environment.quickBackend == "software" ? WindowDrawing::software : WindowDrawing::openGl;
  if (!environment.rhiBackend.empty() || !openGlDriverPlan(environment)) return WindowDrawing::openGl;
  const bool processor = !environment.graphicsDevice || mesaTrue(environment.alwaysSoftware) ||
                         !environment.forceSoftwareOpenGl.empty();
  return processor ? WindowDrawing::software : WindowDrawing::openGl;
}

void preloadOpenGlDriver(const OpenGlDriverEnvironment& environment) {
  auto plan = openGlDriverPlan(environment);
  if (!plan) return;
  try {
    std::thread([plan = std::move(*plan)] {
      pthread_setname_np(pthread_self(), "GL preload");
      // The window-system library as libglvnd opens its vendors, the driver as Mesa's loader
      // does; neither is closed, as neither is by those loaders.
      void* windowSystem = dlopen(plan.windowSystemLibrary.c_str(), RTLD_LAZY);
      if (!windowSystem) return;
      std::string folder;
      if (plan.driversFolder) {
        folder = *plan.driversFolder;
      } else {
        char origin[PATH_MAX] = {};
        if (dlinfo(windowSystem, RTLD_DI_ORIGIN, origin) != 0) return;
        folder = std::string(origin) + "/dri";
      }
      dlopen(openGlDriverFile(folder).c_str(), RTLD_NOW | RTLD_GLOBAL);
    }).detach();
  } catch (const std::exception&) {
    // No thread: Qt loads the driver itself when it needs it.
  }
}

}  // namespace vorla::app
