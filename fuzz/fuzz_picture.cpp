// Picture bytes from data fields, files and templates: any bytes load,
// draw and store without crashing, and come back as they were. The first
// byte chooses the form: odd values put the rest behind a sound metafile
// header, so that the metafile records are explored from the start.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/binary_stream.h"
#include "platform/exception.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/picture.h"
#include "platform/stream.h"

// fontconfig keeps its configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

void Put(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}

// A header for Records, ending the file with them (an end record is not added:
// the input may bring one, or not).
std::string Metafile(const std::string& Records) {
    std::string h;
    Put(h, 1);
    Put(h, 88);
    for (uint32_t v : {0u, 0u, 99u, 49u, 0u, 0u, 2646u, 1323u}) Put(h, v);
    Put(h, 0x464D4520);
    Put(h, 0x10000);
    Put(h, static_cast<uint32_t>(88 + Records.size()));
    Put(h, 0);
    Put(h, 16);
    for (uint32_t v : {0u, 0u, 0u, 1024u, 768u, 271u, 203u}) Put(h, v);
    return h + Records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string input = data[0] & 1 ? Metafile(rest) : rest;

    TPicture pic;
    if (pic.LoadFromBytes(input)) {
        if (pic.CanDraw()) {
            TBitmap b(48, 32);
            b.Canvas().Draw(pic, 2, 2, 46, 30, data[0] & 2, data[0] & 4);
        }
        TPicture again;
        if (!again.LoadFromBytes(pic.Bytes()) || again.Bytes() != pic.Bytes() || again.Format() != pic.Format())
            std::abort();
    }

    // The stored form: class name and graphic, read and written back.
    TMemoryStream stored;
    TBinaryWriter w(stored);
    w.WriteStr("Data");
    w.WriteBinary(input.data(), static_cast<int32_t>(input.size()));
    stored.Seek(0, TSeekOrigin::soBeginning);
    TPicture read;
    try {
        TBinaryReader r(stored);
        ReadBinaryProperty(read, r);
    } catch (const Exception&) {
        return 0;
    }
    if (read.CanDraw()) {
        TBitmap b(16, 16);
        b.Canvas().Draw(read, 0, 0, 16, 16);
    }
    TMemoryStream once, twice;
    WriteBinaryProperties(read, once);
    TPicture back;
    once.Seek(0, TSeekOrigin::soBeginning);
    TBinaryReader r(once);
    if (!read.Empty()) {
        ReadBinaryProperty(back, r);
        WriteBinaryProperties(back, twice);
        if (twice.Data() != once.Data()) std::abort();
    }
    return 0;
}
