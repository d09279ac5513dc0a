#pragma once
// The web engine's start: run before the application object is made, in the application's
// main and in the mains of tests and renderers that show a page.

namespace vorla::app {

void initializeWebEngine();

}  // namespace vorla::app
