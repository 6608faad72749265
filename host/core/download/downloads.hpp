// The downloads of one application: where each is written, the name it ends with, and what
// the user is told.
//
// Contract: the backend announces each download of its engine with an id of its choosing
// (unique while the application runs) and the file name the server or page suggested.
//  - `begin` makes the partial file the engine is to write, in the download folder, for the
//    safe form of that name (file_name.hpp, download_folder.hpp), and answers its path; or
//    why none could be made, in which case the download has failed (the user is told) and
//    the backend cancels it.
//  - `progress` reports the bytes written so far (and the total, when known). A download still
//    running kProgressDelay after `begin` shows its progress in a notification, updated at
//    most once per kProgressInterval; its outcome's notification replaces it.
//  - `finish`: the engine has written the whole file. It takes its final name (never
//    replacing a file) and a notification names it; activating that notification shows the
//    file in the file manager.
//  - `fail`: the download ended without its file (the network, the disk, or cancelled). The
//    partial file is removed and a notification says so.
// Each download ends in one notification of its outcome. Calls with an id that is not running
// (never begun, or ended) do nothing, so an engine that reports an end twice is harmless.
// Event loop thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "port.hpp"

namespace host::download {

using Clock = std::chrono::steady_clock;

inline constexpr Clock::duration kProgressDelay = std::chrono::seconds(2);
inline constexpr Clock::duration kProgressInterval = std::chrono::seconds(1);

enum class Failure { network, disk, cancelled };

// What the tracker needs of the desktop; `create` wires them to the port.
struct Services {
    std::function<void(port::Notification)> notify;
    std::function<void(const std::filesystem::path&)> reveal;
    std::function<Clock::time_point()> now;
};

class Downloads {
  public:
    Downloads(std::filesystem::path folder, Services services);

    [[nodiscard]] std::expected<std::filesystem::path, std::string> begin(
        std::uint64_t id, std::string_view suggested_name);
    void progress(std::uint64_t id, std::uint64_t received, std::optional<std::uint64_t> total);
    void finish(std::uint64_t id);
    void fail(std::uint64_t id, Failure why);

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

  private:
    struct Running {
        std::string name;  // the safe name asked for
        std::filesystem::path partial;
        Clock::time_point started;
        std::optional<Clock::time_point> last_shown;
    };

    void tell(std::uint64_t id, port::Notification notification);

    std::filesystem::path folder_;
    Services services_;
    std::map<std::uint64_t, Running> running_;
};

// The tracker for this desktop: the user's download folder (the home folder where the
// desktop names none), the port's notifier for the application `app`, its file manager and
// the steady clock.
[[nodiscard]] std::unique_ptr<Downloads> create(const AppManifest& app);

}  // namespace host::download
