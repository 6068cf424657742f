/*
 * Checks looking up texts by key, in the table compiled into the program and in one read from XML.
 * A key without an entry comes back as its own text, and loaded texts are handed out in code page
 * 1251, even when the XML declares UTF-8.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/stream.h"
#include "report/storage/res_strings.h"
#include "report/storage/xml_document.h"

namespace {

TEST(ResStrings, CompiledInTable) {
    EXPECT_EQ(frxResourceText("xrCantFindClass"), "Cannot find class");
    EXPECT_EQ(frxResourceText("XRCANTFINDCLASS"), "Cannot find class");
    EXPECT_EQ(frxResourceText("xrInvalidFile"), "Invalid file format");
    EXPECT_EQ(frxResourceText("no such key"), "no such key");
    // A leading exclamation mark is dropped even when the key itself is returned.
    EXPECT_EQ(frxResourceText("!no such key"), "no such key");
    EXPECT_EQ(TfrxInvalidXMLException().Message(), "Invalid file format");
}

TEST(ResStrings, TableFromStreamInItsCodePage) {
    // Both cases spell the same three Cyrillic letters: the UTF-8 pair D0 9F and the 1251 byte CF
    // are one letter.
    const std::pair<std::string, std::string> cases[] = {
        {"65001", "\xD0\x9F\xD1\x80\xD0\xB8"},  // UTF-8
        {"1251", "\xCF\xF0\xE8"},
    };
    for (const auto& [cp, text] : cases) {
        TMemoryStream s("<?xml version=\"1.0\"?><Resources CodePage=\"" + cp + "\">"
                        "<StrRes Name=\"a\" Text=\"" + text + "\"/><StrRes Name=\"b\" Text=\"!x&#38;y\"/>"
                        "<Other Name=\"c\" Text=\"no\"/></Resources>");
        TfrxResources r;
        r.LoadFromStream(s);
        EXPECT_EQ(r.Count(), 2);
        EXPECT_EQ(r.Get("a"), "\xCF\xF0\xE8") << cp;  // 1251 bytes
        EXPECT_EQ(r.Get("b"), "x&y");
        EXPECT_EQ(r.Get("c"), "c");
    }
}

TEST(ResStrings, FirstUseFromManyThreads) {
    std::vector<std::thread> threads;
    // Sized up front so that each thread writes its own element without a lock; the strings are
    // read after all the joins.
    std::vector<std::string> got(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&got, i] { got[i] = frxResourceText("xrCantFindClass"); });
    for (auto& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, "Cannot find class");
}

}  // namespace
