#pragma once
// Included by exactly one source of each test program that draws PDF pages: poppler finds the
// base fonts through fontconfig, which keeps its configuration for the life of the process.

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
