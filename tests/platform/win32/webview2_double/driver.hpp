// The test double's engine room: its activity log, its scenario and its task queue.
//
// Contract: one Driver per environment, made on the thread that asked for the environment.
// `post(task)` queues a task and returns at once; the tasks run one per window message, in
// the order posted, on that thread's message loop (a message-only window of the double's),
// so no handler of the backend is ever called from inside the call that caused it. `log(entry)`
// appends one JSON line to the file named by KALMORA_WV2_LOG (nothing without it) and
// flushes it at once. `schemes()` are the custom scheme registrations the environment was
// created with. A Driver that cannot make its window reports that through `make`.
#pragma once

#include <windows.h>

#include <cstdio>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "scenario.hpp"

namespace kalmora::wv2double {

// Appends JSON lines to the log file; one open handle, flushed after every line.
class ActivityLog {
  public:
    ActivityLog();  // opens the file of KALMORA_WV2_LOG, if set
    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;
    ~ActivityLog();
    void write(const nlohmann::json& entry);

  private:
    std::FILE* file_ = nullptr;
};

class Driver {
  public:
    using Task = std::move_only_function<void()>;

    [[nodiscard]] static std::expected<std::shared_ptr<Driver>, HRESULT> make(Scenario scenario);
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;
    ~Driver();

    void post(Task task);
    void log(const nlohmann::json& entry) { log_.write(entry); }
    const Scenario& scenario() const { return scenario_; }
    // The custom schemes the environment was created with (its options).
    void set_schemes(std::vector<SchemeRegistration> schemes) { schemes_ = std::move(schemes); }
    const std::vector<SchemeRegistration>& schemes() const { return schemes_; }
    HINSTANCE module() const { return module_; }

  private:
    explicit Driver(Scenario scenario);
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam);
    void run_one();

    Scenario scenario_;
    std::vector<SchemeRegistration> schemes_;
    ActivityLog log_;
    HINSTANCE module_ = nullptr;
    HWND window_ = nullptr;
    std::deque<Task> tasks_;
};

// The module handle of the double's own DLL (for its window classes).
HINSTANCE double_module();

// How often a browser process of this process's environments exited, and how many
// environments were made after such an exit. The runtime's browser process is one per user
// data folder, not per object, so this is the process's, as it is the engine's. Counted by
// process_failed steps of kind 0 and by environment creation, on the loop's thread.
struct BrowserExits {
    int exits = 0;
    int restarts = 0;
};
BrowserExits& browser_exits();

}  // namespace kalmora::wv2double
