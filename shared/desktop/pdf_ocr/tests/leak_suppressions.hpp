#pragma once
// Included by exactly one source of each test or fuzz program that draws PDF pages. poppler finds the
// base fonts through fontconfig, whose load of the system configuration loses a pattern's element
// array while it parses conf.d (a leak inside fontconfig; no pointer of ours ever held it). The
// slow unwinder lets each allocation's stack reach that function through fontconfig, which is
// built without frame pointers; a leak of ours elsewhere is still reported. These rules stand in
// for the tree's own (cmake/leak_rules.c), so they carry its line too.

extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:FcInitLoadConfigAndFonts\n"
         "leak:__sanitizer::GetThreadStackTopAndBottom\n";
}
