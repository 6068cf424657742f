// Enhanced metafiles: the header's geometry, a check of the record stream,
// and the conversion to SVG that drawing them goes through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TEmfRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int64_t Width() const { return int64_t(Right) - Left; }
    int64_t Height() const { return int64_t(Bottom) - Top; }
};

struct TEmfHeader {
    TEmfRect Bounds;  // device units, inclusive
    TEmfRect Frame;   // hundredths of a millimetre
    int32_t DeviceWidth = 0, DeviceHeight = 0;  // pixels
    int32_t DeviceWidthMM = 0, DeviceHeightMM = 0;
    // The frame in device units (the bounds' units); empty when the header
    // gives no usable scale.
    bool FrameInDevice(double& Left, double& Top, double& Width, double& Height) const;
};

// False when Data does not start with a header record.
bool ReadEmfHeader(std::string_view Data, TEmfHeader& Header);
// The picture's size at 96 pixels per inch, from the frame (or, where the
// frame is empty, the bounds).
void EmfSize(const TEmfHeader& Header, int& Width, int& Height);
// How many bytes of Data the records fill up to and with the end-of-file
// record; 0 when the stream is not sound (a record outside the data, a
// size below 8 or not a multiple of 4, no header first, no end record).
size_t EmfRecordsLength(std::string_view Data);
// The rectangle, in device units, that the SVG of a metafile covers: the
// bounds, or the frame where the bounds are empty. False when neither serves.
bool EmfSvgBounds(const TEmfHeader& Header, TEmfRect& Bounds);
// The metafile as an SVG document whose view box is EmfSvgBounds;
// empty when the records are not sound or the conversion fails.
std::string EmfToSvg(std::string_view Data);
