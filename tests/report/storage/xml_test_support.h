// Small helpers shared by the XML document tests.
#pragma once

#include <string>

#include "platform/stream.h"
#include "report/storage/xml_document.h"

namespace xmltest {

inline const std::string kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Name, {Text} when not empty, (children) when there are any.
inline std::string Describe(const TfrxXMLItem* item) {
    std::string s(item->NameView());
    if (!item->TextView().empty()) s += "{" + item->Text() + "}";
    if (item->Count()) {
        s += "(";
        for (int i = 0; i < item->Count(); ++i) s += (i ? "," : "") + Describe(item->Items(i));
        s += ")";
    }
    return s;
}

inline std::string Save(TfrxXMLDocument& doc) {
    TMemoryStream s;
    doc.SaveToStream(s);
    return s.Data();
}

}  // namespace xmltest
