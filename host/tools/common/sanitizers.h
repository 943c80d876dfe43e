#pragma once
// AddressSanitizer reserves terabytes of address space and warns when a program
// switches stacks, so osghost keeps to the usual stack and sets no address-space
// limit in such a build.
#if defined(__has_feature)
#define OSGHOST_HAS_FEATURE(feature) __has_feature(feature)
#else
#define OSGHOST_HAS_FEATURE(feature) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || OSGHOST_HAS_FEATURE(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
