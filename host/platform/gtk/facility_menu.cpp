/*
 * Lets page documents build menus as trees of nodes and shows them as GTK menu bars or popups. The
 * nodes are the lasting state, held as page resources; widgets are throwaway copies built from
 * them. A command looks up its node, changes it and then rebuilds every installed bar, so a bar
 * follows later edits. A click finds its node again through a weak pointer, then either runs a
 * built-in action or sends an event to the page callback of the tree's root. The list of installed
 * bars is global and holds bare window pointers, which a weak reference on each window clears.
 */
#include "platform/gtk/facility_menu.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/facilities/facility_args.hpp"
#include "platform/gtk/bridge_access.hpp"
#include "platform/gtk/facility_image.hpp"
#include "platform/gtk/facility_resources.hpp"
#include "platform/gtk/facility_window.hpp"

namespace host::gtk {
namespace {

using nlohmann::json;
using Result = std::expected<json, std::string>;
using facilities::ResourceOwner;

// Menu is for roots only: add_items refuses it as a child and install accepts nothing else.
// Submenu can be nested and can also be shown as a popup.
enum class Kind { Menu, Item, Check, Submenu, Separator, Predefined };

// One menu or item, shared by the page resources, its parent menus and the installed bars. The
// same node may sit in several menus, so an edit shows in all of them. The child links must never
// form a cycle, which add_items ensures through contains.
struct Node {
    Kind kind = Kind::Item;
    // Stays 0 until store registers the node.
    std::uint32_t rid = 0;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::string accelerator;  // GTK accelerator syntax, e.g. "<Control><Shift>q"
    std::string predefined;
    std::shared_ptr<facilities::RgbaImage> icon;
    // Read only from the node that is the root of a bar or popup; a handler on a nested submenu
    // has no effect while it is shown inside another menu.
    std::optional<std::uint64_t> handler;  // page callback for clicks (menus)
    std::vector<std::shared_ptr<Node>> children;
};

// These names are both what the page sends and what describe answers. A new kind needs a case here
// and an entry in the list in parse_kind.
const char* kind_name(Kind k) {
    switch (k) {
        case Kind::Menu: return "menu";
        case Kind::Item: return "item";
        case Kind::Check: return "check";
        case Kind::Submenu: return "submenu";
        case Kind::Separator: return "separator";
        case Kind::Predefined: return "predefined";
    }
    return "item";
}

// Searches by comparing with kind_name, so the spelling is kept in one place. The match is exact:
// "Menu" gives nullopt.
std::optional<Kind> parse_kind(std::string_view s) {
    for (Kind k : {Kind::Menu, Kind::Item, Kind::Check, Kind::Submenu, Kind::Separator, Kind::Predefined})
        if (s == kind_name(k)) return k;
    return std::nullopt;
}

bool is_container(const Node& n) { return n.kind == Kind::Menu || n.kind == Kind::Submenu; }

// Default texts of predefined items.
const std::pair<const char*, const char*> kPredefined[] = {
    {"copy", "Copy"},         {"cut", "Cut"},           {"paste", "Paste"},           {"select_all", "Select All"},
    {"undo", "Undo"},         {"redo", "Redo"},         {"quit", "Quit"},             {"minimize", "Minimize"},
    {"maximize", "Maximize"}, {"fullscreen", "Fullscreen"}, {"close_window", "Close Window"},
    {"separator", ""},
};

// Also serves as the check for known names: null means unknown, while "separator" is known and has
// an empty text.
const char* predefined_text(std::string_view name) {
    for (const auto& [n, t] : kPredefined)
        if (name == n) return t;
    return nullptr;
}

// "CmdOrCtrl+Shift+Q" → "<Control><Shift>q", checked with GTK's parser.
std::expected<std::string, std::string> parse_accelerator(const std::string& text) {
    // The text is cut at each "+", and the last part is the key. For "CmdOrCtrl+Shift+Q" the cuts
    // fall at 9 and 15, which gives "CmdOrCtrl", "Shift" and "Q".
    std::string out;
    std::size_t pos = 0;
    std::vector<std::string> parts;
    // The test is <= so that an empty last part is kept too. Even an empty text yields one part,
    // which parts.back() below relies on, and "Ctrl+" yields an empty key that GTK's parser then
    // refuses.
    while (pos <= text.size()) {
        std::size_t end = text.find('+', pos);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    // Every part but the last must be a modifier, in any letter case. The error quotes the part as
    // the page wrote it, not the lowercased copy.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string m = parts[i];
        std::transform(m.begin(), m.end(), m.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        if (m == "cmdorctrl" || m == "commandorcontrol" || m == "ctrl" || m == "control" || m == "cmd" || m == "command")
            out += "<Control>";
        else if (m == "shift") out += "<Shift>";
        else if (m == "alt" || m == "option") out += "<Alt>";
        else if (m == "super" || m == "meta") out += "<Super>";
        else return std::unexpected("menu: unknown accelerator modifier \"" + parts[i] + "\"");
    }
    std::string key = parts.back();
    // The key goes into GTK's accelerator syntax as it is: "<...>" there would add modifiers
    // the page did not name with "+".
    if (key.find_first_of("<>") != std::string::npos)
        return std::unexpected("menu: invalid accelerator \"" + text + "\": \"" + key +
                               "\" is not a key");
    // Only one-character keys are lowercased. Longer names such as "F5" keep their case, because
    // GDK key names are case-sensitive.
    if (key.size() == 1) key[0] = char(std::tolower(static_cast<unsigned char>(key[0])));
    out += key;
    guint keyval = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(out.c_str(), &keyval, &mods);
    // gtk_accelerator_parse reports failure by setting the key to 0, so this catches unknown key
    // names as well as an empty key.
    if (keyval == 0) return std::unexpected("menu: invalid accelerator \"" + text + "\"");
    return out;
}

// Menus installed as menu bars, rebuilt after every change.
struct Installed {
    // Not owned. forget_window drops the entry when the window goes away, so the pointer must not
    // be kept anywhere that outlives the entry.
    GtkWindow* window;
    // Keeps the whole tree alive while the bar is installed, whatever happens to the page
    // resources.
    std::shared_ptr<Node> root;
    ResourceOwner owner;
};
// Holds at most one entry for a window, since install removes the earlier one first.
std::vector<Installed> g_installed;

// What an item widget needs when it is activated. It also serves as the context passed down while
// building; there build_item copies all but the node, which it replaces with the item's own.
struct Click {
    // Weak, so that a widget does not keep a node alive; if the node is gone by the time of the
    // click, on_activate does nothing.
    std::weak_ptr<Node> node;
    std::optional<std::uint64_t> handler;
    ResourceOwner owner;
    GtkWindow* window;
};

// GLib calls this when the signal connection is released, at the latest when the item widget is
// destroyed. The connection is the sole owner of its Click.
void free_click(gpointer data, GClosure*) { delete static_cast<Click*>(data); }

// Editing actions go to the web view and need no window, so they are tried first. The others act
// on the window, or on the application for "quit", and are skipped when there is no window.
void run_predefined(const std::string& name, GtkWindow* window, WebKitWebView* view) {
    const struct {
        const char* name;
        const char* command;
    } editing[] = {{"copy", WEBKIT_EDITING_COMMAND_COPY}, {"cut", WEBKIT_EDITING_COMMAND_CUT},
                   {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select_all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
                   {"undo", WEBKIT_EDITING_COMMAND_UNDO}, {"redo", WEBKIT_EDITING_COMMAND_REDO}};
    for (const auto& e : editing)
        if (name == e.name) {
            if (view) webkit_web_view_execute_editing_command(view, e.command);
            return;
        }
    if (!window) return;
    if (name == "minimize") gtk_window_iconify(window);
    else if (name == "maximize") gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
    else if (name == "fullscreen") {
        // The fullscreen state is read from the GDK window, which does not exist before the widget
        // is realized; without it the window is taken as not fullscreen.
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
        if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN)) gtk_window_unfullscreen(window);
        else gtk_window_fullscreen(window);
    } else if (name == "close_window") gtk_window_close(window);
    else if (name == "quit") {
        if (GApplication* app = g_application_get_default()) g_application_quit(app);
    }
}

void rebuild_installed();

// Handles the activation of every item that is neither a separator nor a container. Predefined
// items end here with their action and send no event; a check item first flips its node, then
// reports to the page like a plain item.
void on_activate(GtkMenuItem*, gpointer data) {
    const auto* click = static_cast<Click*>(data);
    auto node = click->node.lock();
    if (!node) return;
    WebKitWebView* view = owner_web_view(click->owner);
    if (node->kind == Kind::Predefined) {
        run_predefined(node->predefined, click->window, view);
        return;
    }
    if (node->kind == Kind::Check) {
        // The node holds the state that counts: the widgets of the next build take their check
        // mark from it.
        node->checked = !node->checked;
        // Rebuilt later: the activated widget is still in use now.
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer) -> gboolean { rebuild_installed(); return G_SOURCE_REMOVE; },
                        nullptr, nullptr);
    }
    // The callback is the one of the tree's root, so one page function receives the clicks of all
    // its items and tells them apart by id or rid.
    if (click->handler && view)
        deliver_event(view, *click->handler,
                      json{{"event", "menu-event"}, {"id", node->id}, {"payload", {{"id", node->id}, {"rid", node->rid}}}});
}

