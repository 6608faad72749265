// The command bridge on WebView2: the host end of the transport in every web view.
//
// WebMessageReceived of the web view (ICoreWebView2) delivers the messages of its top-level
// documents only; child frames cannot reach it. A message is one string, the calling
// document's token and the call text (web_message.hpp). The calling document's address is the
// message's source as the engine reports it, never anything the message says: the local
// origin's documents report `localapp://host/...` (the custom scheme, local_origin.hpp), and
// an https address of any host is a foreign page. Each message goes to host::dispatch_call on
// the loop's thread, with the window and web view of the window's label as caller.
//
// Answers go back as string web messages (PostWebMessageAsString), on the loop's thread: at
// once when given there, otherwise posted to it through the dispatcher window. The engine
// delivers a posted message to the document the web view shows at that moment
// (ICoreWebView2::PostWebMessageAsString), and the host learns of a new document only at its
// ContentLoading, which comes after the document exists (it follows NavigationStarting and
// SourceChanged). So an answer goes under its caller's token, which only the calling
// document's transport takes, and none is posted once the web view's document count moved on
// since the call came (the caller is gone). The rule of one answer per call is the core's
// (core/bridge/answer_once.hpp); this file gives it the way to the document. A message that names
// no call (not a string, no token, or a text whose call id cannot be read) is answered with a
// refusal whose id is null, which the transport writes to the page's console.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/app/call_dispatch.hpp"
#include "core/bridge/answer_once.hpp"
#include "platform/win32/com_callback.hpp"
#include "platform/win32/native.hpp"
#include "platform/win32/text_conversion.hpp"
#include "platform/win32/web_message.hpp"

namespace host::win32 {
namespace {

// Where one answer goes: the window (by label and serial), the document it was asked in (its
// count and token). The sink of the core's answer channel (core/bridge/answer_once.hpp).
class WebMessageSink final : public bridge::AnswerSink {
  public:
    WebMessageSink(std::shared_ptr<AnswerChannel> channel, const WebWindow& window)
        : channel_(std::move(channel)),
          label_(window.label),
          serial_(window.serial),
          document_(window.document) {}

    void set_token(std::string token) { token_ = std::move(token); }

    void to_loop(std::function<void()> task) override {
        if (::GetCurrentThreadId() == channel_->loop_thread) return task();
        (void)post_task(channel_->dispatcher, std::move(task));
    }
    [[nodiscard]] bool caller_present() const override {
        const WebWindow* window = current_window();
        return window != nullptr && window->view && window->document == document_;
    }
    void deliver(const std::string& text) override {
        WebWindow* window = current_window();
        if (window == nullptr || !window->view) return;
        const std::wstring message = utf8_to_utf16(answer_message(token_, text));
        const HRESULT hr = window->view->PostWebMessageAsString(message.c_str());
        if (FAILED(hr))
            window->app->state.report("an answer could not be passed to window \"" + label_ +
                                      "\": " + hresult_text(hr));
    }

  private:
    [[nodiscard]] WebWindow* current_window() const {
        port::Native* app = channel_->app.load();
        return app == nullptr ? nullptr : app->window(label_, serial_);
    }

    std::shared_ptr<AnswerChannel> channel_;
    std::string label_;
    std::uint64_t serial_ = 0;
    std::uint64_t document_ = 0;
    std::string token_;
};

// A message that names no call: the refusal goes to the document, on this, the loop's thread.
void refuse(WebMessageSink& sink, std::string_view reason) {
    if (sink.caller_present()) sink.deliver(refusal_answer(reason));
}

void handle_message(WebWindow& window, ICoreWebView2WebMessageReceivedEventArgs* args) {
    port::Native& app = *window.app;
    auto sink = std::make_shared<WebMessageSink>(app.answers, window);
    LPWSTR raw_text = nullptr;
    if (FAILED(args->TryGetWebMessageAsString(&raw_text)) || raw_text == nullptr) {
        refuse(*sink, kNotAString);
        return;
    }
    const CoTaskMemPtr<wchar_t> text(raw_text);
    LPWSTR raw_source = nullptr;
    const HRESULT source_read = args->get_Source(&raw_source);
    const CoTaskMemPtr<wchar_t> source(raw_source);
    // Without the engine's word on the sender, the call has no caller address: the empty
    // address does not parse, and the call is refused for it.
    auto read = read_web_message(
        SUCCEEDED(source_read) && source ? std::wstring_view(source.get()) : std::wstring_view(),
        text.get());
    if (!read) {
        refuse(*sink, read.error());
        return;
    }
    const WebMessage& message = *read;
    sink->set_token(message.token);
    const auto answer_for = [&sink](std::uint64_t id) -> std::shared_ptr<bridge::Answer> {
        return std::make_shared<bridge::AnswerOnce>(id, sink);
    };
    const DispatchTarget target = app.state.dispatch_target();
    auto handled = dispatch_call(target, message.page_url, message.call, window.label, window.label,
                                 answer_for);
    if (!handled) refuse(*sink, handled.error());
}

}  // namespace

HRESULT attach_bridge(WebWindow& window) {
    auto handler = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [&window](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            if (args == nullptr) return S_OK;
            try {
                handle_message(window, args);
            } catch (...) {
                // Out of memory on the way in: the transport cannot be told; the page's call
                // stays open, as with a lost message.
                window.app->state.report("a bridge message of window \"" + window.label +
                                         "\" could not be handled");
            }
            return S_OK;
        });
    EventRegistrationToken token{};
    const HRESULT hr = window.view->add_WebMessageReceived(handler.get(), &token);
    if (FAILED(hr)) return hr;
    window.subscriptions.emplace_back(
        [view = window.view.get(), token] { view->remove_WebMessageReceived(token); });
    return S_OK;
}

}  // namespace host::win32
