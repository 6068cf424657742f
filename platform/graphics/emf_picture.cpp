#include "platform/graphics/emf_picture.h"

#include <emf2svg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;
constexpr uint32_t kEmrSelectObject = 37;
constexpr uint32_t kEmrCreatePen = 38;
constexpr uint32_t kPsGeometric = 0x10000;
constexpr uint32_t kWhiteBrush = 0x80000000;  // a stock object
constexpr size_t kHeaderSize = 88;

uint32_t Le32(std::string_view d, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[at + static_cast<size_t>(i)]);
    return v;
}
int32_t Int32(std::string_view d, size_t at) { return static_cast<int32_t>(Le32(d, at)); }
void Put32(std::string& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
TEmfRect Rect(std::string_view d, size_t at) {
    return {Int32(d, at), Int32(d, at + 4), Int32(d, at + 8), Int32(d, at + 12)};
}

// The converter keeps no promise about running on several threads at once.
std::mutex& ConverterLock() {
    static std::mutex m;
    return m;
}

}  // namespace

bool TEmfHeader::FrameInDevice(double& Left, double& Top, double& Width, double& Height) const {
    if (DeviceWidth <= 0 || DeviceHeight <= 0 || DeviceWidthMM <= 0 || DeviceHeightMM <= 0) return false;
    const double kx = double(DeviceWidth) / (DeviceWidthMM * 100.0);
    const double ky = double(DeviceHeight) / (DeviceHeightMM * 100.0);
    Left = Frame.Left * kx;
    Top = Frame.Top * ky;
    Width = double(Frame.Width()) * kx;
    Height = double(Frame.Height()) * ky;
    return Width > 0 && Height > 0;
}

bool ReadEmfHeader(std::string_view d, TEmfHeader& h) {
    if (d.size() < kHeaderSize || Le32(d, 0) != kEmrHeader || Le32(d, 4) < kHeaderSize || d.substr(40, 4) != " EMF")
        return false;
    h.Bounds = Rect(d, 8);
    h.Frame = Rect(d, 24);
    h.DeviceWidth = Int32(d, 72);
    h.DeviceHeight = Int32(d, 76);
    h.DeviceWidthMM = Int32(d, 80);
    h.DeviceHeightMM = Int32(d, 84);
    return true;
}

void EmfSize(const TEmfHeader& h, int& Width, int& Height) {
    // As a rounding multiply-divide would: 0.01 mm to pixels at 96 per inch.
    const auto px = [](int64_t hundredths) {
        return static_cast<int>(std::clamp<int64_t>((hundredths * 96 + (hundredths < 0 ? -1270 : 1270)) / 2540,
                                                    -(int64_t(1) << 30), int64_t(1) << 30));
    };
    Width = px(h.Frame.Width());
    Height = px(h.Frame.Height());
    if (Width > 0 && Height > 0) return;
    // No frame: the bounds, which are in the device's pixels.
    double w = double(h.Bounds.Width()), hh = double(h.Bounds.Height());
    if (h.DeviceWidth > 0 && h.DeviceWidthMM > 0) w *= 96.0 * h.DeviceWidthMM / (h.DeviceWidth * 25.4);
    if (h.DeviceHeight > 0 && h.DeviceHeightMM > 0) hh *= 96.0 * h.DeviceHeightMM / (h.DeviceHeight * 25.4);
    Width = static_cast<int>(std::clamp(std::lround(w), -(1L << 30), 1L << 30));
    Height = static_cast<int>(std::clamp(std::lround(hh), -(1L << 30), 1L << 30));
}

bool EmfSvgBounds(const TEmfHeader& h, TEmfRect& b) {
    if (h.Bounds.Width() > 0 && h.Bounds.Height() > 0) {
        b = h.Bounds;
        return true;
    }
    double l, t, w, hh;
    constexpr double kFar = 1e9;
    if (!h.FrameInDevice(l, t, w, hh) || std::abs(l) > kFar || std::abs(t) > kFar || w > kFar || hh > kFar)
        return false;
    b.Left = static_cast<int32_t>(std::lround(l));
    b.Top = static_cast<int32_t>(std::lround(t));
    b.Right = b.Left + std::max<int32_t>(1, static_cast<int32_t>(std::lround(w)));
    b.Bottom = b.Top + std::max<int32_t>(1, static_cast<int32_t>(std::lround(hh)));
    return true;
}

size_t EmfRecordsLength(std::string_view d) {
    if (d.size() < kHeaderSize || Le32(d, 0) != kEmrHeader) return 0;
    size_t at = 0;
    while (d.size() - at >= 8) {
        const uint32_t type = Le32(d, at), size = Le32(d, at + 4);
        if (size < 8 || size % 4 != 0 || size > d.size() - at) return 0;
        if (at == 0 ? size < kHeaderSize : type == kEmrHeader) return 0;
        at += size;
        if (type == kEmrEof) return size >= 20 ? at : 0;
    }
    return 0;
}

std::string EmfToSvg(std::string_view Data) {
    TEmfHeader h;
    const size_t length = EmfRecordsLength(Data);
    if (!length || !ReadEmfHeader(Data, h)) return {};
    std::string emf(Data.substr(0, length));
    // The converter sizes its document by the bounds and divides by them:
    // a file that leaves them empty gets the frame instead.
    TEmfRect b;
    if (!EmfSvgBounds(h, b)) return {};
    Put32(emf, 8, static_cast<uint32_t>(b.Left));
    Put32(emf, 12, static_cast<uint32_t>(b.Top));
    Put32(emf, 16, static_cast<uint32_t>(b.Right));
    Put32(emf, 20, static_cast<uint32_t>(b.Bottom));
    // Only the drawing is wanted: the description, the pixel format and the
    // closing palette are read through offsets the file alone vouches for.
    Put32(emf, 64, 0);
    Put32(emf, 68, 0);
    if (Le32(emf, 4) >= 100) {
        Put32(emf, 88, 0);
        Put32(emf, 92, 0);
    }
    for (size_t at = 0; at < length;) {
        const uint32_t type = Le32(emf, at), size = Le32(emf, at + 4);
        if (type == kEmrEof) Put32(emf, at + 8, 0);
        // A plain pen wider than a pixel is drawn wide, as the system that
        // writes these files draws it; the converter would make it a hairline.
        if (type == kEmrCreatePen && size >= 28 && Int32(emf, at + 16) > 1)
            Put32(emf, at + 12, Le32(emf, at + 12) | kPsGeometric);
        at += size;
    }
    // A device context starts with a white brush; the converter's starts black.
    std::string white;
    white.resize(12);
    Put32(white, 0, kEmrSelectObject);
    Put32(white, 4, 12);
    Put32(white, 8, kWhiteBrush);
    emf.insert(Le32(emf, 4), white);
    Put32(emf, 48, static_cast<uint32_t>(emf.size()));
    Put32(emf, 52, Le32(emf, 52) + 1);

    generatorOptions options{};
    char noNamespace[] = "";
    options.nameSpace = noNamespace;
    options.svgDelimiter = true;
    char* out = nullptr;
    size_t outLength = 0;
    int ok = 0;
    {
        std::lock_guard<std::mutex> lock(ConverterLock());
        ok = emf2svg(emf.data(), emf.size(), &out, &outLength, &options);
    }
    std::string svg;
    if (ok && out) svg.assign(out, outLength);
    std::free(out);
    return svg;
}