// Page-built menus can nest deeply or share submenus many times over; native menus are
// built to a bounded depth and size so that no page can exhaust the stack or the memory.
constexpr int kMaxDepth = 32;
// One budget is passed by reference through a whole build, so nested and repeated submenus all
// draw on the same count. Each bar and each popup starts with a fresh one.
struct RenderBudget {
    int items = 5000;
};

GtkWidget* build_shell(const Node& menu, bool bar, const Click& ctx, RenderBudget& budget, int depth);

// Turns one node into a widget and, for a submenu, builds its contents through build_shell, which
// calls back here for each child. The returned widget belongs to the shell it is appended to.
GtkWidget* build_item(const std::shared_ptr<Node>& node, const Click& ctx, RenderBudget& budget, int depth) {
    if (node->kind == Kind::Separator || (node->kind == Kind::Predefined && node->predefined == "separator"))
        return gtk_separator_menu_item_new();
    GtkWidget* item = node->kind == Kind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
    // Must come before the signal is connected below: setting the check mark emits "activate",
    // which would otherwise count as a click, flip the node and schedule another rebuild.
    if (node->kind == Kind::Check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
    GtkWidget* label = gtk_accel_label_new(node->text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    if (!node->accelerator.empty()) {
        guint key = 0;
        GdkModifierType mods{};
        gtk_accelerator_parse(node->accelerator.c_str(), &key, &mods);
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
    }
    if (node->icon) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        const auto& img = *node->icon;
        // g_bytes_new copies the pixels, so the widget does not depend on the node's icon staying
        // in place.
        GBytes* bytes = g_bytes_new(img.rgba.data(), img.rgba.size());
        // Four bytes for each pixel without padding, so a row of a 16 pixel wide icon is 64 bytes.
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(img.width),
                                                      int(img.height), int(img.width) * 4);
        // The pixbuf holds its own reference to the bytes, and the image widget below one to the
        // pixbuf, so the local references are given up at once.
        g_bytes_unref(bytes);
        GtkWidget* image = gtk_image_new_from_pixbuf(pixbuf);
        g_object_unref(pixbuf);
        gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(item), box);
    } else {
        gtk_container_add(GTK_CONTAINER(item), label);
    }
    gtk_widget_set_sensitive(item, node->enabled);
    if (is_container(*node)) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_shell(*node, false, ctx, budget, depth + 1));
    } else {
        // A container gets no click data, as opening it is not a choice. Each other item owns its
        // own Click, released by free_click.
        auto* click = new Click{node, ctx.handler, ctx.owner, ctx.window};
        g_signal_connect_data(item, "activate", G_CALLBACK(on_activate), click, free_click, GConnectFlags{});
    }
    return item;
}

