// Tables of sources and the intermediate trees (or first errors) that a
// language gives for them, shared by the per-language tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "script/runtime/script.h"

namespace qrep_langtest {

// The program's elements as "name:text@pos(children...)", blank-separated,
// without the trailing copy of the grammar's types (rendered into `types`);
// a failed build gives "! message @ line:column".
std::string BuildTree(const char* language, const std::string& source, bool positions,
                      const TfsGetUnitEvent& units, std::string* types);

struct TCase {
    const char* Source;
    const char* Expected;  // tree, or "! message @ line:column"
    bool Positions = false;
};

template <size_t N>
void ExpectTrees(const char* language, const TCase (&cases)[N]) {
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Source);
        EXPECT_EQ(BuildTree(language, c.Source, c.Positions, {}, nullptr), c.Expected);
    }
}

}  // namespace qrep_langtest
