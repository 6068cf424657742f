/*
 * Recognises a graphic by its first bytes, keeps those bytes, and decodes them into an image or a
 * size. Loading from memory or a file and reading the stored form both go through Detect and then
 * Decode, and both report through Changed; writing uses the kept bytes and not the decoded image.
 * Raster formats are decoded at load, while an enhanced metafile gets only its size then and is
 * turned into SVG by TImage::Vector when that is first called. FFormat decides whether the picture
 * is empty, and FImage whether it can be drawn.
 */
#include "platform/graphics/picture.h"

#include <QSvgRenderer>
#include <cstring>

#include "platform/binary_stream.h"
#include "platform/exception.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/emf_picture.h"
#include "platform/graphics/qt_image.h"
#include "platform/rtti.h"
#include "platform/stream.h"

namespace {

// Little-endian on any host. The caller must have checked that at + 4 bytes exist; nothing is
// checked here.
uint32_t Le32(std::string_view d, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[at + static_cast<size_t>(i)]);
    return v;
}
uint16_t Le16(std::string_view d, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
}

const char* ClassFor(TPictureFormat f) {
    switch (f) {
    case TPictureFormat::pfBitmap: return "TBitmap";
    case TPictureFormat::pfJpeg: return "TJPEGImage";
    case TPictureFormat::pfPng: return "TPngImage";
    case TPictureFormat::pfIcon: return "TIcon";
    case TPictureFormat::pfMetafile:
    case TPictureFormat::pfEnhMetafile: return "TMetafile";
    default: return "";
    }
}

}  // namespace

TPicture::TImage::TImage() = default;
// Renderer is left out because it is held by a unique owner; the copy builds its own from Svg when
// Vector is called. Converted is copied, so a conversion already done is not repeated.
TPicture::TImage::TImage(const TImage& Other) : Image(Other.Image), Converted(Other.Converted), Svg(Other.Svg) {}
TPicture::TImage::~TImage() = default;