// Builds the bar or drop-down for the children of one container. Past either limit it leaves
// children out and still returns a valid shell, so the caller needs no error path.
GtkWidget* build_shell(const Node& menu, bool bar, const Click& ctx, RenderBudget& budget, int depth) {
    GtkWidget* shell = bar ? gtk_menu_bar_new() : gtk_menu_new();
    // The outermost shell has depth 0 and a submenu's shell one more than its parent's. A shell at
    // depth 32 is therefore created but stays empty, which ends the recursion.
    if (depth < kMaxDepth) {
        for (const auto& child : menu.children) {
            // The old value is tested, so the 5000th item is still built and the next one stops
            // the loop.
            if (budget.items-- <= 0) break;
            gtk_menu_shell_append(GTK_MENU_SHELL(shell), build_item(child, ctx, budget, depth));
        }
    }
    gtk_widget_show_all(shell);
    return shell;
}

// Puts `bar` above the window's web view, replacing an earlier menu bar.
void install_bar(GtkWindow* window, GtkWidget* bar) {
    // A GtkWindow holds a single child, so a bar needs a box around it and the original content.
    // The box is marked with object data, and a later call finds and reuses it instead of nesting
    // another.
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    GtkWidget* box = GTK_IS_BOX(child) && g_object_get_data(G_OBJECT(child), "kalmora-menu-box") ? child : nullptr;
    if (!box) {
        box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        g_object_set_data(G_OBJECT(box), "kalmora-menu-box", box);
        if (child) {
            // Removing the child from the window drops the window's reference. This extra one
            // keeps the child from being destroyed before the box takes it.
            g_object_ref(child);
            gtk_container_remove(GTK_CONTAINER(window), child);
            // Packed from the end and allowed to expand, while the bar is packed from the start at
            // its natural height; this puts the bar on top.
            gtk_box_pack_end(GTK_BOX(box), child, TRUE, TRUE, 0);
            g_object_unref(child);
        }
        gtk_container_add(GTK_CONTAINER(window), box);
    }
    // The pointer kept on the box is stale after this destroy, so it must be replaced by the new
    // bar before anyone reads it again.
    if (auto* old = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(box), "kalmora-menu-bar"))) gtk_widget_destroy(old);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(box), "kalmora-menu-bar", bar);
    gtk_widget_show_all(box);
}

