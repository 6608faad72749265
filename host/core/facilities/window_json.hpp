// The JSON forms of points, extents and monitors in the facilities' answers.
//
// Contract: a point is {x, y}, an extent {width, height} (whole numbers); a monitor is
// {name (null when unknown), position, size, workArea: {position, size}, scaleFactor}.
#pragma once

#include <nlohmann/json.hpp>

#include "port.hpp"

namespace host::facilities {

[[nodiscard]] inline nlohmann::json point_json(port::Point p) {
    return {{"x", p.x}, {"y", p.y}};
}

[[nodiscard]] inline nlohmann::json extent_json(port::Extent e) {
    return {{"width", e.width}, {"height", e.height}};
}

[[nodiscard]] inline nlohmann::json monitor_json(const port::Monitor& m) {
    return {{"name", m.name ? nlohmann::json(*m.name) : nlohmann::json(nullptr)},
            {"position", point_json(m.position)},
            {"size", extent_json(m.size)},
            {"workArea",
             {{"position", point_json(m.work_position)}, {"size", extent_json(m.work_size)}}},
            {"scaleFactor", m.scale_factor}};
}

}  // namespace host::facilities
