// The desktop notifier on Windows toasts (toast_notifier.hpp).
//
// `show` queues the notification and returns at once; a worker thread of the notifier, in a
// multi-threaded COM apartment of its own, hands the toasts to the system in the order they
// were asked for, attributed to the application identifier the notifier was made with (the
// AppUserModelID the program registers at start-up). A toast that cannot be shown (no toast
// service, an identifier the system does not know) is disregarded. The worker is
// started with the first notification; when the notifier goes, toasts still queued are
// dropped and the worker ends after the one in hand, on its own.
//
// A toast does not replace an earlier one here, so tags are honoured as far as a queue can:
// a tagged notification takes the place of one of its tag still waiting, and of the
// notifications of a tag that show progress only the first becomes a toast (a download says
// once that it runs, then its outcome). Clicking a toast does not run its activation.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/win32/text_conversion.hpp"
#include "platform/win32/toast_notifier.hpp"
#include "platform/win32/unique_handle.hpp"
#include "port.hpp"

namespace host::port {
namespace {

struct ToastQueue {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Notification> waiting;
    bool closed = false;
};

void show_queued(const std::shared_ptr<ToastQueue>& queue, const std::wstring& id) noexcept {
    const HRESULT apartment = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    try {
        for (;;) {
            Notification next;
            {
                std::unique_lock held(queue->lock);
                queue->wake.wait(held,
                                 [&queue] { return queue->closed || !queue->waiting.empty(); });
                if (queue->closed) break;
                next = std::move(queue->waiting.front());
                queue->waiting.pop_front();
            }
            if (!id.empty()) (void)win32::show_toast(id, next.title, next.body);
        }
    } catch (...) {
        // Out of memory: the notifications still queued are not shown.
    }
    if (SUCCEEDED(apartment)) ::CoUninitialize();
}

class ToastNotifier final : public Notifier {
  public:
    explicit ToastNotifier(std::string_view application_id)
        : id_(win32::utf8_to_utf16(application_id)) {}
    ToastNotifier(const ToastNotifier&) = delete;
    ToastNotifier& operator=(const ToastNotifier&) = delete;
    ToastNotifier(ToastNotifier&&) = delete;
    ToastNotifier& operator=(ToastNotifier&&) = delete;
    ~ToastNotifier() override {
        {
            const std::lock_guard held(queue_->lock);
            queue_->closed = true;
            queue_->waiting.clear();
        }
        queue_->wake.notify_one();
        // The worker holds the queue itself and may be inside a call to the toast service,
        // which nothing here waits for.
        if (worker_.joinable()) worker_.detach();
    }

    void show(Notification notification) override {
        {
            const std::lock_guard held(queue_->lock);
            if (!notification.tag.empty()) {
                if (notification.progress && !progress_shown_.insert(notification.tag).second)
                    return;
                std::erase_if(queue_->waiting, [&notification](const Notification& waiting) {
                    return waiting.tag == notification.tag;
                });
            }
            queue_->waiting.push_back(std::move(notification));
        }
        if (!worker_.joinable()) worker_ = std::thread(show_queued, queue_, id_);
        queue_->wake.notify_one();
    }

  private:
    std::wstring id_;
    std::shared_ptr<ToastQueue> queue_ = std::make_shared<ToastQueue>();
    std::set<std::string> progress_shown_;  // tags whose progress became a toast
    std::thread worker_;
};

}  // namespace

std::unique_ptr<Notifier> create_notifier(std::string_view application_id,
                                          std::string_view /*application_name*/) {
    // A toast names its sender by the identifier's registration (its DisplayName).
    return std::make_unique<ToastNotifier>(application_id);
}

}  // namespace host::port
