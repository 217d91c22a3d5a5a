// Sanitizer settings built into every test program, so that a run by hand reports exactly as a
// ctest run does. The runtimes look these functions up at start; other builds never call them.

#define QV_SUPPORT_DIR QUORVEL_SOURCE_DIR "/tests/support/"

extern "C" {

// The browser engine frees some objects through a base of another size, which AddressSanitizer
// would report although the engine is not ours.
//
// The programs that show web pages check no leaks: the engine's process-wide objects hold a few
// blocks allocated by code generated at run time, which has no module for a suppression to name,
// and which blocks they are changes from run to run.
const char* __asan_default_options() {
#if defined(QUORVEL_TEST_SHOWS_WEB_PAGES)
    return "new_delete_type_mismatch=0:detect_leaks=0";
#else
    return "new_delete_type_mismatch=0:detect_leaks=1";
#endif
}

const char* __lsan_default_options() {
    return "suppressions=" QV_SUPPORT_DIR "lsan.supp";
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

// Qt and the system libraries are not built with ThreadSanitizer: their own memory accesses are
// not checked (their locks still count), so what it reports is a race in our code.
const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1";
}

}  // extern "C"
