// The `menu` facility: native menus built by page script.
//
// Menus and items are page resources, addressed by rid.
//   new {kind, id?, text?, enabled?, checked?, accelerator?, item?, items?: [rid], handler?}
//       kind: "menu" | "item" | "check" | "submenu" | "separator" | "predefined" (with
//       `item`: "copy" | "cut" | "paste" | "select_all" | "undo" | "redo" | "quit" |
//       "minimize" | "maximize" | "fullscreen" | "close_window" | "separator");
//       `handler` is a page callback (bridge registerCallback) that receives the clicks of
//       the menu's items. Answers {rid, id}.
//   create_default {handler?} -> {rid, id}: a menu with File (Quit), Edit and Window submenus.
//   append/prepend {rid, items: [rid]}, insert {rid, items, position}, remove {rid, item},
//   remove_at {rid, position} -> removed item {rid, id, kind} or null, items {rid} ->
//   [{rid, id, kind}], get {rid, id} -> {rid, id, kind} or null (searched in submenus too).
//   text/set_text {rid, text}, is_enabled/set_enabled {rid, enabled},
//   is_checked/set_checked {rid, checked} (check items only), set_accelerator {rid,
//   accelerator: "CmdOrCtrl+Shift+Q" | null}, set_icon {rid, icon: image rid | null}.
//   popup {rid, at?: {x, y} (physical pixels in the window), window?} shows the menu in
//   the calling window (default: at the pointer). set_as_window_menu {rid, window?} and
//   set_as_app_menu {rid} install a menu bar above the web view of the (calling) window.
//   set_as_help_menu_for_nsapp / set_as_windows_menu_for_nsapp: "not supported on this
//   platform".
// A click on an item calls the menu's handler with the event value
//   {"event": "menu-event", "id": <item id>, "payload": {"id": <item id>, "rid": <item rid>}}.
// Installed menu bars are shown again from the menus' state whenever one changes.
#include <algorithm>
#include <string>
#include <vector>

#include "core/app/app_state.hpp"
#include "core/bridge/argument_reader.hpp"
#include "core/facilities/builtin.hpp"
#include "core/facilities/listeners.hpp"
#include "core/facilities/menu_model.hpp"

namespace host::facilities {
namespace {

using nlohmann::json;
using Args = const bridge::Members&;

// The menus of one application: the installed menu bars and the native side of clicks.
class Menus : public std::enable_shared_from_this<Menus> {
  public:
    // The reference to `state` is kept, so the application state must outlive this object. Create
    // the object through a shared_ptr: the click actions and the posted redraw both rely on
    // weak_from_this.
    explicit Menus(AppState& state) : state_(state) {}

    Result run(bridge::CommandCall& call);

  private:
    // One menu bar as a page asked for it. The shared root lets show_installed render the bar
    // again after any edit, and keeps the menu alive even if its resource entry is gone.
    struct Installed {
        std::string window;
        std::shared_ptr<MenuNode> root;
        ResourceOwner owner;
    };
    // Where a shown menu's clicks go.
    struct Context {
        // Taken from the menu that is shown at the top, so a click deep in a submenu also goes to
        // that menu's handler and a handler set on the submenu itself is not consulted.
        std::optional<std::uint64_t> handler;
        // The document whose web view receives the click message and the edit commands. It need
        // not be the one in `window`, because a page can show a menu in another window by label.
        ResourceOwner owner;
        std::string window;
    };

    ResourceTable& resources() { return state_.documents.resources(); }
    MenuActivation activation(Context context);
    void activate(const Context& context, const std::shared_ptr<MenuNode>& node);
    void run_predefined(const std::string& name, const Context& context);
    void show_installed();

