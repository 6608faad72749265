// The model of page-built menus: entries, accelerators and their native form.
//
// Contract:
//  - A MenuNode is a menu, a submenu, an item, a check item, a separator or a predefined
//    item (with the name of its standard action). Menus and submenus hold children; the
//    nodes are shared, so one submenu may sit in several menus.
//  - `parse_accelerator("CmdOrCtrl+Shift+Q", is_key)`: modifiers (case-insensitive)
//    CmdOrCtrl/CommandOrControl/Ctrl/Control/Cmd/Command, Shift, Alt/Option, Super/Meta,
//    joined by '+', then one key that `is_key` knows (one letter is taken lower case); an
//    error text "menu: ..." otherwise.
//  - `contains(root, node)`: whether `node` is `root` or lies within it; past kMaxMenuDepth
//    the answer is yes, so that such a node is refused rather than searched without bound.
//  - `find_by_id(root, id)`: the first node below `root` with that id, depth first.
//  - `render(root, activate)`: the native entries of a menu's children, at most
//    kMaxMenuDepth levels deep and kMaxMenuEntries entries in all (what is past the limits
//    is left out), so that no page can exhaust the stack or the memory. Each plain, check
//    or predefined entry gets `activate(node)` as its action.
// Pure; main-thread objects (no locking).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/facilities/image_data.hpp"
#include "port.hpp"

namespace host::facilities {

inline constexpr int kMaxMenuDepth = 32;
inline constexpr int kMaxMenuEntries = 5000;

enum class MenuKind { Menu, Item, Check, Submenu, Separator, Predefined };

struct MenuNode {
    MenuKind kind = MenuKind::Item;
    std::uint32_t rid = 0;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<port::Accelerator> accelerator;
    std::string predefined;
    std::shared_ptr<RgbaImage> icon;
    std::optional<std::uint64_t> handler;  // page callback for clicks (menus)
    std::vector<std::shared_ptr<MenuNode>> children;
};

[[nodiscard]] const char* kind_name(MenuKind kind);
[[nodiscard]] std::optional<MenuKind> parse_kind(std::string_view text);
[[nodiscard]] bool is_container(const MenuNode& node);
// The default text of a predefined item; null for an unknown name.
[[nodiscard]] const char* predefined_text(std::string_view name);

[[nodiscard]] std::expected<port::Accelerator, std::string> parse_accelerator(
    std::string_view text, const std::function<bool(std::string_view)>& is_key);

[[nodiscard]] bool contains(const MenuNode& root, const MenuNode* target, int depth = 0);
[[nodiscard]] std::shared_ptr<MenuNode> find_by_id(const MenuNode& root, std::string_view id,
                                                   int depth = 0);
// {rid, id, kind}
[[nodiscard]] nlohmann::json describe(const MenuNode& node);

using MenuActivation = std::function<void(const std::shared_ptr<MenuNode>&)>;
[[nodiscard]] std::vector<port::MenuEntry> render(const MenuNode& root,
                                                  const MenuActivation& activate);

}  // namespace host::facilities