// Returns the renderer for the metafile, or null when it has no usable vector form. Conversion and
// parsing are each tried once, with the outcome kept in mutable state, so repeated draws of a bad
// metafile cost nothing more.
QSvgRenderer* TPicture::TImage::Vector(const std::string& Bytes) const {
    if (!Converted) {
        // Set before converting, so an empty result also counts as the answer.
        Converted = true;
        const std::string svg = EmfToSvg(Bytes);
        Svg = QByteArray(svg.data(), static_cast<qsizetype>(svg.size()));
    }
    if (!Renderer && !Svg.isEmpty()) {
        auto r = std::make_unique<QSvgRenderer>(Svg);
        // A renderer with an empty view box is refused too: there would be no area to scale from.
        if (r->isValid() && !r->viewBoxF().isEmpty()) Renderer = std::move(r);
        else Svg.clear();  // not tried again
    }
    return Renderer.get();
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

bool TPicture::CanDraw() const {
    // Metafiles always draw: as themselves, or as a frame where they cannot.
    return FImage && (!FImage->Image.isNull() || FFormat == TPictureFormat::pfEnhMetafile ||
                      FFormat == TPictureFormat::pfMetafile);
}

void TPicture::Clear() {
    // Taken before the fields are reset, since Empty reads FFormat. Clearing an empty picture
    // reports nothing.
    const bool was = !Empty();
    FFormat = TPictureFormat::pfNone;
    FGraphicClass.clear();
    FBytes.clear();
    FSizePrefix = false;
    FWidth = FHeight = 0;
    FImage.reset();
    if (was) Changed();
}

void TPicture::Assign(const TPicture& Source) {
    if (&Source == this) return;
    FFormat = Source.FFormat;
    FGraphicClass = Source.FGraphicClass;
    FBytes = Source.FBytes;
    FSizePrefix = Source.FSizePrefix;
    FWidth = Source.FWidth;
    FHeight = Source.FHeight;
    FImage = Source.FImage ? std::make_unique<TImage>(*Source.FImage) : nullptr;
    Changed();
}

TPictureFormat TPicture::Detect(std::string_view d, size_t& Start) {
    Start = 0;
    // The field header is the words 1 and 256, then the length of what follows. For 108 bytes in
    // all the length must read 100, and the picture starts at 8.
    if (d.size() >= 8 && Le16(d, 0) == 1 && Le16(d, 2) == 256 && Le32(d, 4) == d.size() - 8) Start = 8;
    const std::string_view p = d.substr(Start);
    static const char kPng[] = "\x89PNG\r\n\x1a\n";
    if (p.size() >= 14 && p[0] == 'B' && p[1] == 'M') return TPictureFormat::pfBitmap;
    if (p.size() >= 2 && static_cast<unsigned char>(p[0]) == 255 && static_cast<unsigned char>(p[1]) == 216)
        return TPictureFormat::pfJpeg;
    if (p.size() >= 8 && std::memcmp(p.data(), kPng, 8) == 0) return TPictureFormat::pfPng;
    if (p.size() >= 22 && Le32(p, 0) == 0x9AC6CDD7u) return TPictureFormat::pfMetafile;
    // An enhanced metafile has its signature at offset 40, not at the start.
    if (p.size() >= 100 && p.substr(40, 4) == " EMF") return TPictureFormat::pfEnhMetafile;
    // Icons have no real signature, only a small type word, so this weak test comes last; earlier
    // it could claim data that belongs to another format.
    if (p.size() >= 6 && Le16(p, 2) < 2) return TPictureFormat::pfIcon;
    return TPictureFormat::pfNone;
}

// True means the format was recognised, not that decoding worked: a damaged PNG keeps its bytes
// and format, but CanDraw is false.
bool TPicture::LoadFromBytes(std::string_view Data) {
    size_t start = 0;
    const TPictureFormat f = Detect(Data, start);
    if (f == TPictureFormat::pfNone) {
        Clear();
        return false;
    }
    FFormat = f;
    FGraphicClass = ClassFor(f);
    FBytes.assign(Data.substr(start));
    // Bitmaps and JPEGs are stored with a length before their bytes, so WriteData must add one for
    // data that came from elsewhere.
    FSizePrefix = f == TPictureFormat::pfBitmap || f == TPictureFormat::pfJpeg;
    Decode();
    Changed();
    return true;
}

bool TPicture::LoadFromFile(const std::string& FileName) { return LoadFromBytes(ReadFileBytes(FileName)); }

// Rebuilds FImage and the size from FBytes and FFormat, which must be set first. On failure the
// image stays null and the size 0 by 0.
void TPicture::Decode() {
    FImage.reset();
    FWidth = FHeight = 0;
    const std::string_view b = FBytes;
    if (FFormat == TPictureFormat::pfMetafile && b.size() >= 22) {
        // Placeable header: bounds in units of the given inch.
        const int inch = Le16(b, 14);
        // Narrowed to 16 bits so that signed bounds come out right: a left of -100 reads as 65436,
        // and 100 - 65436 wraps to 200.
        const auto w = static_cast<int16_t>(Le16(b, 10) - Le16(b, 6));
        const auto h = static_cast<int16_t>(Le16(b, 12) - Le16(b, 8));
        if (inch > 0) {
            // A width of 2880 units at 1440 to the inch gives 192 pixels at 96 per inch.
            FWidth = w * 96 / inch;
            FHeight = h * 96 / inch;
        }
        FImage = std::make_unique<TImage>();
        return;
    }
    if (FFormat == TPictureFormat::pfEnhMetafile) {
        TEmfHeader h;
        if (ReadEmfHeader(b, h)) EmfSize(h, FWidth, FHeight);
        // Converted when first drawn: many pictures are loaded and never shown.
        FImage = std::make_unique<TImage>();
        return;
    }
    EnsureGraphics();
    auto img = std::make_unique<TImage>();
    const char* fmt = nullptr;
    switch (FFormat) {
    case TPictureFormat::pfBitmap: fmt = "BMP"; break;
    case TPictureFormat::pfJpeg: fmt = "JPEG"; break;
    case TPictureFormat::pfPng: fmt = "PNG"; break;
    case TPictureFormat::pfIcon: fmt = "ICO"; break;
    default: break;
    }
    if (fmt && img->Image.loadFromData(reinterpret_cast<const uchar*>(b.data()), static_cast<int>(b.size()), fmt)) {
        FWidth = img->Image.width();
        FHeight = img->Image.height();
        FImage = std::move(img);
    }
}

void TPicture::ReadData(TStream& S) {
    TBinaryReader r(S);
    const AnsiString cls = r.ReadStr();
    std::string rest;
    // The class name is followed by the graphic up to the end of the stream, so the rest is taken
    // whole.
    rest.resize(static_cast<size_t>(S.Size() - S.Position()));
    if (!rest.empty()) S.ReadBuffer(rest.data(), static_cast<int64_t>(rest.size()));
    bool prefix = false;
    std::string_view bytes = rest;
    // A length counts as a prefix only if it matches exactly: 104 bytes starting with the number
    // 100. Otherwise the four bytes belong to the graphic.
    if (bytes.size() >= 4 && Le32(bytes, 0) == bytes.size() - 4) {
        prefix = true;
        bytes.remove_prefix(4);
    }
    size_t start = 0;
    TPictureFormat f = Detect(bytes, start);
    if (start != 0) f = TPictureFormat::pfUnknown;  // the field header belongs to data, not to templates
    // Bytes no format fits are kept as pfUnknown, so the picture is not empty and they are written
    // back.
    if (f == TPictureFormat::pfNone) f = bytes.empty() ? TPictureFormat::pfNone : TPictureFormat::pfUnknown;
    FFormat = f;
    // The name as read, not the one ClassFor would give, so a class unknown here survives a save.
    FGraphicClass = cls;
    FBytes.assign(bytes);
    FSizePrefix = prefix;
    if (f != TPictureFormat::pfUnknown) Decode();
    else FImage.reset();
    Changed();
}

void TPicture::WriteData(TStream& S) {
    TBinaryWriter w(S);
    w.WriteStr(FGraphicClass);
    if (FSizePrefix) {
        const auto n = static_cast<uint32_t>(FBytes.size());
        // Lowest byte first on any host: 300 is written as 44, 1, 0, 0.
        const unsigned char len[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                      static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
        S.WriteBuffer(len, 4);
    }
    if (!FBytes.empty()) S.WriteBuffer(FBytes.data(), static_cast<int64_t>(FBytes.size()));
}

void TPicture::DefineProperties(TFiler& Filer) {
    Filer.DefineBinaryProperty(
        "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, !Empty());
}

void RegisterPicture() {
    static const bool once = [] {
        DescribeClass<TPicture, TPersistent>("TPicture");
        return true;
    }();
    (void)once;
}
