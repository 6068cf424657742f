#include "report/storage/res_strings.h"

#include <mutex>

#include "platform/stream.h"
#include "report/storage/xml_document.h"

extern const char kEmbedded_frx_resources_xml[];
extern const std::size_t kEmbedded_frx_resources_xml_size;

namespace {
// Keys compare ignoring letter case.
AnsiString KeyOf(std::string_view key) { return AnsiUpperCase(key); }

// Set while the table is being read on this thread: a failing read builds
// its exception message from the table, which must not wait for itself.
thread_local bool tLoading = false;
}  // namespace

void TfrxResources::LoadFromStream(TStream& Stream) {
    TfrxXMLDocument doc;
    doc.LoadFromStream(Stream);
    TfrxXMLItem* root = doc.Root();
    AnsiString cp = root->Prop("CodePage");
    int codePage = 0;
    if (cp == "65001" || SameText(cp, "utf-8")) codePage = 65001;
    else if (cp == "1251" || cp == "1252") codePage = std::stoi(cp);
    for (int i = 0; i < root->Count(); ++i) {
        TfrxXMLItem* item = root->Items(i);
        if (!SameText(item->NameView(), "StrRes")) continue;
        AnsiString text = item->Prop("Text");
        if (codePage == 65001) text = Utf8ToAnsi(text);
        else if (codePage && codePage != AnsiCodePage()) text = WideToAnsi(AnsiToWide(text, codePage));
        Set(item->Prop("Name"), text);
    }
}

AnsiString TfrxResources::Get(std::string_view Key) const {
    auto it = FTexts.find(KeyOf(Key));
    AnsiString s = it != FTexts.end() ? it->second : AnsiString(Key);
    if (!s.empty() && s[0] == '!') s.erase(0, 1);
    return s;
}

void TfrxResources::Set(std::string_view Key, std::string_view Text) { FTexts[KeyOf(Key)] = AnsiString(Text); }

const TfrxResources& frxResources() {
    static TfrxResources table;
    static std::once_flag once;
    if (tLoading) {
        static const TfrxResources empty;
        return empty;
    }
    std::call_once(once, [] {
        tLoading = true;
        try {
            TBufferStream s(kEmbedded_frx_resources_xml, static_cast<int64_t>(kEmbedded_frx_resources_xml_size));
            table.LoadFromStream(s);
        } catch (...) {
            // A broken table leaves every key as its own text.
        }
        tLoading = false;
    });
    return table;
}

AnsiString frxResourceText(const AnsiString& Key) { return frxResources().Get(Key); }
