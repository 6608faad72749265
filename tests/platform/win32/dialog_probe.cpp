// Test helper: looks at a visible top-level window with a given title and its child windows,
// and acts on it, as the dialog and window tests need.
//
//   dialog_probe.exe read TITLE         prints one JSON object: the window's title, whether it
//                                       shows an icon, and its child windows (class, text; a
//                                       SysLink's text is its markup)
//   dialog_probe.exe close TITLE        presses the window's OK button
//   dialog_probe.exe press TITLE TEXT   presses the button whose text, without its '&' access
//                                       key marks, is TEXT
//   dialog_probe.exe command TITLE ID   chooses the entry with that command id of the window's
//                                       menu bar, as a click on it does: WM_COMMAND, posted
//                                       (Wine reads no menu of another process, so the entry
//                                       cannot be found by its text)
//   dialog_probe.exe sysclose TITLE     what the title bar's close button does: WM_SYSCOMMAND
//                                       SC_CLOSE, posted
//
// Exits with 0, or with 1 when no such window (button, entry) exists.
#include <windows.h>

#include <bit>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/text_conversion.hpp"

namespace {

struct Child {
    HWND window;
    std::wstring class_name;
    std::wstring text;
};

BOOL CALLBACK find_top(HWND window, LPARAM param) {
    auto* search = std::bit_cast<std::pair<const wchar_t*, HWND>*>(param);
    wchar_t title[256] = {};
    ::GetWindowTextW(window, title, 256);
    if (::IsWindowVisible(window) && std::wcscmp(title, search->first) == 0) {
        search->second = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK collect_child(HWND window, LPARAM param) {
    auto* children = std::bit_cast<std::vector<Child>*>(param);
    wchar_t class_name[128] = {};
    ::GetClassNameW(window, class_name, 128);
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
    children->push_back({window, class_name, text});
    return TRUE;
}

std::string json_string(const std::wstring& text) {
    const std::string utf8 = host::win32::utf16_to_utf8(text).value_or("<not unicode>");
    std::string out = "\"";
    for (const char ch : utf8) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Does the window draw an icon: a static icon control, or (for dialogs that paint their icon
// themselves) an icon handle in one of the dialog's own children.
bool shows_icon(const std::vector<Child>& children) {
    for (const Child& child : children) {
        if (_wcsicmp(child.class_name.c_str(), L"Static") != 0) continue;
        const LONG_PTR style = ::GetWindowLongPtrW(child.window, GWL_STYLE);
        if ((style & SS_TYPEMASK) == SS_ICON &&
            ::SendMessageW(child.window, STM_GETICON, 0, 0) != 0)
            return true;
    }
    return false;
}

// A text as the user reads it: without '&' access key marks ("&&" is one '&').
std::wstring shown_text(std::wstring_view text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && std::wcscmp(argv[1], L"press") == 0) {
        std::pair<const wchar_t*, HWND> search{argv[2], nullptr};
        ::EnumWindows(find_top, reinterpret_cast<LPARAM>(&search));
        if (search.second == nullptr) return 1;
        std::vector<Child> children;
        ::EnumChildWindows(search.second, collect_child, reinterpret_cast<LPARAM>(&children));
        for (const Child& child : children) {
            if (_wcsicmp(child.class_name.c_str(), L"Button") == 0 &&
                shown_text(child.text) == argv[3]) {
                ::SendMessageW(child.window, BM_CLICK, 0, 0);
                return 0;
            }
        }
        return 1;
    }
    if (argc == 4 && std::wcscmp(argv[1], L"command") == 0) {
        std::pair<const wchar_t*, HWND> search{argv[2], nullptr};
        ::EnumWindows(find_top, reinterpret_cast<LPARAM>(&search));
        const unsigned long command = std::wcstoul(argv[3], nullptr, 10);
        if (search.second == nullptr || ::GetMenu(search.second) == nullptr || command == 0)
            return 1;
        ::PostMessageW(search.second, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        return 0;
    }
    if (argc != 3) return 2;
    if (std::wcscmp(argv[1], L"sysclose") == 0) {
        std::pair<const wchar_t*, HWND> search{argv[2], nullptr};
        ::EnumWindows(find_top, reinterpret_cast<LPARAM>(&search));
        if (search.second == nullptr) return 1;
        ::PostMessageW(search.second, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    }
    std::pair<const wchar_t*, HWND> search{argv[2], nullptr};
    ::EnumWindows(find_top, reinterpret_cast<LPARAM>(&search));
    if (search.second == nullptr) return 1;
    std::vector<Child> children;
    ::EnumChildWindows(search.second, collect_child, reinterpret_cast<LPARAM>(&children));

    if (std::wcscmp(argv[1], L"close") == 0) {
        for (const Child& child : children) {
            if (_wcsicmp(child.class_name.c_str(), L"Button") == 0 && child.text == L"OK") {
                ::SendMessageW(child.window, BM_CLICK, 0, 0);
                return 0;
            }
        }
        return 1;
    }

    std::string json = "{\"title\": " + json_string(argv[2]);
    json += std::string(", \"icon\": ") + (shows_icon(children) ? "true" : "false");
    json += ", \"children\": [";
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (i != 0) json += ", ";
        json += "{\"class\": " + json_string(children[i].class_name) +
                ", \"text\": " + json_string(children[i].text) + "}";
    }
    json += "]";
    json += "}\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}
