// Any bytes given as a data file either load or fail with the system's
// errors; never a crash, a sanitizer report or a runaway allocation.
#include <cstdint>
#include <cstring>

#include "memtable/data_file_format.h"
#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace {
void Touch(TdxMemData& t) {
    int n = 0;
    for (t.First(); !t.Eof() && n < 64; t.Next(), ++n)
        for (int i = 0; i < t.FieldCount(); ++i) (void)t.Fields(i)->DisplayText();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // What `qrep-cli info` reads of the header and catalogue.
    try {
        TBufferStream info(data, static_cast<int64_t>(size));
        (void)ReadDataFileInfo(info);
    } catch (const Exception&) {
    }
    // The workbench's path: catalogue first, then the loader.
    try {
        TdxMemData t;
        TBufferStream cat(data, static_cast<int64_t>(size));
        ReadFieldCatalogue(t, cat);
        t.Open();
        TBufferStream s(data, static_cast<int64_t>(size));
        t.LoadFromDataStream(s);
        Touch(t);
        TMemoryStream text;  // `qrep-cli dump`
        t.SaveToDelimitedStream(text);
        if (t.FieldCount() > 1) {
            t.SetSortedField(t.Fields(1)->FieldName());
            Touch(t);
        }
    } catch (const Exception&) {
    }
    // A fixed table of every type over the same bytes, without a catalogue.
    try {
        TdxMemData t;
        const TFieldType types[] = {ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat,
                                    ftCurrency, ftBCD, ftDate, ftTime, ftDateTime, ftAutoInc,
                                    ftMemo, ftBlob, ftWideString, ftLargeint};
        const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"};
        for (size_t i = 0; i < sizeof types / sizeof types[0]; ++i) {
            TFieldDef def;
            def.Name = names[i];
            def.SetDataType(types[i]);
            if (types[i] == ftString || types[i] == ftWideString) def.Size = 8;
            def.CreateField(&t, &t);
        }
        t.Open();
        TBufferStream s(data, static_cast<int64_t>(size));
        t.LoadFromDataStream(s);
        Touch(t);
    } catch (const Exception&) {
    }
    return 0;
}
