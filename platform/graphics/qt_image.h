// Inside the graphics layer only: the decoded form of a picture.
#pragma once

#include <QByteArray>
#include <QImage>
#include <memory>
#include <string>

#include "platform/graphics/canvas.h"
#include "platform/graphics/picture.h"

class QSvgRenderer;

struct TPicture::TImage {
    QImage Image;
    // Enhanced metafiles draw through SVG, made on the first draw; after a
    // failed conversion Vector stays null and the picture draws as a frame.
    mutable bool Converted = false;
    mutable QByteArray Svg;
    mutable std::unique_ptr<QSvgRenderer> Renderer;

    TImage();
    // A copy shares the SVG text and makes its own renderer when drawn.
    TImage(const TImage& Other);
    TImage& operator=(const TImage&) = delete;
    ~TImage();
    // The metafile Bytes as drawn; null when they cannot be.
    QSvgRenderer* Vector(const std::string& Bytes) const;
};

struct TBitmap::TData {
    QImage Image;
};