// Throws away and rebuilds every installed bar instead of tracking which ones show the changed
// node, because a node may appear in several trees.
void rebuild_installed() {
    for (const auto& inst : g_installed) {
        // A window being torn down may still be in the list, as its weak reference may not have
        // fired yet; no new widgets may go into it.
        if (gtk_widget_in_destruction(GTK_WIDGET(inst.window))) continue;
        Click ctx{inst.root, inst.root->handler, inst.owner, inst.window};
        RenderBudget budget;
        install_bar(inst.window, build_shell(*inst.root, true, ctx, budget, 0));
    }
}

// Weak reference callback. The object is already being disposed, so its address is only compared
// and never used as a window.
void forget_window(gpointer data, GObject* gone) {
    (void)data;
    std::erase_if(g_installed, [gone](const Installed& i) { return G_OBJECT(i.window) == gone; });
}

// Run when a popup closes. GTK deactivates a menu before it activates the chosen item, so
// destroying the menu right here would lose the click; the idle callback runs after both.
void destroy_later(GtkMenuShell* menu, gpointer) {
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer m) -> gboolean { gtk_widget_destroy(GTK_WIDGET(m)); return G_SOURCE_REMOVE; },
                    menu, nullptr);
}

// Whether `target` is `root` or lies within it. Past the nesting limit the answer is yes, so
// that such an item is refused rather than searched without bound.
bool contains(const Node& root, const Node* target, int depth = 0) {
    // If A holds B, adding A to B finds B inside A and is refused. Adding a menu to itself is
    // caught at once by the address comparison.
    if (&root == target || depth > kMaxDepth) return true;
    return std::any_of(root.children.begin(), root.children.end(),
                       [&](const auto& c) { return contains(*c, target, depth + 1); });
}

// Searches depth first, so an item inside the first submenu wins over a later sibling of that
// submenu with the same id. The root itself is never a match.
std::shared_ptr<Node> find_by_id(const Node& root, std::string_view id, int depth = 0) {
    if (depth > kMaxDepth) return nullptr;
    for (const auto& c : root.children) {
        if (c->id == id) return c;
        if (auto hit = find_by_id(*c, id, depth + 1)) return hit;
    }
    return nullptr;
}

