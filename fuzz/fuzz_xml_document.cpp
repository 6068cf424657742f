// Any bytes read as an XML document either load or fail with the system's
// errors, also with partial loading, reloading and swapping out; escaping
// and attribute updates keep their round trips.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/stream.h"
#include "report/storage/xml_document.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// A bounded walk that reads every attribute the way the serializer does.
void Touch(TfrxXMLItem* root, std::vector<TfrxXMLItem*>* swappable) {
    std::vector<TfrxXMLItem*> stack{root};
    int seen = 0;
    while (!stack.empty() && seen++ < 4000) {
        TfrxXMLItem* item = stack.back();
        stack.pop_back();
        try {
            (void)item->Prop("Name");
            (void)item->HasProp("ld");
        } catch (const Exception&) {
        }
        if (swappable && item->Swappable()) swappable->push_back(item);
        for (int i = 0; i < item->Count(); ++i) stack.push_back(item->Items(i));
    }
}

std::string Save(TfrxXMLDocument& doc, bool indented) {
    TMemoryStream out;
    doc.SetIndented(indented);
    doc.SaveToStream(out);
    return out.Data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Escaping round trip (the one special case aside) and attribute updates.
    if (bytes.find("&quot;") == std::string::npos) Check(UnescapeAttr(EscapeAttr(bytes)) == bytes);
    try {
        (void)UnescapeAttr(bytes);
    } catch (const EConvertError&) {
    }
    {
        TfrxXMLItem item;
        item.SetText(bytes.substr(0, size / 2));
        std::string value = bytes.substr(size / 2);
        if (value.find("&quot;") == std::string::npos) {
            item.SetProp("Fz", value);
            Check(item.Prop("Fz") == value);
            item.SetProp("fZ", "1");
            Check(item.Prop("Fz") == "1");
        }
    }

    // The CLI's path: everything in memory, written back.
    try {
        TfrxXMLDocument doc;
        TMemoryStream s(bytes);
        doc.LoadFromStream(s);
        Touch(doc.Root(), nullptr);
        std::string compact = Save(doc, false);
        if (size < 2048) (void)Save(doc, true);
        TfrxXMLDocument again;
        TMemoryStream s2(compact);
        try {
            again.LoadFromStream(s2);
        } catch (const TfrxInvalidXMLException&) {
        }
    } catch (const TfrxInvalidXMLException&) {
    }

    // Partial loading: reload marked items, swap some out, save.
    try {
        TfrxXMLDocument doc;
        doc.LoadFromStream(std::make_unique<TMemoryStream>(bytes), true);
        std::vector<TfrxXMLItem*> swappable;
        Touch(doc.Root(), &swappable);
        size_t n = 0;
        for (TfrxXMLItem* item : swappable) {
            if (++n > 8) break;
            try {
                doc.ReloadItem(item);
            } catch (const Exception&) {
                continue;
            }
            Touch(item, nullptr);
            if (n % 2) doc.SwapOutItem(item);
        }
        (void)Save(doc, false);
        if (!swappable.empty()) doc.ReloadItem(swappable.front());
    } catch (const Exception&) {
    }
    return 0;
}
