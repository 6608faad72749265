#include "core/bridge/deep_value.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace host::bridge {
namespace {

using nlohmann::json;

constexpr std::uint8_t kDeepValueSubtype = 0xde;

// SAX consumer that builds the document like the library's own DOM builder, down to
// `max_depth` levels; deeper containers are counted through and become one marker each.
class DepthLimitedBuilder {
  public:
    explicit DepthLimitedBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

    bool null() { return put(json(nullptr)); }
    bool boolean(bool value) { return put(json(value)); }
    bool number_integer(json::number_integer_t value) { return put(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return put(json(value)); }
    bool number_float(json::number_float_t value, const json::string_t&) {
        return put(json(value));
    }
    bool string(json::string_t& value) { return put(json(std::move(value))); }
    bool binary(json::binary_t& value) { return put(json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_array() { return close(); }

    bool key(json::string_t& name) {
        if (skipping_ == 0) slot_ = &(*open_.back())[std::move(name)];
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

    json take() { return std::move(root_); }
    std::size_t replaced() const { return replaced_; }

  private:
    // Stores `value` where the parser is (the root, the next array element, or the member
    // of the last key) and returns where it went.
    json* place(json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }

    bool put(json value) {
        if (skipping_ == 0) place(std::move(value));
        return true;
    }

    bool open(json::value_t type) {
        if (skipping_ > 0) {
            ++skipping_;
        } else if (open_.size() == max_depth_) {
            skipping_ = 1;
        } else {
            open_.push_back(place(json(type)));
        }
        return true;
    }

    bool close() {
        if (skipping_ > 0) {
            if (--skipping_ == 0) {
                place(deep_value_marker());
                ++replaced_;
            }
        } else {
            open_.pop_back();
        }
        return true;
    }

    std::size_t max_depth_;
    json root_;
    // The containers being filled, outermost first. A pointer stays valid while its
    // container is open: only the innermost open container grows.
    std::vector<json*> open_;
    json* slot_ = nullptr;      // the member of the last key in the innermost open object
    std::size_t skipping_ = 0;  // levels open inside a container that is being skipped
    std::size_t replaced_ = 0;
};

}  // namespace

json deep_value_marker() {
    return json::binary(json::binary_t::container_type{}, kDeepValueSubtype);
}

bool is_deep_value(const json& value) {
    if (!value.is_binary()) return false;
    const auto& binary = value.get_binary();
    return binary.has_subtype() && binary.subtype() == kDeepValueSubtype;
}

bool contains_deep_value(const json& value) {
    std::vector<const json*> todo{&value};
    while (!todo.empty()) {
        const json* next = todo.back();
        todo.pop_back();
        if (is_deep_value(*next)) return true;
        if (next->is_structured()) {
            for (const auto& child : *next) todo.push_back(&child);
        }
    }
    return false;
}

std::expected<DepthLimitedValue, std::string> parse_depth_limited(std::string_view text,
                                                                  std::size_t max_depth) {
    DepthLimitedBuilder builder(max_depth);
    if (!json::sax_parse(text.begin(), text.end(), &builder))
        return std::unexpected("message is not valid JSON");
    return DepthLimitedValue{builder.take(), builder.replaced()};
}

}  // namespace host::bridge
