// The built-in assets, looked up by exact path.
#include "web/assets.h"

namespace web {

extern const Asset kAssetTable[];
extern const std::size_t kAssetCount;

std::span<const Asset> Assets() { return {kAssetTable, kAssetCount}; }

const Asset* FindAsset(std::string_view path) {
  if (path == "/") path = "/index.html";
  for (const Asset& a : Assets())
    if (path == a.path) return &a;
  return nullptr;
}

}  // namespace web
