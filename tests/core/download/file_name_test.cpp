#include "core/download/file_name.hpp"

#include <gtest/gtest.h>

#include <string>

#include "url/utf8.hpp"

namespace host::download {
namespace {

struct NameCase {
    std::string suggested;
    std::string safe;
};

TEST(SafeFileName, KeepsPlainNamesAndDefusesTheRest) {
    const NameCase cases[] = {
        {"bericht.csv", "bericht.csv"},
        {"Übersicht März 2026.xlsx", "Übersicht März 2026.xlsx"},
        // Path parts never leave the download folder.
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\Windows\\win.ini", "win.ini"},
        {"a/b\\c.txt", "c.txt"},
        // Nothing left: a name of our own.
        {"", "Download"},
        {"..", "Download"},
        {" . ", "Download"},
        {"dir/", "Download"},
        // Hidden and trailing-dot names.
        {".hidden", "hidden"},
        {"name. . ", "name"},
        // Characters no file system or shell view should get.
        {"a<b>c:d\"e|f?g*h.txt", "a_b_c_d_e_f_g_h.txt"},
        {"line\nbreak\t.txt", "line_break_.txt"},
        // A right-to-left override must not turn "...fdp.exe" into "...exe.pdf" on screen.
        {"rechnung\u202Efdp.exe", "rechnung_fdp.exe"},
        // Windows device names, whatever the case and extension.
        {"CON", "_CON"},
        {"lpt1.txt", "_lpt1.txt"},
        {"com9.tar.gz", "_com9.tar.gz"},
        {"console.txt", "console.txt"},
        {"com0.txt", "com0.txt"},
        // Invalid UTF-8 is replaced, not passed on.
        {"a\xff\xfe.txt", "a\uFFFD\uFFFD.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.suggested), c.safe) << c.suggested;
}

TEST(SafeFileName, ShortensLongNamesKeepingTheExtensionAndWholeCharacters) {
    const std::string long_stem(300, 'x');
    const std::string name = safe_file_name(long_stem + ".pdf");
    EXPECT_EQ(name.size(), kMaxNameBytes);
    EXPECT_TRUE(name.ends_with("x.pdf"));

    std::string umlauts;
    for (int i = 0; i < 150; ++i) umlauts += "ä";  // two bytes each
    const std::string shortened = safe_file_name(umlauts + ".csv");
    EXPECT_LE(shortened.size(), kMaxNameBytes);
    EXPECT_TRUE(url::utf8::is_valid(shortened));
    EXPECT_TRUE(shortened.ends_with(".csv"));
}

TEST(NumberedName, NumbersBeforeTheExtensionAsBrowsersDo) {
    const NameCase cases[] = {
        {"bericht.csv", "bericht (2).csv"}, {"daten.tar.gz", "daten (2).tar.gz"},
        {"README", "README (2)"},           {"v1.2.zip", "v1.2 (2).zip"},
        {".tar.gz", ".tar (2).gz"},
    };
    for (const auto& c : cases) EXPECT_EQ(numbered_name(c.suggested, 2), c.safe) << c.suggested;
}

}  // namespace
}  // namespace host::download
