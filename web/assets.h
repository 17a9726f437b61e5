// The page's own files, built into the program from web/assets/: found by their exact
// path only, so no request can name another file.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace web {

struct Asset {
  const char* path;  // "/index.html"
  const char* contentType;
  const unsigned char* bytes;
  std::size_t size;
};

std::span<const Asset> Assets();
// The asset of a request path ("/" is "/index.html"), or nullptr.
const Asset* FindAsset(std::string_view path);

}  // namespace web
