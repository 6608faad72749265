// The port's desktop services on the Windows shell: opening addresses with their default
// program (the shell's execute operation, shell_opener.hpp), revealing files in Explorer
// (SHOpenFolderAndSelectItems, one Explorer window per folder with its items selected; paths
// must be absolute), the user's known folders and the current directory.
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/native.hpp"
#include "platform/win32/shell_opener.hpp"
#include "platform/win32/text_conversion.hpp"

namespace host::port {
namespace {

using ItemList = win32::CoTaskMemPtr<ITEMIDLIST>;

// The items of one folder, to be shown together.
struct FolderItems {
    // An absolute item list, the key by which items are grouped.
    ItemList folder;
    // Absolute lists too; the child part is taken from each one's end when the folder is shown.
    std::vector<ItemList> items;
};

// Gives an empty string when the folder is unknown or its path cannot be converted.
std::string known_folder(const KNOWNFOLDERID& id) {
    PWSTR raw = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
    // Takes ownership before the result is tested, since the shell's buffer has to be freed by the
    // caller on failure as well.
    const win32::CoTaskMemPtr<wchar_t> path(raw);
    if (FAILED(hr) || !path) return {};
    return win32::utf16_to_utf8(path.get()).value_or("");
}

std::string temp_folder() {
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
    // Zero means failure; a length beyond the buffer is the size needed, with no usable path
    // written.
    if (length == 0 || length > MAX_PATH) return {};
    // Trailing separators are cut, but not below three characters: "C:\Temp\" becomes "C:\Temp",
    // while "C:\" keeps the backslash that makes it a root.
    std::wstring text(path, length);
    while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
    return win32::utf16_to_utf8(text).value_or("");
}

// Groups the paths by folder; an error text when one cannot be revealed.
std::expected<std::vector<FolderItems>, std::string> group_by_folder(
    const std::vector<std::string>& paths) {
    std::vector<FolderItems> groups;
    for (const auto& path : paths) {
        const std::wstring wide = win32::utf8_to_utf16(path);
        // The shell calls read up to the first NUL, so a path with one inside would otherwise be
        // cut short and name something else.
        if (path.empty() || path.find('\0') != std::string::npos ||
            ::PathIsRelativeW(wide.c_str()) != FALSE)
            return std::unexpected("cannot reveal \"" + path + "\": the path must be absolute");
        PIDLIST_ABSOLUTE raw_item = nullptr;
        const HRESULT hr = ::SHParseDisplayName(wide.c_str(), nullptr, &raw_item, 0, nullptr);
        ItemList item(raw_item);
        if (FAILED(hr) || !item)
            return std::unexpected("cannot reveal \"" + path + "\": " + win32::hresult_text(hr));
        // ILRemoveLastID shortens the list in place, so the folder is made from a clone and the
        // item keeps its full list. It returns FALSE for an empty list, which has no parent.
        ItemList folder(::ILClone(item.get()));
        if (!folder || ::ILRemoveLastID(folder.get()) == FALSE)
            return std::unexpected("cannot reveal \"" + path + "\": it has no folder");
        // Groups keep the order in which their folders first appear: C:\a\x, C:\b\y, C:\a\z give
        // two groups, the first holding x and z.
        auto group = std::find_if(groups.begin(), groups.end(), [&folder](const FolderItems& g) {
            return ::ILIsEqual(g.folder.get(), folder.get()) != FALSE;
        });
        if (group == groups.end()) {
            groups.push_back({std::move(folder), {}});
            // push_back may move the vector's storage, so the iterator is taken anew.
            group = std::prev(groups.end());
        }
        group->items.push_back(std::move(item));
    }
    return groups;
}

}  // namespace

std::expected<void, HostError> open_with_default(std::string_view uri) {
    if (uri.find('\0') != std::string_view::npos)
        return std::unexpected(HostError{"address contains a NUL character"});
    if (auto opened = win32::open_with_default(uri); !opened)
        return std::unexpected(
            HostError{"cannot open the address: " + win32::hresult_text(opened.error())});
    return {};
}

// Calls `done` once, before returning. Every path is resolved before a window opens, so one bad
// path shows nothing; a failure while showing a later folder leaves the earlier windows open. An
// empty list succeeds.
void reveal_items(const std::vector<std::string>& paths,
                  std::function<void(std::expected<void, std::string>)> done) {
    const auto callback = std::move(done);
    auto groups = group_by_folder(paths);
    if (!groups) return callback(std::unexpected(std::move(groups.error())));
    for (const auto& group : *groups) {
        std::vector<PCUITEMID_CHILD> children;
        children.reserve(group.items.size());
        // ILFindLastID points into the item's own list without copying, so `groups` has to stay
        // alive and unchanged until the shell call returns.
        for (const auto& item : group.items) children.push_back(::ILFindLastID(item.get()));
        const HRESULT hr = ::SHOpenFolderAndSelectItems(
            group.folder.get(), static_cast<UINT>(children.size()), children.data(), 0);
        if (FAILED(hr))
            return callback(std::unexpected("the file manager could not show the items: " +
                                            win32::hresult_text(hr)));
    }
    callback({});
}

// Folders that cannot be found stay empty strings rather than failing the whole call.
// Configuration shares the roaming folder with data, and state shares the local one with cache.
facilities::BaseDirectories base_directories() {
    facilities::BaseDirectories b;
    b.home = known_folder(FOLDERID_Profile);
    b.data = known_folder(FOLDERID_RoamingAppData);
    b.config = b.data;
    b.cache = known_folder(FOLDERID_LocalAppData);
    b.state = b.cache;
    b.temp = temp_folder();
    b.desktop = known_folder(FOLDERID_Desktop);
    b.documents = known_folder(FOLDERID_Documents);
    b.download = known_folder(FOLDERID_Downloads);
    b.music = known_folder(FOLDERID_Music);
    b.pictures = known_folder(FOLDERID_Pictures);
    b.public_share = known_folder(FOLDERID_Public);
    b.templates = known_folder(FOLDERID_Templates);
    b.videos = known_folder(FOLDERID_Videos);
    return b;
}

std::string current_directory() {
    // With no buffer the call returns the size including the terminator; the second call returns
    // the length without it. For "C:\Temp" these are 8 and 7.
    const DWORD length = ::GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return {};
    std::wstring path(length, L'\0');
    const DWORD written = ::GetCurrentDirectoryW(length, path.data());
    // Were the directory changed to a longer one between the calls, `written` would be a required
    // size, not below `length`, and the result is empty.
    path.resize(written < length ? written : 0);
    return win32::utf16_to_utf8(path).value_or("");
}

}  // namespace host::port
