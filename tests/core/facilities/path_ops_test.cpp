/*
 * Checks the path functions of the facilities against fixed tables of input and expected text. The
 * functions that take one path and return a string share one table runner, while joining and
 * resolving take lists of parts and loop over their own case type. The expectations are non-fatal,
 * so a wrong row is reported and the rows after it still run.
 */
#include <gtest/gtest.h>

#include "core/facilities/path_ops.hpp"

namespace f = host::facilities;

namespace {

struct OneArg {
    const char* in;
    const char* out;
};

// The plain function pointer accepts only functions with exactly this signature. All tables share
// one EXPECT line, so `what` and the input are printed to tell which function and row failed.
void check_table(const char* what, std::string (*fn)(std::string_view),
                 std::initializer_list<OneArg> cases) {
    for (const auto& c : cases) EXPECT_EQ(fn(c.in), c.out) << what << "(\"" << c.in << "\")";
}

}  // namespace

// A trailing slash survives: "a/.." gives "." but "a/../" gives "./". Steps above a relative start
// are kept, while steps above the root are dropped. In "a/b/../../.." two steps cancel the two
// names and the third remains as "..".
TEST(PathOps, Normalize) {
    check_table("normalize", f::normalize,
                {{"", "."},
                 {".", "."},
                 {"./", "./"},
                 {"a//b", "a/b"},
                 {"a/./b", "a/b"},
                 {"a/b/../c", "a/c"},
                 {"a/b/../../..", ".."},
                 {"../../a", "../../a"},
                 {"a/..", "."},
                 {"a/../", "./"},
                 {"/..", "/"},
                 {"/../a", "/a"},
                 {"//a//", "/a/"},
                 {"/", "/"},
                 {"///", "/"},
                 {"a/b/", "a/b/"},
                 {"/a/b/c/../../d", "/a/d"},
                 {"..a/b..", "..a/b.."},
                 {"a/.../b", "a/.../b"}});
}

// Trailing slashes are ignored before the last part is cut, so "/a/b/" gives "/a" just as "/a/b"
// does. The slashes in front of that part go with it, except at the root.
TEST(PathOps, Dirname) {
    check_table("dirname", f::dirname,
                {{"", "."},
                 {"a", "."},
                 {"a/", "."},
                 {"/", "/"},
                 {"//", "/"},
                 {"/a", "/"},
                 {"/a/", "/"},
                 {"/a/b", "/a"},
                 {"/a/b/", "/a"},
                 {"a//b", "a"},
                 {"/a//b", "/a"},
                 {"a/b/c.txt", "a/b"}});
}

TEST(PathOps, Basename) {
    check_table("basename", f::basename,
                {{"", ""},
                 {"/", ""},
                 {"a", "a"},
                 {"/a/b.txt", "b.txt"},
                 {"/a/b.txt/", "b.txt"},
                 {"a//", "a"},
                 {"..", ".."},
                 {"/a/.rc", ".rc"}});
}

// A dot counts only in the last part and only with something before it: ".rc" has no extension,
// but "..rc" has ".rc". The dot in "/d.ir/file" belongs to a directory and is ignored.
TEST(PathOps, Extname) {
    check_table("extname", f::extname,
                {{"", ""},
                 {"a", ""},
                 {"a.txt", ".txt"},
                 {"a.tar.gz", ".gz"},
                 {".rc", ""},
                 {"..", ""},
                 {".", ""},
                 {"a.", "."},
                 {"/d.ir/file", ""},
                 {"/x/y.md/", ".md"},
                 {"..rc", ".rc"}});
}

TEST(PathOps, IsAbsolute) {
    EXPECT_TRUE(f::is_absolute("/"));
    EXPECT_TRUE(f::is_absolute("/a/b"));
    EXPECT_FALSE(f::is_absolute(""));
    EXPECT_FALSE(f::is_absolute("a/b"));
    EXPECT_FALSE(f::is_absolute("./a"));
    EXPECT_FALSE(f::is_absolute("~/a"));
}

// Empty parts vanish and the joined text is normalized: "/a", "b/" and "../c" form "/a/b/../c",
// which becomes "/a/c".
TEST(PathOps, Join) {
    struct Case {
        std::vector<std::string> parts;
        const char* out;
    };
    const Case cases[] = {
        {{}, "."},
        {{""}, "."},
        {{"a", "b"}, "a/b"},
        {{"a", "", "b"}, "a/b"},
        {{"/a", "b/", "../c"}, "/a/c"},
        {{"a", "/b"}, "a/b"},  // join never restarts at an absolute part
        {{"a/", "b/"}, "a/b/"},
        {{"..", "a"}, "../a"},
        {{"/", ".."}, "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f::join(c.parts), c.out) << testing::PrintToString(c.parts);
}

// The last absolute part wins over the base and all parts before it. Unlike join, the result loses
// its trailing slash: "/x", "/y", "z/" gives "/y/z". Four steps up from the two-level base stop at
// the root.
TEST(PathOps, Resolve) {
    struct Case {
        std::vector<std::string> parts;
        const char* out;
    };
    const Case cases[] = {
        {{}, "/home/u"},
        {{"a"}, "/home/u/a"},
        {{"a", "/b", "c"}, "/b/c"},
        {{"/x", "/y", "z/"}, "/y/z"},
        {{"../../../.."}, "/"},
        {{"a", "", "b/./c/.."}, "/home/u/a/b"},
        {{"/"}, "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f::resolve("/home/u", c.parts), c.out) << testing::PrintToString(c.parts);
}
