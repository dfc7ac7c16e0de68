/*
 * A table test over both separator kinds, mixed separators and no separator. A lone leading
 * separator returns the path whole, a trailing one returns empty, and an empty path returns empty.
 */
#include "app/core/internal/file_name.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtractFileNameOf, PartAfterTheLastSeparator)
{
    const struct
    {
        const char* path;
        const char* name;
    } cases[] = {{"C:\\prints\\a.prt", "a.prt"},
                 {"/home/op/prints/b.prt", "b.prt"},
                 {"dir\\sub/c.prt", "c.prt"},
                 {"plain.prt", "plain.prt"},
                 {"\\first.prt", "\\first.prt"},
                 {"/first.prt", "/first.prt"},
                 {"folder\\", ""},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
}

} // namespace
