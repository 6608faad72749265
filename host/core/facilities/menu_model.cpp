/*
 * Turns a tree of shared MenuNode objects into native menu entries and answers questions about
 * that tree. Rendering runs through two mutually recursive helpers that carry the depth and share
 * one entry budget by reference; an activated entry finds its node again through a weak pointer.
 * The searches compare their depth with the same constant, so a cycle among shared nodes cannot
 * recurse without end. Kind names, predefined texts and accelerator texts are translated by
 * lookups that keep no state.
 */
#include "core/facilities/menu_model.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace host::facilities {
namespace {

// Default texts of predefined items.
constexpr std::array<std::pair<std::string_view, const char*>, 12> kPredefined{{
    {"copy", "Copy"},
    {"cut", "Cut"},
    {"paste", "Paste"},
    {"select_all", "Select All"},
    {"undo", "Undo"},
    {"redo", "Redo"},
    {"quit", "Quit"},
    {"minimize", "Minimize"},
    {"maximize", "Maximize"},
    {"fullscreen", "Fullscreen"},
    {"close_window", "Close Window"},
    {"separator", ""},
}};

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for the
// negative values a signed char can hold.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char ch) { return char(std::tolower(ch)); });
    return out;
}

std::vector<port::MenuEntry> render_children(const MenuNode& menu, const MenuActivation& activate,
                                             int& budget, int depth);

port::MenuEntry render_entry(const std::shared_ptr<MenuNode>& node, const MenuActivation& activate,
                             int& budget, int depth) {
    port::MenuEntry entry;
    // A predefined item named "separator" takes this way out too, so it carries no text and no
    // action.
    if (node->kind == MenuKind::Separator ||
        (node->kind == MenuKind::Predefined && node->predefined == "separator")) {
        entry.kind = port::MenuEntry::Kind::Separator;
        return entry;
    }
    entry.kind =
        node->kind == MenuKind::Check ? port::MenuEntry::Kind::Check : port::MenuEntry::Kind::Item;
    entry.text = node->text;
    entry.enabled = node->enabled;
    entry.checked = node->checked;
    entry.accelerator = node->accelerator;
    entry.icon = node->icon;
    if (is_container(*node)) {
        entry.kind = port::MenuEntry::Kind::Submenu;
        entry.children = render_children(*node, activate, budget, depth + 1);
    } else {
        // The closure holds the node weakly: a native menu does not keep a removed node alive, and
        // activating its entry then does nothing.
        entry.on_activate = [activate, weak = std::weak_ptr(node)] {
            if (auto live = weak.lock()) activate(live);
        };
    }
    return entry;
}

std::vector<port::MenuEntry> render_children(const MenuNode& menu, const MenuActivation& activate,
                                             int& budget, int depth) {
    std::vector<port::MenuEntry> out;
    // Depth starts at 0, so levels 0 to 31 are filled; a submenu on level 31 still appears, but
    // empty.
    if (depth >= kMaxMenuDepth) return out;
    for (const auto& child : menu.children) {
        // The budget is one counter for the whole tree, charged before descending, so a submenu
        // and its separators count too. Once it is spent, the enclosing loops also stop at their
        // next child.
        if (budget-- <= 0) break;
        out.push_back(render_entry(child, activate, budget, depth));
    }
    return out;
}

}  // namespace

const char* kind_name(MenuKind kind) {
    switch (kind) {
        case MenuKind::Menu:
            return "menu";
        case MenuKind::Item:
            return "item";
        case MenuKind::Check:
            return "check";
        case MenuKind::Submenu:
            return "submenu";
        case MenuKind::Separator:
            return "separator";
        case MenuKind::Predefined:
            return "predefined";
    }
    // Reached only by a value outside the enumerators.
    return "item";
}

// Compares with kind_name, so both directions share one spelling; the match is case-sensitive. A
// new kind must join this list as well as the switch.
std::optional<MenuKind> parse_kind(std::string_view text) {
    for (MenuKind k : {MenuKind::Menu, MenuKind::Item, MenuKind::Check, MenuKind::Submenu,
                       MenuKind::Separator, MenuKind::Predefined})
        if (text == kind_name(k)) return k;
    return std::nullopt;
}

bool is_container(const MenuNode& node) {
    return node.kind == MenuKind::Menu || node.kind == MenuKind::Submenu;
}

// "separator" gives an empty text, not null, so callers must test the pointer to detect an unknown
// name.
const char* predefined_text(std::string_view name) {
    for (const auto& [n, t] : kPredefined)
        if (name == n) return t;
    return nullptr;
}

std::expected<port::Accelerator, std::string> parse_accelerator(
    std::string_view text, const std::function<bool(std::string_view)>& is_key) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    // The <= keeps the empty piece after a final '+' and makes "" yield one empty piece, so
    // parts.back() below is valid. "Ctrl++" splits into "Ctrl", "", "" and fails on the empty
    // modifier.
    while (pos <= text.size()) {
        std::size_t end = text.find('+', pos);
        if (end == std::string_view::npos) end = text.size();
        parts.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    port::Accelerator out;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string m = lower(parts[i]);
        if (m == "cmdorctrl" || m == "commandorcontrol" || m == "ctrl" || m == "control" ||
            m == "cmd" || m == "command")
            out.control = true;
        else if (m == "shift")
            out.shift = true;
        else if (m == "alt" || m == "option")
            out.alt = true;
        else if (m == "super" || m == "meta")
            out.super = true;
        else
            return std::unexpected("menu: unknown accelerator modifier \"" + std::string(parts[i]) +
                                   "\"");
    }
    std::string key(parts.back());
    // Angle brackets are modifier syntax in native accelerator texts: never part of a key.
    if (key.find_first_of("<>") != std::string::npos)
        return std::unexpected("menu: invalid accelerator \"" + std::string(text) + "\": \"" + key +
                               "\" is not a key");
    // Only one-character keys are folded: "Q" becomes "q", while "F5" reaches is_key as written.
    if (key.size() == 1) key[0] = char(std::tolower(static_cast<unsigned char>(key[0])));
    if (!is_key(key))
        return std::unexpected("menu: invalid accelerator \"" + std::string(text) + "\"");
    out.key = std::move(key);
    return out;
}

// Compares node addresses, not ids. Running past the depth limit counts as a hit, which also ends
// the walk on a cycle.
bool contains(const MenuNode& root, const MenuNode* target, int depth) {
    if (&root == target || depth > kMaxMenuDepth) return true;
    return std::any_of(root.children.begin(), root.children.end(),
                       [&](const auto& c) { return contains(*c, target, depth + 1); });
}

// Checks a child before its descendants, and never the root itself. Unlike contains, it reports
// nothing found past the depth limit.
std::shared_ptr<MenuNode> find_by_id(const MenuNode& root, std::string_view id, int depth) {
    if (depth > kMaxMenuDepth) return nullptr;
    for (const auto& c : root.children) {
        if (c->id == id) return c;
        if (auto hit = find_by_id(*c, id, depth + 1)) return hit;
    }
    return nullptr;
}

nlohmann::json describe(const MenuNode& node) {
    return {{"rid", node.rid}, {"id", node.id}, {"kind", kind_name(node.kind)}};
}

std::vector<port::MenuEntry> render(const MenuNode& root, const MenuActivation& activate) {
    int budget = kMaxMenuEntries;
    return render_children(root, activate, budget, 0);
}

}  // namespace host::facilities