    // Reads the rid under `key` in `args` and answers the node registered for it. `store`
    // registers nodes with the same "menu" tag, and items, submenus and menus share it, so callers
    // must check the kind themselves.
    [[nodiscard]] std::expected<std::shared_ptr<MenuNode>, std::string> lookup(
        const std::string& cmd, Args args, const char* key, ResourceOwner owner);
    [[nodiscard]] std::expected<std::string, std::string> target_window(
        const bridge::CommandCall& call, const json& target);
    Result create(const std::string& cmd, Args args, ResourceOwner owner);
    json store(const std::shared_ptr<MenuNode>& node, ResourceOwner owner);
    std::shared_ptr<MenuNode> make(MenuKind kind, std::string text, ResourceOwner owner,
                                   std::string predefined = {});
    Result create_default(const std::string& cmd, Args args, ResourceOwner owner);
    Result add_items(const std::string& cmd, Args args, ResourceOwner owner, MenuNode& menu);
    Result remove(const std::string& cmd, Args args, ResourceOwner owner, MenuNode& menu);
    Result set_property(const bridge::CommandCall& call, const std::string& cmd, Args args,
                        MenuNode& n);
    Result popup(const bridge::CommandCall& call, const std::string& cmd, Args args,
                 ResourceOwner owner, const std::shared_ptr<MenuNode>& node);
    Result install(const bridge::CommandCall& call, const std::string& cmd, Args args,
                   ResourceOwner owner, const std::shared_ptr<MenuNode>& node);

