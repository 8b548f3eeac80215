// What outside text and addresses look like when shown: VisibleText's substitutes at the edges
// of the ranges it replaces, and ShownLocation's password hiding on addresses of every shape.
#include "mp3plyr/input/display_text.h"
#include "mp3plyr/input/location.h"

#include <gtest/gtest.h>

#include <string>

namespace pt4 {
namespace {

TEST(VisibleText, ReplacesControlsUpToTheEdgesOfTheirRanges)
{
    const struct {
        std::string text;
        std::string shown;
    } rows[] = {
        {"a\x1b[2Jb\x07\n", "a\u241B[2Jb\u2407\u240A"},
        {"\x7F", "\u2421"},
        {"\u0080\u009F\u00A0", "\uFFFD\uFFFD\u00A0"},
        // Embeddings and overrides U+202A-U+202E; U+2029 and U+202F beside them stay.
        {"\u2029\u202A\u202B\u202C\u202D\u202E\u202F", "\u2029\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u202F"},
        // Isolates U+2066-U+2069; U+2065 and U+206A beside them stay.
        {"\u2065\u2066\u2067\u2068\u2069\u206A", "\u2065\uFFFD\uFFFD\uFFFD\uFFFD\u206A"},
        {"梅の調べ", "梅の調べ"},
        {"\xE2\x80", "\uFFFD\uFFFD"}, // a sequence cut short
    };
    for (const auto& row : rows)
        EXPECT_EQ(VisibleText(row.text), row.shown) << row.text;
}

TEST(ShownLocation, HidesAPasswordAndNothingElse)
{
    const struct {
        const char* location;
        const char* shown;
    } rows[] = {
        {"http://user:secret@host/", "http://user:***@host/"},
        {"HTTPS://user:secret@host:8000/live?x=1", "HTTPS://user:***@host:8000/live?x=1"},
        {"http://user:secret@host", "http://user:***@host"},
        {"http://user:pa:ss@wo@rd@host/a", "http://user:***@host/a"},
        {"http://user:@host/", "http://user:***@host/"},
        {"http://user@host/", "http://user@host/"},
        {"http://host:8000/a@b:c", "http://host:8000/a@b:c"},
        {"http://host/?login=a:b@c", "http://host/?login=a:b@c"},
        {"http://[::1]:8000/", "http://[::1]:8000/"},
        {"/music/a:b@c.mp3", "/music/a:b@c.mp3"},
        {"/music/x://a:b@c.mp3", "/music/x://a:b@c.mp3"},
        {"-", "-"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ShownLocation(row.location), row.shown) << row.location;
}

} // namespace
} // namespace pt4
