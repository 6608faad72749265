// RAII owners for GLib/GObject resources used by the GTK backend.
//
// Contract: GObjectPtr<T> owns one strong reference (g_object_unref on destruction);
// `adopt` takes over a reference the caller already owns, `ref` adds one. GErrorPtr frees a
// GError; GCharPtr frees a g_malloc'd string; GVariantPtr drops one reference to a GVariant
// (give it only owned or sunk references, never a floating one). None of them is
// thread-affine beyond what the wrapped object is.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace host::gtk {

template <class T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    static GObjectPtr ref(T* object) {
        if (object) g_object_ref(object);
        return GObjectPtr(object);
    }
    GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
        if (object_) g_object_ref(object_);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectPtr() {
        if (object_) g_object_unref(object_);
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    explicit GObjectPtr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GMainLoopDeleter {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
using GMainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopDeleter>;

struct GVariantDeleter {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

// "<what>: <message>" for a GError, or "<what>" when there is none.
inline std::string describe(const char* what, const GError* error) {
    std::string out = what;
    if (error && error->message) {
        out += ": ";
        out += error->message;
    }
    return out;
}

}  // namespace host::gtk
