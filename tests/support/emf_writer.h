// Small enhanced metafiles written record by record, for the picture tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

class TEmfWriter {
public:
    // Device of 1024 by 768 pixels on 271 by 203 mm (about 96 per inch).
    struct TRect {
        int32_t Left, Top, Right, Bottom;
    };
    TRect Bounds{0, 0, 99, 49};
    TRect Frame{0, 0, 2646, 1323};  // 100 by 50 pixels

    TEmfWriter& Record(uint32_t Type, std::initializer_list<int32_t> Values) {
        Put(FRecords, Type);
        Put(FRecords, static_cast<uint32_t>(8 + 4 * Values.size()));
        for (int32_t v : Values) Put(FRecords, static_cast<uint32_t>(v));
        ++FCount;
        return *this;
    }
    TEmfWriter& MoveTo(int32_t X, int32_t Y) { return Record(27, {X, Y}); }
    TEmfWriter& LineTo(int32_t X, int32_t Y) { return Record(54, {X, Y}); }
    TEmfWriter& Rectangle(int32_t L, int32_t T, int32_t R, int32_t B) { return Record(43, {L, T, R, B}); }
    // A solid pen of the width (colour 0x00BBGGRR) made and chosen as object 1.
    TEmfWriter& Pen(int32_t Width, uint32_t Color) {
        Record(38, {1, 0, Width, 0, static_cast<int32_t>(Color)});
        return Record(37, {1});
    }

    // Header, the records, end of file.
    std::string Bytes() const {
        std::string eof;
        Put(eof, 14);
        Put(eof, 20);
        Put(eof, 0);
        Put(eof, 16);
        Put(eof, 20);
        std::string h;
        Put(h, 1);
        Put(h, 88);
        for (const TRect& r : {Bounds, Frame})
            for (int32_t v : {r.Left, r.Top, r.Right, r.Bottom}) Put(h, static_cast<uint32_t>(v));
        Put(h, 0x464D4520);  // " EMF"
        Put(h, 0x10000);
        Put(h, static_cast<uint32_t>(88 + FRecords.size() + eof.size()));
        Put(h, static_cast<uint32_t>(FCount + 2));
        Put(h, 2);  // handles: the reserved one and the pen
        Put(h, 0);  // description
        Put(h, 0);
        Put(h, 0);  // palette entries
        for (uint32_t v : {1024u, 768u, 271u, 203u}) Put(h, v);
        return h + FRecords + eof;
    }

private:
    static void Put(std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
    }
    std::string FRecords;
    uint32_t FCount = 0;
};