// The short form of a node in answers. The page uses the rid to address the node in later
// commands; the id is the page's own name for it.
json describe(const Node& n) { return {{"rid", n.rid}, {"id", n.id}, {"kind", kind_name(n.kind)}}; }

class MenuFacility final : public Facility {
public:
    std::string_view name() const override { return "menu"; }

    // The name list decides whether the call is taken at all. A command handled in run but absent
    // here would never reach it, and one listed here but not handled there would be answered with
    // null.
    bool dispatch(bridge::CommandCall& call) override {
        static const char* const commands[] = {
            "new", "create_default", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
            "set_as_app_menu", "set_as_window_menu", "set_as_help_menu_for_nsapp", "set_as_windows_menu_for_nsapp",
            "text", "set_text", "is_enabled", "set_enabled", "is_checked", "set_checked", "set_accelerator", "set_icon"};
        if (std::none_of(std::begin(commands), std::end(commands), [&](const char* c) { return call.command == c; }))
            return false;
        auto result = run(call);
        if (result) call.answer->resolve(std::move(*result));
        else call.answer->reject(std::move(result.error()));
        return true;
    }

private:
    using Args = const json&;

    // Resolves the calling document, then the node under "rid", then runs the command. Only "new"
    // and "create_default" work without a node. Branches that change a node fall through to the
    // rebuild at the end; those that only read, and popup and install, return early.
    Result run(bridge::CommandCall& call) {
        const std::string& c = call.command;
        const std::string cmd = "menu." + c;
        Args args = facilities::args_object(call.args);
        if (c == "set_as_help_menu_for_nsapp" || c == "set_as_windows_menu_for_nsapp")
            return std::unexpected(cmd + " is not supported on this platform");
        auto owner = resource_owner(call);
        if (!owner) return std::unexpected(owner.error());
        if (c == "new") return create(cmd, args, *owner);
        if (c == "create_default") return create_default(cmd, args, *owner);

        auto node = lookup(cmd, args, "rid", *owner);
        if (!node) return std::unexpected(node.error());
        Node& n = **node;
        // Setters leave this null as their answer.
        Result r = json(nullptr);
        if (c == "append" || c == "prepend" || c == "insert") r = add_items(cmd, args, *owner, n);
        else if (c == "remove" || c == "remove_at") r = remove(cmd, args, *owner, n);
        else if (c == "items") {
            if (!is_container(n)) return std::unexpected(cmd + ": resource is not a menu");
            json out = json::array();
            for (const auto& child : n.children) out.push_back(describe(*child));
            return out;
        } else if (c == "get") {
            auto id = facilities::required_string(cmd, args, "id");
            if (!id) return std::unexpected(id.error());
            // An unknown id is not an error: the answer is null.
            auto hit = find_by_id(n, *id);
            return hit ? describe(*hit) : json(nullptr);
        } else if (c == "text") return n.text;
        else if (c == "is_enabled") return n.enabled;
        else if (c == "is_checked") {
            if (n.kind != Kind::Check) return std::unexpected(cmd + ": resource is not a check item");
            return n.checked;
        } else if (c == "set_text") {
            auto text = facilities::required_string(cmd, args, "text");
            if (!text) return std::unexpected(text.error());
            n.text = *text;
        } else if (c == "set_enabled") {
            auto v = facilities::required_bool(cmd, args, "enabled");
            if (!v) return std::unexpected(v.error());
            n.enabled = *v;
        } else if (c == "set_checked") {
            if (n.kind != Kind::Check) return std::unexpected(cmd + ": resource is not a check item");
            auto v = facilities::required_bool(cmd, args, "checked");
            if (!v) return std::unexpected(v.error());
            n.checked = *v;
        } else if (c == "set_accelerator") {
            auto text = facilities::optional_string(cmd, args, "accelerator");
            if (!text) return std::unexpected(text.error());
            // A missing accelerator removes the current one. A new one is stored only once it has
            // been parsed, so a bad text leaves the old one in place.
            if (!*text) n.accelerator.clear();
            else {
                auto acc = parse_accelerator(**text);
                if (!acc) return std::unexpected(acc.error());
                n.accelerator = *acc;
            }
        } else if (c == "set_icon") {
            // Null or no icon at all removes the current one.
            if (!args.contains("icon") || args["icon"].is_null()) n.icon.reset();
            else {
                auto rid = facilities::required_rid(cmd, args, "icon");
                if (!rid) return std::unexpected(rid.error());
                auto image = page_image(call, *rid);
                if (!image) return std::unexpected(image.error());
                n.icon = *image;
            }
        } else if (c == "popup") return popup(call, cmd, args, *owner, *node);
        else if (c == "set_as_window_menu" || c == "set_as_app_menu") return install(call, cmd, args, *owner, *node);
        // A failed command has changed nothing, so the bars are left alone.
        if (r) rebuild_installed();
        return r;
    }

