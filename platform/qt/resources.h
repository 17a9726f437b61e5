// Inside the layer only: the state behind an HICON, and how the layer's windows and
// device contexts turn it into Qt images.
#pragma once

#include <QIcon>
#include <QImage>

#include <vector>

#include "platform/resources.h"
#include "platform/types.h"

// One per icon resource, made on first use and kept for the life of the process, so
// an HICON stays valid and equal for the same icon.
struct AfxIconState {
  UINT id = 0;
  const IconResource* resource = nullptr;
  std::vector<QImage> images;  // Format_ARGB32, one per image of the resource
};

// All images of the icon as one QIcon (null icon for a null handle). Needs the GUI
// application.
QIcon AfxIconToQIcon(HICON icon);
// The image whose size is size × size; without one, the nearest image scaled to that
// size. A null image for a null handle or an icon without images.
QImage AfxIconImage(HICON icon, int size);
