// The window-close program's memory, once freed, is filled with a pattern: Qt's own libraries are
// not built with AddressSanitizer, so their read of an object a window's teardown already freed
// is not caught there, and freed memory left as it was still reads as the object it held. Filled,
// such a read follows no pointer it held and the row fails where the application faults.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "max_free_fill_size=4096:free_fill_byte=190"; }
#endif
