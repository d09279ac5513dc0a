#pragma once
// The OpenGL driver's libraries, loaded first thing in `main` on a thread of their own.
//
// Mesa's driver and the LLVM it links are the largest set of libraries the first window needs:
// the dynamic loader takes about 25 ms to map and relocate them, and while a library loads, the
// loader's lock holds every other library load and every thread start in the process. Loaded by
// Qt as the shared context is made, they held up the main thread's own thread starts (about
// 35 ms) and the QML plugins the first window imports. Loaded before the application object, they
// are in place when Qt asks for them, with the flags the driver's own loaders use, so that those
// loads only count a reference.

#include <optional>
#include <string>

namespace vorla::app {

// What decides which OpenGL libraries Qt loads: the values of QT_QPA_PLATFORM,
// QT_XCB_GL_INTEGRATION, XDG_SESSION_TYPE, WAYLAND_DISPLAY, DISPLAY, __GLX_VENDOR_LIBRARY_NAME
// and LIBGL_DRIVERS_PATH, and whether NVIDIA's kernel driver runs (its own OpenGL then draws).
// And what decides whether that OpenGL draws on a graphics card or on the processor: the values
// of QT_QUICK_BACKEND, QSG_RHI_BACKEND, LIBGL_ALWAYS_SOFTWARE and QT_XCB_FORCE_SOFTWARE_OPENGL,
// and whether this user can open a render node (hasRenderNode).
struct OpenGlDriverEnvironment {
  std::string platform;
  std::string xcbGlIntegration;
  std::string sessionType;
  std::string waylandDisplay;
  std::string display;
  std::string glxVendor;
  std::string driversPath;
  bool nvidiaDriver = false;
  std::string quickBackend;
  std::string rhiBackend;
  std::string alwaysSoftware;
  std::string forceSoftwareOpenGl;
  bool graphicsDevice = false;

  static OpenGlDriverEnvironment fromProcess();
};

// Whether `folder` (the kernel's /dev/dri) holds a render node (renderD*) that this user can open
// for reading and writing, as Mesa's hardware drivers open it. A card without one (simpledrm, qxl,
// bochs, cirrus: the usual virtual machine's display) only shows pictures: Mesa draws on the
// processor there. No node is opened: the check reads their permissions, since opening one wakes
// a card its driver has suspended.
bool hasRenderNode(const std::string& folder);

struct OpenGlDriverPlan {
  // Mesa's library for the window system's OpenGL ("libGLX_mesa.so.0" or "libEGL_mesa.so.0").
  std::string windowSystemLibrary;
  // The first folder LIBGL_DRIVERS_PATH names, where Mesa's loader looks first; without one, the
  // "dri" folder beside the window-system library.
  std::optional<std::string> driversFolder;
};

// The libraries Qt will load for the platform it picks: GLX on X11, EGL on Wayland (a Wayland
// session picks Wayland first, as Qt does) or where the X11 integration asks for EGL. None for
// other platforms (offscreen, minimal), without a display, or where another vendor's OpenGL
// draws.
std::optional<OpenGlDriverPlan> openGlDriverPlan(const OpenGlDriverEnvironment& environment);

// Mesa's driver file in `folder`. Every Mesa hardware and software driver is one library
// under several names, so the software driver's name loads the one the display will use.
std::string openGlDriverFile(const std::string& folder);

// How the windows draw. Where Mesa's OpenGL would draw on the processor (no render node this user
// can open, or Mesa or Qt asked for its software rasterizer), Qt Quick's own software renderer
// draws the windows instead: the OpenGL rasterizer loads LLVM (the largest library of the process)
// and compiles every shader of the first frame before it shows, for pictures the software renderer
// paints directly, and on the processor repaints only what changed. Elsewhere the windows draw with
// OpenGL, as the web pages need. QT_QUICK_BACKEND, when set, decides ("software" is the software
// renderer, any other value Qt's graphics interface); so does QSG_RHI_BACKEND, which then picks
// that interface as Qt reads it (the start sets none over it, prepareWebEngineSharing): "opengl"
// draws as without it, "vulkan" with Vulkan, where the web pages are drawn on the processor and
// share no context with the windows, "null" draws nothing, and a value Qt does not know draws
// with OpenGL after Qt's warning. So does any platform or vendor other than Mesa's OpenGL on X11
// or Wayland.
enum class WindowDrawing { openGl, software };
WindowDrawing windowDrawing(const OpenGlDriverEnvironment& environment);

// Starts loading the libraries of the environment's plan, if any, on a thread of its own;
// returns at once. A library that is missing or fails to load is left to Qt, which says so as it
// would. Call before anything else starts a thread.
void preloadOpenGlDriver(const OpenGlDriverEnvironment& environment);

}  // namespace vorla::app
