/*
 * Shows a toast through Windows Runtime factories. The manager's factory gives a notifier for the
 * application identifier, the two texts become an XML document, the notification factory wraps
 * that document in a toast, and the notifier shows it. Each step needs the result of earlier ones,
 * so the first failure ends the chain and its HRESULT is returned.
 */
#include "platform/win32/toast_notifier.hpp"

#include <roapi.h>

#include "platform/win32/com_ptr.hpp"
#include "platform/win32/text_conversion.hpp"
#include "platform/win32/toast_abi.hpp"
#include "platform/win32/toast_xml.hpp"

namespace host::win32 {

namespace abi = winrt_abi;

namespace {

// T and iid must name the same interface: the factory is written through a void**, so the compiler
// cannot catch a mismatch.
template <class T>
[[nodiscard]] std::expected<ComPtr<T>, HRESULT> activation_factory(const wchar_t* class_name,
                                                                   const IID& iid) {
    auto name = HString::from(class_name);
    if (!name) return std::unexpected(name.error());
    ComPtr<T> factory;
    const HRESULT hr =
        ::RoGetActivationFactory(name->get(), iid, reinterpret_cast<void**>(factory.put()));
    if (FAILED(hr)) return std::unexpected(hr);
    return factory;
}

// One object is seen through three interfaces here: it is activated as IInspectable, filled
// through IXmlDocumentIO and returned as the IXmlDocument that the notification factory takes.
[[nodiscard]] std::expected<ComPtr<abi::IXmlDocument>, HRESULT> load_document(
    std::wstring_view xml) {
    auto class_name = HString::from(abi::kXmlDocumentClass);
    if (!class_name) return std::unexpected(class_name.error());
    ComPtr<IInspectable> instance;
    HRESULT hr = ::RoActivateInstance(class_name->get(), instance.put());
    if (FAILED(hr)) return std::unexpected(hr);
    auto io = instance.query<abi::IXmlDocumentIO>(abi::kIID_IXmlDocumentIO);
    if (!io) return std::unexpected(io.error());
    auto text = HString::from(xml);
    if (!text) return std::unexpected(text.error());
    // LoadXml parses the text and fails on malformed XML, so the title and body must already be
    // escaped.
    hr = (*io)->LoadXml(text->get());
    if (FAILED(hr)) return std::unexpected(hr);
    return instance.query<abi::IXmlDocument>(abi::kIID_IXmlDocument);
}

}  // namespace

std::expected<void, HRESULT> show_toast(std::wstring_view app_id, std::string_view title,
                                        std::string_view body) {
    // The notifier is made before the document, so a system without the toast service fails here
    // before any XML is built.
    auto manager = activation_factory<abi::IToastNotificationManagerStatics>(
        abi::kToastNotificationManagerClass, abi::kIID_IToastNotificationManagerStatics);
    if (!manager) return std::unexpected(manager.error());
    auto id = HString::from(app_id);
    if (!id) return std::unexpected(id.error());
    ComPtr<abi::IToastNotifier> notifier;
    HRESULT hr = (*manager)->CreateToastNotifierWithId(id->get(), notifier.put());
    if (FAILED(hr)) return std::unexpected(hr);

    // The temporary UTF-16 text outlives the call, so the view passed to load_document stays valid
    // while it is parsed.
    auto document = load_document(utf8_to_utf16(toast_xml(title, body)));
    if (!document) return std::unexpected(document.error());
    auto factory = activation_factory<abi::IToastNotificationFactory>(
        abi::kToastNotificationClass, abi::kIID_IToastNotificationFactory);
    if (!factory) return std::unexpected(factory.error());
    ComPtr<abi::IToastNotification> toast;
    hr = (*factory)->CreateToastNotification(document->get(), toast.put());
    if (FAILED(hr)) return std::unexpected(hr);
    hr = notifier->Show(toast.get());
    if (FAILED(hr)) return std::unexpected(hr);
    return {};
}

}  // namespace host::win32
