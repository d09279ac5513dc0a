#pragma once
// The web engine's start for a program that loads the web view's module only where a page is
// first shown (the application, whose module is a plugin beside it): what the engine's own start
// (web_engine_startup.hpp) does, without linking the engine and off the first window's path.
//
// The engine's pages reach the windows' scene graphs through Qt's shared OpenGL context, which
// every window's context shares with from its start; the engine's own start makes it in the
// application object's constructor, on the main thread, where loading the OpenGL driver held up
// the first window. Here it is made on a thread of its own while the application starts, and
// put in place before any window shows.

namespace vorla::app {

// Before the application object: the scene graph draws with OpenGL, as the engine needs, unless
// QSG_RHI_BACKEND names the graphics interface: Qt then reads it, and with one other than OpenGL
// the pages are drawn on the processor and share no context with the windows (as with the
// software renderer below).
void prepareWebEngineSharing();

// Before the application object, instead: the scene graph draws with Qt Quick's software
// renderer. The engine's pages are then drawn on the processor too and share no context with the
// windows, so startWebEngineSharing makes none; ensureWebEngineContext makes the one the engine
// reads as it starts.
void prepareSoftwareDrawing();

// Makes Qt's shared context here and now, on the calling (main) thread, if there is none yet:
// the engine reads it as it starts, whatever draws the windows. For the web view's module as
// it is first imported.
void ensureWebEngineContext();

// With the application object made, on the main thread: where the windows draw with OpenGL,
// starts making the shared context; the first window to show waits for it, and Qt's shared
// context is in place before that window's scene graph starts. Once per process; a program that
// ends without showing a window calls finishWebEngineSharing first (the context is made while
// the application object lives).
void startWebEngineSharing();

// Waits for the shared context and puts it in place, if it is not yet (what the first window's
// show does; a program that ends before it calls it itself). Main thread.
void finishWebEngineSharing();

}  // namespace vorla::app
