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
// since the call came (the caller is gone). An Answer dropped without
// answering rejects its call. A message that names no call (not a string, no token, or a text
// whose call id cannot be read) is answered with a refusal whose id is null, which the
// transport writes to the page's console.
#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "core/app/call_dispatch.hpp"
#include "core/bridge/invoke_message.hpp"
#include "platform/win32/com_callback.hpp"
#include "platform/win32/native.hpp"
#include "platform/win32/text_conversion.hpp"
#include "platform/win32/web_message.hpp"

namespace host::win32 {
namespace {

// Where one answer goes: the window (by label and serial), the document it was asked in (its
// count and token).
struct AnswerRoute {
    std::shared_ptr<AnswerChannel> channel;
    std::string label;
    std::uint64_t serial = 0;
    std::uint64_t document = 0;
    std::string token;
};

// On the loop's thread: posts the text to the document, if it is still there.
void deliver(const AnswerRoute& route, const std::string& text) {
    port::Native* app = route.channel->app.load();
    if (app == nullptr) return;
    WebWindow* window = app->window(route.label, route.serial);
    if (window == nullptr || !window->view || window->document != route.document) return;
    const std::wstring message = utf8_to_utf16(answer_message(route.token, text));
    const HRESULT hr = window->view->PostWebMessageAsString(message.c_str());
    if (FAILED(hr))
        app->state.report("an answer could not be passed to window \"" + route.label +
                          "\": " + hresult_text(hr));
}

void send(const AnswerRoute& route, std::string text) {
    if (::GetCurrentThreadId() == route.channel->loop_thread) return deliver(route, text);
    (void)post_task(route.channel->dispatcher,
                    [route, text = std::move(text)] { deliver(route, text); });
}

// The answer channel of one call: answers once; dropped unanswered, it rejects the call.
class WebMessageAnswer final : public bridge::Answer {
  public:
    WebMessageAnswer(std::uint64_t id, AnswerRoute route) : id_(id), route_(std::move(route)) {}
    WebMessageAnswer(const WebMessageAnswer&) = delete;
    WebMessageAnswer& operator=(const WebMessageAnswer&) = delete;
    WebMessageAnswer(WebMessageAnswer&&) = delete;
    WebMessageAnswer& operator=(WebMessageAnswer&&) = delete;
    ~WebMessageAnswer() override {
        try {
            if (!answered_.exchange(true)) send(route_, bridge::encode_reject(id_, kDropped));
        } catch (...) {
            // Out of memory while rejecting: the page's call stays open; nothing else to do.
        }
    }

    void resolve(nlohmann::json value) override {
        if (answered_.exchange(true)) return;
        send(route_, bridge::encode_resolve(id_, value));
    }
    void reject(std::string message) override {
        if (answered_.exchange(true)) return;
        send(route_, bridge::encode_reject(id_, message));
    }

  private:
    static constexpr std::string_view kDropped = "the command ended without an answer";
    std::uint64_t id_;
    AnswerRoute route_;
    std::atomic<bool> answered_{false};
};

void handle_message(WebWindow& window, ICoreWebView2WebMessageReceivedEventArgs* args) {
    port::Native& app = *window.app;
    AnswerRoute route{app.answers, window.label, window.serial, window.document, {}};
    LPWSTR raw_text = nullptr;
    if (FAILED(args->TryGetWebMessageAsString(&raw_text)) || raw_text == nullptr) {
        send(route, refusal_answer(kNotAString));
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
        send(route, refusal_answer(read.error()));
        return;
    }
    const WebMessage& message = *read;
    route.token = message.token;
    const auto answer_for = [&route](std::uint64_t id) -> std::shared_ptr<bridge::Answer> {
        return std::make_shared<WebMessageAnswer>(id, route);
    };
    const DispatchTarget target = app.state.dispatch_target();
    auto handled = dispatch_call(target, message.page_url, message.call, window.label, window.label,
                                 answer_for);
    if (!handled) send(route, refusal_answer(handled.error()));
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
