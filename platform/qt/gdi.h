// Inside the layer only: the image behind a memory device context, for copying it whole.
#pragma once

#include <QImage>

class CDC;

// The surface of a memory device context with a bitmap selected; null for any other.
const QImage* AfxSurfaceImage(const CDC* dc);
