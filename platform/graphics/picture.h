// A picture as report objects hold it: the graphic's bytes in the form the
// template stores them (class name, then the graphic's own stream), decoded
// for drawing where a reader exists (BMP, JPEG, PNG, ICO). Enhanced
// metafiles draw as vectors (through SVG); they and placeable metafiles take
// their size from their header and draw as an empty frame where they cannot
// be drawn. Every picture keeps its bytes as read, and writes them back so.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/strings.h"

class TStream;

enum class TPictureFormat : uint8_t { pfNone, pfBitmap, pfJpeg, pfPng, pfMetafile, pfEnhMetafile, pfIcon, pfUnknown };

class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;
    const char* ClassName() const override { return "TPicture"; }

    bool Empty() const { return FFormat == TPictureFormat::pfNone; }
    TPictureFormat Format() const { return FFormat; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Decoded and drawable (a metafile is, if only as a frame).
    bool CanDraw() const;
    // The graphic's own bytes (a file's contents).
    const std::string& Bytes() const { return FBytes; }

    void Clear();
    void Assign(const TPicture& Source);
    // Recognises the format from the first bytes (an 8-byte field header is
    // skipped); false, and the picture cleared, when none fits.
    bool LoadFromBytes(std::string_view Data);
    // EFOpenError when the file cannot be read; false when it is no picture.
    bool LoadFromFile(const std::string& FileName);
    // The format of Data from its first bytes, and where the picture starts.
    static TPictureFormat Detect(std::string_view Data, size_t& Start);

    // The stored form: "Data" in the binary property stream.
    void DefineProperties(TFiler& Filer) override;
    // Called after every change.
    std::function<void()> OnChange;

    struct TImage;
    const TImage* Image() const { return FImage.get(); }

private:
    void Decode();
    void ReadData(TStream& S);
    void WriteData(TStream& S);
    void Changed() {
        if (OnChange) OnChange();
    }
    TPictureFormat FFormat = TPictureFormat::pfNone;
    AnsiString FGraphicClass;
    std::string FBytes;
    // A length before the bytes in the stored form (as bitmaps write it).
    bool FSizePrefix = false;
    int FWidth = 0;
    int FHeight = 0;
    std::unique_ptr<TImage> FImage;
};

void RegisterPicture();
