#pragma once
// Whether this build runs under ThreadSanitizer. Its runtime takes over signal delivery, so a test that reads a
// file cut under a mapping (the guard recovers from SIGBUS with a jump out of its handler) cannot run under it and
// skips with that reason.
#if defined(__SANITIZE_THREAD__)
#define VELKOR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELKOR_THREAD_SANITIZER 1
#endif
#endif

#ifdef VELKOR_THREAD_SANITIZER
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif
constexpr const char* kSignalGuardSkipReason =
    "ThreadSanitizer takes over signal delivery: the mapping guard's recovery from SIGBUS cannot be checked here";
