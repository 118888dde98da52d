// The log file's pending lines on their own: what is still to be written after partial writes,
// a new file, and the bound that drops the oldest whole lines.

#include "logging/pending_lines.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace corvessa {
namespace {

// Fills a buffer in the given order. Pushing does not enforce `max_bytes`; the buffer may exceed
// it until a test calls trim().
PendingLines holding(const std::vector<std::string>& lines, std::size_t max_bytes = 1000) {
    PendingLines pending(max_bytes);
    for (const auto& line : lines) {
        pending.push(line);
    }
    return pending;
}

TEST(PendingLines, LinesWaitInTheOrderTheyCame) {
    PendingLines pending(1000);
    EXPECT_EQ(pending.unwritten(), "");
    pending.push("one\n");
    pending.push("two\n");
    EXPECT_EQ(pending.unwritten(), "one\ntwo\n");
}

TEST(PendingLines, AnEmptyLineIsNoLineToDrop) {
    // The lines hold 4 + 0 + 3 = 7 bytes against a bound of 2. Dropping "aaa\n" leaves 3, still
    // too many, but "bb\n" is the newest and stays. Counting the empty line would make the result
    // 2.
    PendingLines pending = holding({"aaa\n", "", "bb\n"}, 2);
    EXPECT_EQ(pending.trim(), 1u);
    EXPECT_EQ(pending.unwritten(), "bb\n");
}

struct WrittenCase {
    const char* name;
    std::vector<std::size_t> writes;  // bytes taken by the file, one write after the other
    const char* unwritten;
    const char* in_a_new_file;  // unwritten once the next file is opened
};

TEST(PendingLines, WrittenBytesLeaveAndATornLineStartsANewFileWhole) {
    const WrittenCase cases[] = {
        {"nothing", {}, "aaa\nbb\nc\n", "aaa\nbb\nc\n"},
        {"part of the oldest", {2}, "a\nbb\nc\n", "aaa\nbb\nc\n"},
        {"the oldest exactly", {4}, "bb\nc\n", "bb\nc\n"},
        {"into the second", {5}, "b\nc\n", "bb\nc\n"},
        {"in two writes", {2, 3}, "b\nc\n", "bb\nc\n"},
        {"in one byte each", {1, 1, 1, 1, 1}, "b\nc\n", "bb\nc\n"},
        {"everything", {9}, "", ""},
    };
    for (const auto& c : cases) {
        PendingLines pending = holding({"aaa\n", "bb\n", "c\n"});
        // Written bytes are taken from the front, across line ends. With {2, 3}, the first write
        // takes "aa" and the second "a\n" plus one "b", which leaves "b\nc\n", the same as a
        // single write of 5.
        for (const std::size_t bytes : c.writes) {
            pending.mark_written(bytes);
        }
        EXPECT_EQ(pending.unwritten(), c.unwritten) << c.name;
        // Only a torn line is restored. After 5 bytes "bb\n" comes back whole, while "aaa\n" is
        // complete in the old file and is not repeated. After exactly 4 bytes no line is torn and
        // nothing changes.
        pending.rewrite_oldest_whole();
        EXPECT_EQ(pending.unwritten(), c.in_a_new_file) << c.name;
    }
}

struct TrimCase {
    const char* name;
    // Inclusive: the three lines total 9 bytes, so a bound of 9 drops nothing, and a bound of 5
    // drops "aaa\n" to leave exactly 5.
    std::size_t max_bytes;
    std::vector<std::string> lines;
    std::size_t written;  // of the oldest line, before the trim
    std::size_t dropped;
    const char* unwritten;
};

TEST(PendingLines, TrimDropsTheOldestWholeLinesBeyondTheBound) {
    const TrimCase cases[] = {
        {"within the bound", 9, {"aaa\n", "bb\n", "c\n"}, 0, 0, "aaa\nbb\nc\n"},
        {"one line over", 5, {"aaa\n", "bb\n", "c\n"}, 0, 1, "bb\nc\n"},
        {"two lines over", 2, {"aaa\n", "bb\n", "c\n"}, 0, 2, "c\n"},
        {"the newest stays even alone over the bound", 2, {"aaaa\n", "bbbbb\n"}, 0, 1, "bbbbb\n"},
        {"a single oversized line stays", 2, {"aaaaa\n"}, 0, 0, "aaaaa\n"},
        {"a line partly in the file stays", 5, {"aaa\n", "bb\n", "c\n"}, 1, 1, "aa\nc\n"},
        {"a partly written line and the newest stay", 1, {"aaa\n", "bb\n", "c\n"}, 3, 1, "\nc\n"},
    };
    for (const auto& c : cases) {
        PendingLines pending = holding(c.lines, c.max_bytes);
        // A torn line is passed over, since its beginning is already in the file, and the next
        // oldest goes instead. With 1 byte written and a bound of 5, "bb\n" is removed from the
        // middle, leaving "aa\nc\n".
        pending.mark_written(c.written);
        EXPECT_EQ(pending.trim(), c.dropped) << c.name;
        EXPECT_EQ(pending.unwritten(), c.unwritten) << c.name;
    }
}

TEST(PendingLines, AfterATrimTheTornLineStillGoesWholeIntoANewFile) {
    PendingLines pending = holding({"aaa\n", "bb\n", "c\n"}, 5);
    pending.mark_written(2);
    // Removing "bb\n" from behind the torn line must not disturb the count of its 2 written bytes,
    // or the rewrite would bring back less than "aaa\n".
    ASSERT_EQ(pending.trim(), 1u);
    pending.rewrite_oldest_whole();
    EXPECT_EQ(pending.unwritten(), "aaa\nc\n");
}

}  // namespace
}  // namespace corvessa
