// Inside the graphics layer only: the decoded form of a picture.
#pragma once

#include <QImage>

#include "platform/graphics/canvas.h"
#include "platform/graphics/picture.h"

struct TPicture::TImage {
    QImage Image;
};

struct TBitmap::TData {
    QImage Image;
};