    AppState& state_;
    // Holds at most one entry per window: install drops the old entry before it adds one, and
    // show_installed drops the entries of windows that are gone.
    std::vector<Installed> installed_;
};

MenuActivation Menus::activation(Context context) {
    // Native entries keep this function for as long as they exist. The weak pointer means that
    // they do not keep the object alive, and a click that comes after its end does nothing. The
    // context is held by value because the caller's copy is a temporary.
    return [weak = weak_from_this(),
            context = std::move(context)](const std::shared_ptr<MenuNode>& node) {
        if (auto self = weak.lock()) self->activate(context, node);
    };
}

// Runs when a native entry is chosen. A predefined entry performs its standard action and sends
// the page nothing; a check item first flips its state; then plain and check items are reported to
// the menu's handler.
void Menus::activate(const Context& context, const std::shared_ptr<MenuNode>& node) {
    if (!state_.native) return;
    if (node->kind == MenuKind::Predefined) {
        run_predefined(node->predefined, context);
        return;
    }
    if (node->kind == MenuKind::Check) {
        // The model is flipped before the page is told, so a page that asks `is_checked` on
        // receiving the message gets the new state: an unchecked item answers true after one
        // click.
        node->checked = !node->checked;
        // Shown again later: the activated native entry is still in use now.
        port::post(*state_.native, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->show_installed();
        });
    }
    // The view is looked up at click time, since the document may have gone away while the menu
    // stayed on screen. Without a view or a handler the click is not reported, though a check item
    // has still been flipped.
    const auto view = state_.documents.web_view_of(context.owner);
    if (context.handler && view)
        port::evaluate_script(
            *state_.native, *view,
            delivery_script(*context.handler,
                            json{{"event", "menu-event"},
                                 {"id", node->id},
                                 {"payload", {{"id", node->id}, {"rid", node->rid}}}}));
}

// Carries out the action named by a predefined item. Edit commands go to the web view of the
// document that owns the menu, window actions to the window the menu is shown in. A name that
// matches nothing has no effect. The caller must have checked `state_.native`, which is
// dereferenced here at once.
void Menus::run_predefined(const std::string& name, const Context& context) {
    port::Native& native = *state_.native;
    static constexpr std::pair<std::string_view, port::EditCommand> editing[] = {
        {"copy", port::EditCommand::Copy},   {"cut", port::EditCommand::Cut},
        {"paste", port::EditCommand::Paste}, {"select_all", port::EditCommand::SelectAll},
        {"undo", port::EditCommand::Undo},   {"redo", port::EditCommand::Redo}};
    for (const auto& [n, command] : editing) {
        if (name != n) continue;
        if (auto view = state_.documents.web_view_of(context.owner))
            port::edit_command(native, *view, command);
        // The name was an edit command, so the window actions below are skipped even when there
        // was no view to send it to.
        return;
    }
    if (name == "minimize")
        port::window_action(native, context.window, port::WindowAction::Minimize);
    else if (name == "maximize")
        port::window_action(native, context.window, port::WindowAction::ToggleMaximize);
    else if (name == "fullscreen")
        port::window_action(native, context.window, port::WindowAction::ToggleFullscreen);
    else if (name == "close_window")
        port::window_action(native, context.window, port::WindowAction::Close);
    else if (name == "quit")
        port::quit(native);
}

// Rebuilds the bar of each installed window from the current nodes. Every bar is replaced, not
// just the one that changed, because nodes are shared and one edited submenu may sit in several
// bars.
void Menus::show_installed() {
    if (!state_.native) return;
    // Done before the loop so that no bar is set on a window whose label is no longer in use.
    // Dropping the entry also gives up its hold on the root menu.
    std::erase_if(installed_, [&](const Installed& i) { return !state_.label_in_use(i.window); });
    for (const auto& inst : installed_) {
        port::set_menu_bar(
            *state_.native, inst.window,
            render(*inst.root, activation({inst.root->handler, inst.owner, inst.window})));
    }
}

std::expected<std::shared_ptr<MenuNode>, std::string> Menus::lookup(const std::string& cmd,
                                                                    Args args, const char* key,
                                                                    ResourceOwner owner) {
    auto rid = bridge::read_rid_arg(cmd, key, args);
    if (!rid) return std::unexpected(rid.error());
    auto node = resources().get<MenuNode>(owner, *rid, "menu");
    if (!node) return std::unexpected(cmd + ": no menu or item " + std::to_string(*rid));
    return node;
}

// Picks the window that a menu goes to: the label in `target`, or the caller's own window when
// there is none. It also checks that the native platform is available, and popup dereferences
// `state_.native` on the strength of that, so this call has to come first.
std::expected<std::string, std::string> Menus::target_window(const bridge::CommandCall& call,
                                                             const json& target) {
    auto label = bridge::read_optional_string_arg(call.command, "label", target);
    if (!label) return std::unexpected(label.error());
    const std::string name = label->value_or(call.caller.window_label);
    auto native = platform(state_, call);
    if (!native) return std::unexpected(native.error());
    if (!state_.label_in_use(name)) return std::unexpected("window \"" + name + "\" not found");
    return name;
}

// Single entry point for the commands in the table. `new` and `create_default` need no existing
// node; the rest look up `rid` first. Queries, popup and the two install commands return early,
// and only the editing commands reach the redraw at the end.
Result Menus::run(bridge::CommandCall& call) {
    const std::string& c = call.command;
    // The prefixed name serves for error texts and is also compared in add_items, remove and
    // install, for example with "menu.insert". set_property compares the bare `call.command`
    // instead, so keep the two forms apart when adding a command.
    const std::string cmd = "menu." + c;
    const bridge::Members args(call.args);
    if (c == "set_as_help_menu_for_nsapp" || c == "set_as_windows_menu_for_nsapp")
        return std::unexpected(cmd + " is not supported on this platform");
    auto owner = resource_owner(state_, call);
    if (!owner) return std::unexpected(owner.error());
    if (c == "new") return create(cmd, args, *owner);
    if (c == "create_default") return create_default(cmd, args, *owner);

    auto node = lookup(cmd, args, "rid", *owner);
    if (!node) return std::unexpected(node.error());
    MenuNode& n = **node;
    if (c == "items") {
        if (!is_container(n)) return std::unexpected(cmd + ": resource is not a menu");
        json out = json::array();
        for (const auto& child : n.children) out.push_back(describe(*child));
        return out;
    }
    if (c == "get") {
        auto id = bridge::read_string_arg(cmd, "id", args);
        if (!id) return std::unexpected(id.error());
        // The search starts below `n`, so asking a menu for its own id does not find the menu
        // itself. With equal ids the first one in depth-first order is answered.
        auto hit = find_by_id(n, *id);
        return hit ? describe(*hit) : json(nullptr);
    }
    if (c == "text") return n.text;
    if (c == "is_enabled") return n.enabled;
    if (c == "is_checked") {
        if (n.kind != MenuKind::Check)
            return std::unexpected(cmd + ": resource is not a check item");
        return n.checked;
    }
    if (c == "popup") return popup(call, cmd, args, *owner, *node);
    if (c == "set_as_window_menu" || c == "set_as_app_menu")
        return install(call, cmd, args, *owner, *node);
    Result r = json(nullptr);
    if (c == "append" || c == "prepend" || c == "insert")
        r = add_items(cmd, args, *owner, n);
    else if (c == "remove" || c == "remove_at")
        r = remove(cmd, args, *owner, n);
    else
        r = set_property(call, cmd, args, n);
    // The editing methods check their arguments before they touch the model, so a failed command
    // has changed nothing and the bars can stay as they are. A popup that is already open is not
    // refreshed.
    if (r) show_installed();
    return r;
}

// Changes one property of a node. Each branch reads and checks its value first and assigns last,
// so bad input leaves the node as it was. Any kind of node is accepted, except that `set_checked`
// needs a check item.
Result Menus::set_property(const bridge::CommandCall& call, const std::string& cmd, Args args,
                           MenuNode& n) {
    const std::string& c = call.command;
    if (c == "set_text") {
        auto text = bridge::read_string_arg(cmd, "text", args);
        if (!text) return std::unexpected(text.error());
        n.text = *text;
    } else if (c == "set_enabled") {
        auto v = bridge::read_bool_arg(cmd, "enabled", args);
        if (!v) return std::unexpected(v.error());
        n.enabled = *v;
    } else if (c == "set_checked") {
        if (n.kind != MenuKind::Check)
            return std::unexpected(cmd + ": resource is not a check item");
        auto v = bridge::read_bool_arg(cmd, "checked", args);
        if (!v) return std::unexpected(v.error());
        n.checked = *v;
    } else if (c == "set_accelerator") {
        // A missing or null accelerator takes the shortcut away. A text must parse:
        // "CmdOrCtrl+Shift+Q" gives two modifiers and the key "q", while a key that
        // `port::is_key_name` does not know is an error and the old shortcut stays.
        auto text = bridge::read_optional_string_arg(cmd, "accelerator", args);
        if (!text) return std::unexpected(text.error());
        const std::optional<std::string> given = *text;
        if (!given) {
            n.accelerator.reset();
        } else {
            auto acc = parse_accelerator(*given, port::is_key_name);
            if (!acc) return std::unexpected(acc.error());
            n.accelerator = *acc;
        }
    } else if (c == "set_icon") {
        // The presence test comes first so that a missing key is never looked up. Missing and null
        // both remove the icon.
        if (!args.object().contains("icon") || args.object()["icon"].is_null()) {
            n.icon.reset();
        } else {
            auto rid = bridge::read_rid_arg(cmd, "icon", args);
            if (!rid) return std::unexpected(rid.error());
            auto image = page_image(state_, call, *rid);
            if (!image) return std::unexpected(image.error());
            // The node shares ownership of the image, so it can still be drawn later without
            // another lookup by rid.
            n.icon = *image;
        }
    }
    return json(nullptr);
}

// Builds a node from the page's description. The node is registered only in the last step, so an
// error anywhere before that leaves no half-made resource behind.
Result Menus::create(const std::string& cmd, Args args, ResourceOwner owner) {
    auto kind_text = bridge::read_string_arg(cmd, "kind", args);
    if (!kind_text) return std::unexpected(kind_text.error());
    auto kind = parse_kind(*kind_text);
    if (!kind)
        return std::unexpected(cmd + ": unknown kind \"" + *kind_text +
                               "\" (menu, item, check, submenu, separator, predefined)");
    auto node = std::make_shared<MenuNode>();
    node->kind = *kind;
    auto id = bridge::read_optional_string_arg(cmd, "id", args);
    auto text = bridge::read_optional_string_arg(cmd, "text", args);
    auto accelerator = bridge::read_optional_string_arg(cmd, "accelerator", args);
    auto handler = bridge::read_optional_int_arg(cmd, "handler", args);
    if (!id) return std::unexpected(id.error());
    if (!text) return std::unexpected(text.error());
    if (!accelerator) return std::unexpected(accelerator.error());
    if (!handler) return std::unexpected(handler.error());
    if (*handler && **handler < 0) return std::unexpected(cmd + ": handler is not a callback");
    if (*handler) node->handler = static_cast<std::uint64_t>(**handler);
    // An absent flag keeps the node's default, enabled and not checked. A flag that is present
    // must be a boolean, so null is not a way to ask for the default.
    for (const char* flag : {"enabled", "checked"}) {
        if (!args.object().contains(flag)) continue;
        auto v = bridge::read_bool_arg(cmd, flag, args);
        if (!v) return std::unexpected(v.error());
        (std::string_view(flag) == "enabled" ? node->enabled : node->checked) = *v;
    }
    // The default text is set here and an explicit `text` overrides it below, so the order
    // matters: item "copy" with text "Duplicate" shows "Duplicate" but still copies.
    if (*kind == MenuKind::Predefined) {
        auto item = bridge::read_string_arg(cmd, "item", args);
        if (!item) return std::unexpected(item.error());
        const char* def = predefined_text(*item);
        if (!def) return std::unexpected(cmd + ": unknown predefined item \"" + *item + "\"");
        node->predefined = *item;
        node->text = def;
    }
    if (*text) node->text = **text;
    if (*accelerator) {
        auto acc = parse_accelerator(**accelerator, port::is_key_name);
        if (!acc) return std::unexpected(acc.error());
        node->accelerator = *acc;
    }
    node->id = *id ? **id : std::string();
    // With the command name "menu.new", add_items appends to the empty child list. The node has no
    // rid yet, so it cannot be named among its own items.
    if (args.object().contains("items")) {
        if (!is_container(*node))
            return std::unexpected(cmd + ": only menus and submenus have items");
        auto added = add_items(cmd, args, owner, *node);
        if (!added) return added;
    }
    return store(node, owner);
}

// Registers the node and fills in its rid, which click messages and `describe` report. An empty id
// becomes the rid as text: a node given rid 7 without an id gets the id "7". An id of "" from the
// page is treated the same way.
json Menus::store(const std::shared_ptr<MenuNode>& node, ResourceOwner owner) {
    MenuNode& n = *node;
    n.rid = resources().add(owner, "menu", node);
    if (n.id.empty()) n.id = std::to_string(n.rid);
    return {{"rid", n.rid}, {"id", n.id}};
}

// Builds and registers a node for create_default without checking its input. A non-empty
// `predefined` passed with an empty text must be a name that predefined_text knows, because a null
// result cannot be assigned to a string.
std::shared_ptr<MenuNode> Menus::make(MenuKind kind, std::string text, ResourceOwner owner,
                                      std::string predefined) {
    auto node = std::make_shared<MenuNode>();
    node->kind = kind;
    node->text = std::move(text);
    node->predefined = std::move(predefined);
    if (!node->predefined.empty() && node->text.empty())
        node->text = predefined_text(node->predefined);
    (void)store(node, owner);
    return node;
}

// Registers sixteen nodes: the root, three submenus and twelve predefined entries, so a page can
// address each of them by rid. The predefined entries act without calling the handler, which
// serves plain and check items that the page adds later.
Result Menus::create_default(const std::string& cmd, Args args, ResourceOwner owner) {
    auto handler = bridge::read_optional_int_arg(cmd, "handler", args);
    if (!handler) return std::unexpected(handler.error());
    auto root = make(MenuKind::Menu, "", owner);
    if (*handler && **handler >= 0) root->handler = static_cast<std::uint64_t>(**handler);
    auto file = make(MenuKind::Submenu, "File", owner);
    file->children.push_back(make(MenuKind::Predefined, "", owner, "close_window"));
    file->children.push_back(make(MenuKind::Predefined, "", owner, "quit"));
    auto edit = make(MenuKind::Submenu, "Edit", owner);
    for (const char* p : {"undo", "redo", "separator", "cut", "copy", "paste", "select_all"})
        edit->children.push_back(make(MenuKind::Predefined, "", owner, p));
    auto window = make(MenuKind::Submenu, "Window", owner);
    for (const char* p : {"minimize", "maximize", "fullscreen"})
        window->children.push_back(make(MenuKind::Predefined, "", owner, p));
    root->children = {file, edit, window};
    return json{{"rid", root->rid}, {"id", root->id}};
}

// Adds existing nodes to a menu, all or none: every rid, kind and position is checked before the
// single insert at the end. Nodes are shared rather than moved, so an item stays in other menus
// that hold it.
Result Menus::add_items(const std::string& cmd, Args args, ResourceOwner owner, MenuNode& menu) {
    if (!is_container(menu)) return std::unexpected(cmd + ": resource is not a menu");
    const auto it = args.object().find("items");
    if (it == args.object().end() || !it->is_array())
        return std::unexpected(cmd + ": items must be an array of resource ids");
    std::vector<std::shared_ptr<MenuNode>> items;
    for (const auto& v : *it) {
        // Wrapping each array element as an `item` argument lets lookup apply its usual rid checks
        // to it.
        auto node = lookup(cmd, json{{"item", v}}, "item", owner);
        if (!node) return std::unexpected(node.error());
        // Keeps the menu graph free of cycles. If submenu A already holds B, adding A to B is
        // refused because A contains B; adding a menu to itself fails in the same way. The same
        // submenu in two places is allowed.
        if (contains(**node, &menu))
            return std::unexpected(cmd + ": a menu cannot contain itself (or nest deeper than " +
                                   std::to_string(kMaxMenuDepth) + " levels)");
        // Keeps nodes of kind Menu at the top, the only kind that install accepts as a bar. Nested
        // levels have to be submenus.
        if ((*node)->kind == MenuKind::Menu)
            return std::unexpected(cmd + ": a menu can only be added as a submenu");
        items.push_back(*node);
    }
    std::size_t at = cmd == "menu.prepend" ? 0 : menu.children.size();
    if (cmd == "menu.insert") {
        auto pos = bridge::read_int_arg(cmd, "position", args);
        if (!pos) return std::unexpected(pos.error());
        // A position equal to the size is valid and appends. With children A, B and new items C,
        // D, position 1 gives A, C, D, B, position 2 gives A, B, C, D, and position 3 is refused.
        if (*pos < 0 || std::size_t(*pos) > menu.children.size())
            return std::unexpected(cmd + ": position " + std::to_string(*pos) + " is out of range");
        at = std::size_t(*pos);
    }
    menu.children.insert(menu.children.begin() + std::ptrdiff_t(at), items.begin(), items.end());
    return json(nullptr);
}

// Takes one direct child out of a menu and answers its description. Only the link is cut: the
// node's resource entry stays, so the page can add it again by rid.
Result Menus::remove(const std::string& cmd, Args args, ResourceOwner owner, MenuNode& menu) {
    if (!is_container(menu)) return std::unexpected(cmd + ": resource is not a menu");
    std::size_t at = 0;
    if (cmd == "menu.remove_at") {
        auto pos = bridge::read_int_arg(cmd, "position", args);
        if (!pos) return std::unexpected(pos.error());
        // An index past the end answers null rather than an error. With three children the valid
        // positions are 0 to 2, one fewer than `insert` accepts.
        if (*pos < 0 || std::size_t(*pos) >= menu.children.size()) return json(nullptr);
        at = std::size_t(*pos);
    } else {
        auto item = lookup(cmd, args, "item", owner);
        if (!item) return std::unexpected(item.error());
        // Compares node pointers, not ids, and looks at direct children only. If the same node was
        // added twice, the first occurrence goes.
        const auto it = std::find(menu.children.begin(), menu.children.end(), *item);
        if (it == menu.children.end())
            return std::unexpected(cmd + ": the item is not in this menu");
        at = std::size_t(it - menu.children.begin());
    }
    // Must come before the erase, which destroys the list's pointer to the node and shifts the
    // later children into its place.
    json removed = describe(*menu.children[at]);
    menu.children.erase(menu.children.begin() + std::ptrdiff_t(at));
    return removed;
}

// Shows a menu or submenu once. The entries are rendered for this call, and nothing is kept in
// `installed_`, so later edits do not redraw it.
Result Menus::popup(const bridge::CommandCall& call, const std::string& cmd, Args args,
                    ResourceOwner owner, const std::shared_ptr<MenuNode>& node) {
    if (!is_container(*node)) return std::unexpected(cmd + ": resource is not a menu");
    json target = json::object();
    if (args.object().contains("window")) target["label"] = args.object()["window"];
    auto window = target_window(call, target);
    if (!window) return std::unexpected(window.error());
    // Stays empty when `at` is missing or null, which leaves the place to the pointer. If `at` is
    // given, both x and y must be integers.
    std::optional<port::Point> at;
    if (args.object().contains("at") && !args.object()["at"].is_null()) {
        auto x = bridge::read_int_arg(cmd, "x", args.object()["at"]);
        auto y = bridge::read_int_arg(cmd, "y", args.object()["at"]);
        if (!x) return std::unexpected(x.error());
        if (!y) return std::unexpected(y.error());
        at = port::Point{*x, *y};
    }
    auto shown = port::popup_menu(*state_.native, *window,
                                  render(*node, activation({node->handler, owner, *window})), at);
    if (!shown) return std::unexpected(cmd + ": " + shown.error());
    return json(nullptr);
}

Result Menus::install(const bridge::CommandCall& call, const std::string& cmd, Args args,
                      ResourceOwner owner, const std::shared_ptr<MenuNode>& node) {
    // Stricter than popup: a submenu can pop up on its own but cannot serve as a menu bar.
    if (node->kind != MenuKind::Menu) return std::unexpected(cmd + ": resource is not a menu");
    json target = json::object();
    // Only `set_as_window_menu` honours `window`. For `set_as_app_menu` the target stays empty, so
    // the bar goes to the calling window.
    if (cmd == "menu.set_as_window_menu" && args.object().contains("window"))
        target["label"] = args.object()["window"];
    auto window = target_window(call, target);
    if (!window) return std::unexpected(window.error());
    // Replaces the window's earlier bar. Without this, two entries would compete for one window on
    // each redraw.
    std::erase_if(installed_, [&](const Installed& i) { return i.window == *window; });
    installed_.push_back({*window, node, owner});
    show_installed();
    return json(nullptr);
}

}  // namespace

// The commands share one Menus object, and each table entry holds a shared pointer to it. The
// object therefore lives as long as the table does, which keeps the weak pointers in the click
// actions valid.
std::shared_ptr<TableFacility> create_menu_facility(AppState& state) {
    auto menus = std::make_shared<Menus>(state);
    CommandTable table;
    for (const char* name : {"new",
                             "create_default",
                             "append",
                             "prepend",
                             "insert",
                             "remove",
                             "remove_at",
                             "items",
                             "get",
                             "popup",
                             "set_as_app_menu",
                             "set_as_window_menu",
                             "set_as_help_menu_for_nsapp",
                             "set_as_windows_menu_for_nsapp",
                             "text",
                             "set_text",
                             "is_enabled",
                             "set_enabled",
                             "is_checked",
                             "set_checked",
                             "set_accelerator",
                             "set_icon"}) {
        // A name must be listed above to be reachable and must also be handled in `run`: a listed
        // name that no branch knows would end in set_property and answer null without doing
        // anything.
        table[name] = answering([menus](bridge::CommandCall& call) { return menus->run(call); });
    }
    return std::make_shared<TableFacility>("menu", std::move(table));
}

}  // namespace host::facilities
