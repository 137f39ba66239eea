#pragma once
// The few messages of Tamber that carry mathematical signs write them as single
// bytes of the Mac OS Roman character set, as the program always has. They are
// kept here so that every source file stays plain ASCII.
namespace tamber::macroman {
inline constexpr const char* kNotEqual = "\xAD";      // ≠
inline constexpr const char* kLessEqual = "\xB2";     // ≤
inline constexpr const char* kGreaterEqual = "\xB3";  // ≥
inline constexpr const char* kRightQuote = "\xD3";    // ”
}  // namespace tamber::macroman
