#pragma once

// Qt's own locks (QMutex, QSemaphore, its event queue) are futexes that ThreadSanitizer cannot
// see. Where data crosses threads through them, these calls tell it so; in other builds they
// are empty.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace vonk {

// Everything this thread wrote before is seen by a thread that calls TakeOver with the same key.
inline void HandOver([[maybe_unused]] const void* key) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(key));
#endif
}

inline void TakeOver([[maybe_unused]] const void* key) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(key));
#endif
}

}  // namespace vonk
