// The shortcut tool's work on a shell link: the identifier goes into an existing shortcut and
// leaves it pointing where it pointed; what is no shortcut is refused. (Wine's shell link
// accepts the property without keeping it, so the identifier itself is read back only where
// the system can.)
#include <gtest/gtest.h>
#include <objbase.h>
#include <propkey.h>
#include <shobjidl.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/com_apartment.hpp"
#include "platform/win32/com_ptr.hpp"
#include "platform/win32/shortcut_identity.hpp"

namespace {

namespace fs = std::filesystem;
using host::win32::ComPtr;

// Builds real .lnk files in a temporary folder through the shell's COM objects, passes them to
// set_shortcut_app_user_model_id and inspects the files afterwards. The fixture enters a COM
// apartment before any link object is created. Each check loads the shortcut into a new link
// object, so it sees what was written to disk and not the state of the object that saved it.
constexpr wchar_t kId[] = L"de.example.shortcut.test";

class ShortcutIdentity : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(apartment_.result()));
        wchar_t temp[MAX_PATH + 1] = {};
        ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temp), 0u);
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder.
        folder_ =
            fs::path(temp) / (L"kalmora-shortcut-test-" + std::to_wstring(::GetCurrentProcessId()));
        fs::create_directories(folder_);
        wchar_t system[MAX_PATH] = {};
        ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
        target_ = fs::path(system) / L"notepad.exe";
    }
    void TearDown() override {
        // The error_code overload reports a failed removal without throwing, so cleanup cannot
        // fail the test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    static ComPtr<IShellLinkW> new_link() {
        ComPtr<IShellLinkW> link;
        EXPECT_EQ(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IShellLinkW, reinterpret_cast<void**>(link.put())),
                  S_OK);
        return link;
    }

    // Uses EXPECT because gtest's ASSERT macros return without a value and so need a void
    // function. The caller has to check that the file exists.
    fs::path make_shortcut(const wchar_t* name) const {
        auto link = new_link();
        EXPECT_EQ(link->SetPath(target_.c_str()), S_OK);
        EXPECT_EQ(link->SetDescription(L"Kalmora"), S_OK);
        const fs::path path = folder_ / name;
        auto file = link.query<IPersistFile>(IID_IPersistFile);
        EXPECT_TRUE(file.has_value());
        if (file) {
            EXPECT_EQ((*file)->Save(path.c_str(), TRUE), S_OK);
        }
        return path;
    }

    // On failure it returns a text in parentheses that cannot equal the full target path, so the
    // caller's comparison fails and shows the reason.
    static std::wstring target_of(const fs::path& shortcut) {
        auto link = new_link();
        auto file = link.query<IPersistFile>(IID_IPersistFile);
        if (!file || FAILED((*file)->Load(shortcut.c_str(), STGM_READ))) return L"(unreadable)";
        wchar_t path[MAX_PATH] = {};
        if (FAILED(link->GetPath(path, MAX_PATH, nullptr, 0))) return L"(no path)";
        return path;
    }

    // As a fixture member it outlives the test body, so the link pointers held there as locals are
    // gone before the apartment is.
    host::win32::ComApartment apartment_;
    fs::path folder_;
    fs::path target_;
};

TEST_F(ShortcutIdentity, AShortcutGetsTheIdentifierAndKeepsItsTarget) {
    const fs::path shortcut = make_shortcut(L"program.lnk");
    ASSERT_TRUE(fs::exists(shortcut));
    const auto set = host::win32::set_shortcut_app_user_model_id(shortcut, kId);
    ASSERT_TRUE(set.has_value()) << std::hex << set.error();
    EXPECT_EQ(fs::path(target_of(shortcut)), target_);

    // Read back through the shell where it keeps shortcut properties (Windows; not Wine 8,
    // whose shell link answers E_NOTIMPL here).
    auto link = new_link();
    auto file = link.query<IPersistFile>(IID_IPersistFile);
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ((*file)->Load(shortcut.c_str(), STGM_READ), S_OK);
    auto store = link.query<IPropertyStore>(IID_IPropertyStore);
    ASSERT_TRUE(store.has_value());
    PROPVARIANT value;
    ::PropVariantInit(&value);
    const HRESULT hr = (*store)->GetValue(PKEY_AppUserModel_ID, &value);
    // Only E_NOTIMPL skips the read-back; another failure, or a property of a type other than a
    // string, still fails the test.
    if (hr != E_NOTIMPL) {
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(value.vt, VT_LPWSTR);
        EXPECT_STREQ(value.pwszVal, kId);
    }
    ::PropVariantClear(&value);
}

TEST_F(ShortcutIdentity, WhatIsNoShortcutIsRefusedAndLeftAlone) {
    const fs::path text = folder_ / L"notes.lnk";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool opens it. The .lnk name shows that the extension alone does not make a
    // file a shortcut.
    std::ofstream(text, std::ios::binary) << "not a shell link";
    const struct { fs::path path; } cases[] = {{folder_ / L"missing.lnk"}, {text}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto set = host::win32::set_shortcut_app_user_model_id(c.path, kId);
        ASSERT_FALSE(set.has_value());
        EXPECT_TRUE(FAILED(set.error()));
    }
    // The refused call must not have created the missing file as a side effect.
    EXPECT_FALSE(fs::exists(folder_ / L"missing.lnk"));
    std::ifstream kept(text, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(kept), {}};
    EXPECT_EQ(bytes, "not a shell link");
}

}  // namespace
