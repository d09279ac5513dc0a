/* LeakSanitizer's rules for every program of the AddressSanitizer tree (cmake/VorlaUnity.cmake
 * compiles this file into each of them), beside any suppressions file a test passes: the runtime
 * reads this list as well as the file.
 *
 * The sanitizer runtime's own start of a thread (AsanThread::Init) reads the new thread's stack
 * through glibc's pthread_getattr_np, which allocates the thread's CPU set with realloc; the
 * runtime frees it with pthread_attr_destroy a moment later. When a program ends while one of its
 * pool's threads is inside that moment, the leak check at exit finds the 32 bytes unfreed and
 * fails a test that passed. Only the runtime's function is named: an allocation of ours, or one
 * of glibc's under any other caller, is still reported. */
/* Weak: a program with rules of its own defines the function itself, and carries this line. */
__attribute__((weak)) const char* __lsan_default_suppressions(void);
__attribute__((weak)) const char* __lsan_default_suppressions(void) { return "leak:__sanitizer::GetThreadStackTopAndBottom\n"; }
