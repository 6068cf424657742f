// Any bytes read as an XML document, in both dialects (the template one and
// the script one), either load or fail with the system's errors, also with
// partial loading, reloading and swapping out. Whatever loads is written
// (compact and indented) and must read back to the same tree; escaping and
// attribute updates keep their round trips.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/exception.h"
#include "platform/stream.h"
#include "report/storage/xml_document.h"
#include "script/parser/fs_xml.h"
#include "xml/xml_reader.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// The writer puts one space before an attribute text unless it has one, so
// leading spaces are not kept; nothing reads them (attributes are looked up
// with a space put in front).
std::string_view Attrs(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

template <class Item>
bool SameTree(const Item* a, const Item* b) {
    std::vector<std::pair<const Item*, const Item*>> stack{{a, b}};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (x->NameView() != y->NameView() || Attrs(x->TextView()) != Attrs(y->TextView()) || x->Count() != y->Count())
            return false;
        for (int i = 0; i < x->Count(); ++i) stack.push_back({x->Items(i), y->Items(i)});
    }
    return true;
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

// An attribute set on any text reads back, and setting it again replaces it.
template <class Item>
void PropsRoundTrip(const std::string& text, const std::string& value) {
    Item item;
    item.SetText(text);
    item.SetProp("Fz", value);
    Check(item.Prop("Fz") == value);
    item.SetProp("fZ", "1");
    Check(item.Prop("Fz") == "1");
}

void Escaping(const std::string& bytes) {
    // The one special case aside; the script dialect leaves "&" as it is.
    if (bytes.find("&quot;") == std::string::npos) Check(UnescapeAttr(EscapeAttr(bytes)) == bytes);
    if (bytes.find('&') == std::string::npos) Check(fsUnescapeAttr(fsEscapeAttr(bytes)) == bytes);
    try {
        (void)UnescapeAttr(bytes);
    } catch (const EConvertError&) {
    }
    (void)fsUnescapeAttr(bytes);

    const size_t half = bytes.size() / 2;
    const std::string value = bytes.substr(half);
    if (value.find("&quot;") == std::string::npos) PropsRoundTrip<TfrxXMLItem>(bytes.substr(0, half), value);
    if (value.find('&') == std::string::npos) PropsRoundTrip<TfsXMLItem>(bytes.substr(0, half), value);
}

// Reads text as a template document; false when it is not well-formed.
bool LoadTemplate(TfrxXMLDocument& doc, const std::string& text, bool strict) {
    doc.SetStrict(strict);
    TMemoryStream s(text);
    try {
        doc.LoadFromStream(s);
    } catch (const TfrxInvalidXMLException&) {
        return false;
    }
    return true;
}

// The CLI's path: everything in memory, written back and read again. What
// the strict load of `xml check` accepts it reads as the tolerant load does,
// and it accepts what is written of it.
void TemplateRoundTrip(const std::string& bytes) {
    TfrxXMLDocument doc;
    if (!LoadTemplate(doc, bytes, false)) return;
    Touch(doc.Root(), nullptr);
    TfrxXMLDocument strict;
    const bool checked = LoadTemplate(strict, bytes, true);
    if (checked) Check(SameTree(strict.Root(), doc.Root()));
    for (bool indented : {false, true}) {
        const std::string text = Save(doc, indented);
        TfrxXMLDocument again;
        Check(LoadTemplate(again, text, false));  // our own output must read back
        Check(SameTree(again.Root(), doc.Root()));
        if (checked) Check(LoadTemplate(again, text, true));
    }
}

void ScriptRoundTrip(const std::string& bytes) {
    TfsXMLDocument doc;
    try {
        doc.LoadFromString(bytes);
    } catch (const TfsInvalidXMLException&) {
        return;
    }
    for (bool indented : {false, true}) {
        doc.Indented = indented;
        TfsXMLDocument again;
        try {
            again.LoadFromString(doc.SaveToString());
        } catch (const TfsInvalidXMLException&) {
            std::abort();
        }
        Check(SameTree(again.Root(), doc.Root()));
    }
    TfsXMLItem copy;
    copy.Assign(*doc.Root());
    Check(SameTree(&copy, doc.Root()));
}

// Partial loading: reload marked items, swap some out, save. What is
// skipped is checked as a full read checks it: the two accept the same
// bytes, with every scan level, and what was skipped then reads back.
void Partial(const std::string& bytes) {
    TfrxXMLDocument full;
    const bool whole = LoadTemplate(full, bytes, false);
    for (TXMLScan scan : {TXMLScan::Scalar, TXMLScan::SSE2, TXMLScan::AVX2}) {
        if (scan >= XMLBestScan()) break;
        SetXMLScan(scan);
        TfrxXMLDocument doc;
        bool read = true;
        try {
            doc.LoadFromStream(std::make_unique<TMemoryStream>(bytes), true);
        } catch (const TfrxInvalidXMLException&) {
            read = false;
        }
        SetXMLScan(XMLBestScan());
        Check(read == whole);
    }
    try {
        TfrxXMLDocument doc;
        try {
            doc.LoadFromStream(std::make_unique<TMemoryStream>(bytes), true);
        } catch (const TfrxInvalidXMLException&) {
            Check(!whole);
            return;
        }
        Check(whole);
        std::vector<TfrxXMLItem*> swappable;
        Touch(doc.Root(), &swappable);
        size_t n = 0;
        for (TfrxXMLItem* item : swappable) {
            if (++n > 8) break;
            try {
                doc.ReloadItem(item);
            } catch (const TfrxInvalidXMLException&) {
                std::abort();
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Escaping(bytes);
    TemplateRoundTrip(bytes);
    ScriptRoundTrip(bytes);
    Partial(bytes);
    return 0;
}