    // Finds a node among the resources of the given owner only, so a page cannot address the menus
    // of another document by guessing ids.
    std::expected<std::shared_ptr<Node>, std::string> lookup(const std::string& cmd, Args args, const char* key,
                                                             ResourceOwner owner) {
        auto rid = facilities::required_rid(cmd, args, key);
        if (!rid) return std::unexpected(rid.error());
        auto node = page_resources().get<Node>(owner, *rid, "menu");
        if (!node) return std::unexpected(cmd + ": no menu or item " + std::to_string(*rid));
        return node;
    }

    // Fills a new node completely before store registers it. Any error on the way just drops the
    // node, and the page is left with no half-made resource.
    Result create(const std::string& cmd, Args args, ResourceOwner owner) {
        auto kind_text = facilities::required_string(cmd, args, "kind");
        if (!kind_text) return std::unexpected(kind_text.error());
        auto kind = parse_kind(*kind_text);
        if (!kind)
            return std::unexpected(cmd + ": unknown kind \"" + *kind_text +
                                   "\" (menu, item, check, submenu, separator, predefined)");
        auto node = std::make_shared<Node>();
        node->kind = *kind;
        auto id = facilities::optional_string(cmd, args, "id");
        auto text = facilities::optional_string(cmd, args, "text");
        auto accelerator = facilities::optional_string(cmd, args, "accelerator");
        auto handler = facilities::optional_int(cmd, args, "handler");
        if (!id) return std::unexpected(id.error());
        if (!text) return std::unexpected(text.error());
        if (!accelerator) return std::unexpected(accelerator.error());
        if (!handler) return std::unexpected(handler.error());
        // Callback numbers are unsigned in the node, so a negative one must be refused before the
        // cast.
        if (*handler && **handler < 0) return std::unexpected(cmd + ": handler is not a callback");
        if (*handler) node->handler = static_cast<std::uint64_t>(**handler);
        for (const char* flag : {"enabled", "checked"}) {
            if (!args.contains(flag)) continue;
            auto v = facilities::required_bool(cmd, args, flag);
            if (!v) return std::unexpected(v.error());
            (std::string_view(flag) == "enabled" ? node->enabled : node->checked) = *v;
        }
        if (*kind == Kind::Predefined) {
            auto item = facilities::required_string(cmd, args, "item");
            if (!item) return std::unexpected(item.error());
            const char* def = predefined_text(*item);
            if (!def) return std::unexpected(cmd + ": unknown predefined item \"" + *item + "\"");
            node->predefined = *item;
            node->text = def;
        }
        // Comes after the predefined default, so a text given by the page replaces it: item "quit"
        // with text "Exit" shows "Exit".
        if (*text) node->text = **text;
        if (*accelerator) {
            auto acc = parse_accelerator(**accelerator);
            if (!acc) return std::unexpected(acc.error());
            node->accelerator = *acc;
        }
        node->id = *id ? **id : std::string();
        if (args.contains("items")) {
            if (!is_container(*node)) return std::unexpected(cmd + ": only menus and submenus have items");
            // The new node has no children yet, so the items simply become its list in the given
            // order.
            auto added = add_items(cmd, args, owner, *node);
            if (!added) return added;
        }
        return store(std::move(node), owner);
    }

    // Registers the node and only then fills in the id, because the fallback is the resource id: a
    // node without an id that gets rid 7 is given the id "7".
    static json store(std::shared_ptr<Node> node, ResourceOwner owner) {
        Node& n = *node;
        n.rid = page_resources().add(owner, "menu", node);
        if (n.id.empty()) n.id = std::to_string(n.rid);
        return {{"rid", n.rid}, {"id", n.id}};
    }

