// The program's resource table and its lookups.
#include "platform/resources.h"

#include <QPixmap>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/qt/resources.h"

namespace {

const AfxResourceTable* g_table = nullptr;

std::mutex& IconMutex() {
  static std::mutex m;
  return m;
}

// Keyed by the resource entry, not by id: a test that installs another table with the
// same id gets that table's icon, while a handle once given out never dangles.
std::map<const IconResource*, std::unique_ptr<AfxIconState>>& IconStates() {
  static auto* states = new std::map<const IconResource*, std::unique_ptr<AfxIconState>>;
  return *states;
}

QImage ToImage(const IconImage& image) {
  if (image.width <= 0 || image.height <= 0 || !image.pixels) return {};
  QImage wrapped(reinterpret_cast<const uchar*>(image.pixels), image.width, image.height, image.width * 4,
                 QImage::Format_ARGB32);
  return wrapped.copy();  // own the pixels
}

}  // namespace

void AfxSetResourceTable(const AfxResourceTable* table) { g_table = table; }

const DialogTemplate* AfxFindDialogTemplate(UINT id) {
  if (!g_table || !g_table->dialogs) return nullptr;
  for (int i = 0; i < g_table->dialogCount; ++i) {
    const DialogTemplate* t = g_table->dialogs[i];
    if (t && t->id == id) return t;
  }
  return nullptr;
}

BOOL AfxLoadString(UINT id, CString& text) {
  text.Empty();
  if (!g_table || !g_table->strings) return FALSE;
  for (int i = 0; i < g_table->stringCount; ++i) {
    if (g_table->strings[i].id == id) {
      text = g_table->strings[i].text;
      return TRUE;
    }
  }
  return FALSE;
}

const IconResource* AfxFindIcon(UINT id) {
  if (!g_table || !g_table->icons) return nullptr;
  for (int i = 0; i < g_table->iconCount; ++i)
    if (g_table->icons[i].id == id) return &g_table->icons[i];
  return nullptr;
}

HICON AfxLoadIcon(UINT id) {
  const IconResource* resource = AfxFindIcon(id);
  if (!resource) return nullptr;
  std::lock_guard<std::mutex> lock(IconMutex());
  auto& slot = IconStates()[resource];
  if (!slot) {
    auto state = std::make_unique<AfxIconState>();
    state->id = id;
    state->resource = resource;
    for (int i = 0; i < resource->imageCount && resource->images; ++i) {
      QImage image = ToImage(resource->images[i]);
      if (!image.isNull()) state->images.push_back(std::move(image));
    }
    slot = std::move(state);
  }
  return slot.get();
}

const char* AfxFindCustomResource(const char* type, UINT id) {
  if (!type || !g_table || !g_table->customs) return nullptr;
  for (int i = 0; i < g_table->customCount; ++i) {
    const CustomResource& c = g_table->customs[i];
    if (c.id == id && c.type && std::strcmp(c.type, type) == 0) return c.data;
  }
  return nullptr;
}

QImage AfxIconImage(HICON icon, int size) {
  if (!icon || icon->images.empty() || size <= 0) return {};
  const QImage* best = nullptr;
  int bestDistance = 0;
  for (const QImage& image : icon->images) {
    if (image.width() == size && image.height() == size) return image;
    int distance = std::abs(image.width() - size) + std::abs(image.height() - size);
    // Prefer scaling down from a larger image over blowing up a smaller one.
    if (image.width() < size) distance += 1000;
    if (!best || distance < bestDistance) {
      best = &image;
      bestDistance = distance;
    }
  }
  return best->scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QIcon AfxIconToQIcon(HICON icon) {
  QIcon result;
  if (!icon) return result;
  for (const QImage& image : icon->images) result.addPixmap(QPixmap::fromImage(image));
  return result;
}
