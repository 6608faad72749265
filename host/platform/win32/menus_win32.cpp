// The port's menus on Win32: context menus and menu bars built from the core's entries.
//
// Plain and check entries get command ids; a menu bar's ids stay with its window until the bar
// is replaced, a context menu's live as long as the menu is open. The accelerator is shown as
// text beside the entry (the shortcut itself is the page's to handle). Entry icons are not
// shown. A context menu opens from the loop, after the call that asked for it has returned
// (its menu loop is modal and must not run inside an engine callback).
#include <string>

#include "platform/win32/native.hpp"
#include "platform/win32/text_conversion.hpp"

namespace host::port {
namespace {

struct KeyName {
    std::string_view name;   // as the page writes it
    std::string_view shown;  // as the menu shows it
};

constexpr KeyName kNamedKeys[] = {
    {"Delete", "Del"},     {"BackSpace", "Backspace"},
    {"Return", "Enter"},   {"Escape", "Esc"},
    {"Tab", "Tab"},        {"space", "Space"},
    {"Insert", "Ins"},     {"Home", "Home"},
    {"End", "End"},        {"Page_Up", "PgUp"},
    {"Page_Down", "PgDn"}, {"Up", "Up"},
    {"Down", "Down"},      {"Left", "Left"},
    {"Right", "Right"},    {"plus", "+"},
    {"minus", "-"},        {"comma", ","},
    {"period", "."},       {"slash", "/"},
    {"backslash", "\\"},   {"semicolon", ";"},
    {"apostrophe", "'"},   {"equal", "="},
    {"bracketleft", "["},  {"bracketright", "]"},
    {"grave", "`"},        {"Print", "PrtScn"},
    {"Pause", "Pause"},    {"Menu", "Menu"},
};

// The key as the menu shows it, or nothing when the name is unknown.
std::optional<std::string> shown_key(std::string_view key) {
    if (key.size() == 1) {
        const char c = key[0];
        if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
        if (c >= '0' && c <= '9') return std::string(key);
        return std::nullopt;
    }
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        int number = 0;
        for (const char c : key.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        if (number >= 1 && number <= 24 && key[1] != '0') return std::string(key);
        return std::nullopt;
    }
    for (const auto& named : kNamedKeys)
        if (named.name == key) return std::string(named.shown);
    return std::nullopt;
}

std::string accelerator_text(const Accelerator& a) {
    std::string out;
    if (a.control) out += "Ctrl+";
    if (a.shift) out += "Shift+";
    if (a.alt) out += "Alt+";
    if (a.super) out += "Win+";
    return out + shown_key(a.key).value_or(a.key);
}

using Actions = std::map<UINT, std::function<void()>>;

// Fills `menu` with the entries; plain and check entries take ids from `next` on.
void fill(HMENU menu, std::vector<MenuEntry>& entries, Actions& actions, UINT& next) {
    for (auto& entry : entries) {
        if (entry.kind == MenuEntry::Kind::Separator) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        std::string text = entry.text;
        if (entry.accelerator) text += "\t" + accelerator_text(*entry.accelerator);
        const std::wstring label = win32::utf8_to_utf16(text);
        UINT flags = MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED);
        if (entry.kind == MenuEntry::Kind::Submenu) {
            HMENU submenu = ::CreatePopupMenu();
            if (submenu == nullptr) continue;
            fill(submenu, entry.children, actions, next);
            // The parent owns the submenu from here on.
            ::AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(submenu),
                          label.c_str());
            continue;
        }
        if (entry.kind == MenuEntry::Kind::Check && entry.checked) flags |= MF_CHECKED;
        const UINT id = next++;
        actions.emplace(id, std::move(entry.on_activate));
        ::AppendMenuW(menu, flags, id, label.c_str());
    }
}

void show_popup(Native& native, const std::string& label, std::uint64_t serial,
                std::vector<MenuEntry>& entries, std::optional<Point> at) {
    win32::WebWindow* window = native.window(label, serial);
    if (window == nullptr) return;
    HWND hwnd = window->window.get();
    const win32::UniqueMenu menu(::CreatePopupMenu());
    if (!menu) return;
    Actions actions;
    UINT next = 1;
    fill(menu.get(), entries, actions, next);
    POINT where{};
    if (at) {
        where = {static_cast<LONG>(at->x), static_cast<LONG>(at->y)};
        ::ClientToScreen(hwnd, &where);
    } else {
        ::GetCursorPos(&where);
    }
    ::SetForegroundWindow(hwnd);
    const auto chosen = static_cast<UINT>(
        ::TrackPopupMenuEx(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, where.x,
                           where.y, hwnd, nullptr));
    const auto it = actions.find(chosen);
    if (it != actions.end() && it->second) it->second();
}

}  // namespace

bool is_key_name(std::string_view key) {
    return shown_key(key).has_value();
}

std::expected<void, std::string> popup_menu(Native& native, std::string_view window_label,
                                            std::vector<MenuEntry> entries,
                                            std::optional<Point> at) {
    const win32::WebWindow* window = native.window(window_label);
    if (window == nullptr || ::IsWindowVisible(window->window.get()) == FALSE)
        return std::unexpected(std::string("the window is not shown"));
    auto owned = std::make_shared<std::vector<MenuEntry>>(std::move(entries));
    post(native, [&native, label = window->label, serial = window->serial, owned, at] {
        show_popup(native, label, serial, *owned, at);
    });
    return {};
}

void set_menu_bar(Native& native, std::string_view window_label, std::vector<MenuEntry> entries) {
    win32::WebWindow* window = native.window(window_label);
    if (window == nullptr) return;
    win32::UniqueMenu bar(::CreateMenu());
    if (!bar) return;
    Actions actions;
    UINT next = 1;
    fill(bar.get(), entries, actions, next);
    if (::SetMenu(window->window.get(), bar.get()) == FALSE) return;
    // The old bar is off the window now and can go; the web view follows the smaller client area.
    window->menu_bar = std::move(bar);
    window->menu_actions = std::move(actions);
    ::DrawMenuBar(window->window.get());
    win32::fit_web_view(*window);
}

}  // namespace host::port

namespace host::win32 {

void run_menu_command(WebWindow& window, UINT command) {
    const auto it = window.menu_actions.find(command);
    if (it == window.menu_actions.end() || !it->second) return;
    // A copy: the action may replace the menu bar, and with it this table.
    const std::function<void()> action = it->second;
    action();
}

}  // namespace host::win32