    // Creates and registers a node in one step for the default menu. A predefined name must be one
    // from the table, since the lookup result is assigned to the text without a null check.
    static std::shared_ptr<Node> make(Kind kind, std::string text, ResourceOwner owner, std::string predefined = {}) {
        auto node = std::make_shared<Node>();
        node->kind = kind;
        node->text = std::move(text);
        node->predefined = std::move(predefined);
        if (!node->predefined.empty() && node->text.empty()) node->text = predefined_text(node->predefined);
        store(node, owner);
        return node;
    }

    // Every node of the default menu is registered as a page resource of its own, so the page can
    // look up and change single entries afterwards. The answer names only the root.
    Result create_default(const std::string& cmd, Args args, ResourceOwner owner) {
        auto handler = facilities::optional_int(cmd, args, "handler");
        if (!handler) return std::unexpected(handler.error());
        auto root = make(Kind::Menu, "", owner);
        if (*handler && **handler >= 0) root->handler = static_cast<std::uint64_t>(**handler);
        auto file = make(Kind::Submenu, "File", owner);
        file->children.push_back(make(Kind::Predefined, "", owner, "close_window"));
        file->children.push_back(make(Kind::Predefined, "", owner, "quit"));
        auto edit = make(Kind::Submenu, "Edit", owner);
        for (const char* p : {"undo", "redo", "separator", "cut", "copy", "paste", "select_all"})
            edit->children.push_back(make(Kind::Predefined, "", owner, p));
        auto window = make(Kind::Submenu, "Window", owner);
        for (const char* p : {"minimize", "maximize", "fullscreen"})
            window->children.push_back(make(Kind::Predefined, "", owner, p));
        root->children = {file, edit, window};
        return json{{"rid", root->rid}, {"id", root->id}};
    }

    // Serves append, prepend, insert and the items of a new menu. All ids and the position are
    // checked before the list is touched, so one bad entry means that none is added.
    Result add_items(const std::string& cmd, Args args, ResourceOwner owner, Node& menu) {
        if (!is_container(menu)) return std::unexpected(cmd + ": resource is not a menu");
        const auto it = args.find("items");
        if (it == args.end() || !it->is_array()) return std::unexpected(cmd + ": items must be an array of resource ids");
        std::vector<std::shared_ptr<Node>> items;
        for (const auto& v : *it) {
            // Each array element is wrapped in an object so that it passes the same id check as a
            // named argument.
            auto node = lookup(cmd, json{{"item", v}}, "item", owner);
            if (!node) return std::unexpected(node.error());
            // Checked from the item's side: the menu must not occur anywhere below the item, or
            // building and searching would follow a cycle.
            if (contains(**node, &menu))
                return std::unexpected(cmd + ": a menu cannot contain itself (or nest deeper than " +
                                       std::to_string(kMaxDepth) + " levels)");
            if ((*node)->kind == Kind::Menu) return std::unexpected(cmd + ": a menu can only be added as a submenu");
            items.push_back(*node);
        }
        std::size_t at = cmd == "menu.prepend" ? 0 : menu.children.size();
        if (cmd == "menu.insert") {
            auto pos = facilities::required_int(cmd, args, "position");
            if (!pos) return std::unexpected(pos.error());
            // A position equal to the size is allowed and means the end. Inserting [a, b] at 1
            // into [x, y] gives [x, a, b, y].
            if (*pos < 0 || std::size_t(*pos) > menu.children.size())
                return std::unexpected(cmd + ": position " + std::to_string(*pos) + " is out of range");
            at = std::size_t(*pos);
        }
        menu.children.insert(menu.children.begin() + std::ptrdiff_t(at), items.begin(), items.end());
        return json(nullptr);
    }

