// Whether this build runs under the address sanitizer: its shadow memory
// does not fit under a limit of the address space, so tests that lower
// that limit skip themselves there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif
