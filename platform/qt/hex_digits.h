// Inside the layer: hexadecimal digits of the escapes that the settings and registry
// files use for bytes their text lines cannot hold.
#pragma once

inline constexpr char kAfxHexDigits[] = "0123456789ABCDEF";

// The value of one hexadecimal digit, or -1.
inline int AfxHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
