#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gridexport/row_queue.h"

namespace {

// "<row><depth as a letter>;"
class TTagRows : public TRowFormatter {
public:
    void FormatRow(const char* row, int depth, TCharBuffer& out) const override {
        out.Append(row);
        out.Append(static_cast<char>('a' + depth));
        out.Append(';');
    }
};

class TFailRows : public TRowFormatter {
public:
    void FormatRow(const char*, int, TCharBuffer&) const override { throw std::runtime_error("bad row"); }
};

// Rows come out formatted and in the order queued, with emitted text in
// its place among them, however many batches and threads they span.
TEST(RowQueue, KeepsTheOrderOfRowsAndEmittedText) {
    const TTagRows format;
    for (int rows : {0, 1, 1023, 1024, 40000, 100001}) {
        std::vector<std::string> names(static_cast<size_t>(rows));
        for (int i = 0; i < rows; ++i) names[static_cast<size_t>(i)] = std::to_string(i);
        std::string written, expected;
        bool direct = false;
        {
            TRowQueue q(format, [&](std::string_view text) { written += text; });
            // Before anything is queued, text is the caller's to write.
            direct = !q.Emit("head;");
            expected += "head;";
            written += "head;";
            for (int i = 0; i < rows; ++i) {
                q.Queue(names[static_cast<size_t>(i)].c_str(), i % 3);
                expected += names[static_cast<size_t>(i)] + static_cast<char>('a' + i % 3) + ';';
                if (i % 5000 == 4999) {
                    ASSERT_TRUE(q.Emit("group;"));
                    expected += "group;";
                }
            }
            q.Drain();
            EXPECT_FALSE(q.Emit("tail;"));  // drained: nothing can overtake it
        }
        EXPECT_TRUE(direct);
        EXPECT_EQ(written, expected) << rows << " rows";
    }
}

TEST(RowQueue, AFormatterErrorReachesTheCaller) {
    const TFailRows format;
    TRowQueue q(format, [](std::string_view) {});
    EXPECT_THROW({
        for (int i = 0; i < 70000; ++i) q.Queue("x", 0);
        q.Drain();
    }, std::runtime_error);
}

}  // namespace