    // Takes one child out of the list and answers its description. The node stays a page resource,
    // so it can be added again elsewhere.
    Result remove(const std::string& cmd, Args args, ResourceOwner owner, Node& menu) {
        if (!is_container(menu)) return std::unexpected(cmd + ": resource is not a menu");
        std::size_t at = 0;
        if (cmd == "menu.remove_at") {
            auto pos = facilities::required_int(cmd, args, "position");
            if (!pos) return std::unexpected(pos.error());
            // A position outside the list removes nothing and answers null, whereas an item that
            // is not in the menu is an error.
            if (*pos < 0 || std::size_t(*pos) >= menu.children.size()) return json(nullptr);
            at = std::size_t(*pos);
        } else {
            auto item = lookup(cmd, args, "item", owner);
            if (!item) return std::unexpected(item.error());
            // Compares node identity, not ids. If the item was added more than once, only its
            // first occurrence goes.
            const auto it = std::find(menu.children.begin(), menu.children.end(), *item);
            if (it == menu.children.end()) return std::unexpected(cmd + ": the item is not in this menu");
            at = std::size_t(it - menu.children.begin());
        }
        json removed = describe(*menu.children[at]);
        menu.children.erase(menu.children.begin() + std::ptrdiff_t(at));
        return removed;
    }

    // Builds a menu for one showing, at the given point or at the pointer. It answers as soon as
    // the menu is up; the choice arrives later as an event. Later edits to the nodes do not reach
    // a menu already open.
    Result popup(const bridge::CommandCall& call, const std::string& cmd, Args args, ResourceOwner owner,
                 const std::shared_ptr<Node>& node) {
        if (!is_container(*node)) return std::unexpected(cmd + ": resource is not a menu");
        json target = json::object();
        if (args.contains("window")) target["label"] = args["window"];
        auto window = target_window(call, target);
        if (!window) return std::unexpected(window.error());
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(*window));
        if (!gdk) return std::unexpected(cmd + ": the window is not shown");
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(*window));
        GdkRectangle at{0, 0, 1, 1};
        if (args.contains("at") && !args["at"].is_null()) {
            auto x = facilities::required_int(cmd, args["at"], "x");
            auto y = facilities::required_int(cmd, args["at"], "y");
            if (!x) return std::unexpected(x.error());
            if (!y) return std::unexpected(y.error());
            // GTK counts in logical pixels, so the page's value is divided by the scale factor: x
            // 300 at scale 2 becomes 150.
            at.x = int(*x / scale);
            at.y = int(*y / scale);
        } else {
            GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
            // Without a pointer device the rectangle stays at the window's top left corner.
            if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
                gdk_window_get_device_position(gdk, pointer, &at.x, &at.y, nullptr);
        }
        // The handler of the shown node applies, so a submenu popped up by itself uses its own and
        // not that of the menu it belongs to.
        Click ctx{node, node->handler, owner, *window};
        RenderBudget budget;
        GtkWidget* menu = build_shell(*node, false, ctx, budget, 0);
        gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(*window), nullptr);
        g_signal_connect(menu, "deactivate", G_CALLBACK(destroy_later), nullptr);
        gtk_menu_popup_at_rect(GTK_MENU(menu), gdk, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
        return json(nullptr);
    }

    // Makes the node the menu bar of one window, replacing the bar it had. Only
    // "set_as_window_menu" looks at the window argument; "set_as_app_menu" leaves the choice to
    // target_window.
    Result install(const bridge::CommandCall& call, const std::string& cmd, Args args, ResourceOwner owner,
                   const std::shared_ptr<Node>& node) {
        if (node->kind != Kind::Menu) return std::unexpected(cmd + ": resource is not a menu");
        json target = json::object();
        if (cmd == "menu.set_as_window_menu" && args.contains("window")) target["label"] = args["window"];
        auto window = target_window(call, target);
        if (!window) return std::unexpected(window.error());
        // Must be read before the old entry is erased: it tells whether the window already carries
        // the weak reference, which would otherwise be added again at each install.
        const bool known = std::any_of(g_installed.begin(), g_installed.end(),
                                       [&](const Installed& i) { return i.window == *window; });
        std::erase_if(g_installed, [&](const Installed& i) { return i.window == *window; });
        g_installed.push_back({*window, node, owner});
        if (!known) g_object_weak_ref(G_OBJECT(*window), forget_window, nullptr);
        // Builds the new bar along with all the others; install_bar destroys the window's previous
        // one.
        rebuild_installed();
        return json(nullptr);
    }
};

}  // namespace

std::shared_ptr<Facility> create_menu_facility() { return std::make_shared<MenuFacility>(); }

}  // namespace host::gtk
