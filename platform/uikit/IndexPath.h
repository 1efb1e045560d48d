/*
 * Sorts and compares index paths by section first and row second, which is the order of the
 * members, and hashes them for unordered containers.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <string>

namespace ui {

// A row (table) or item (collection) in a section. Ordered by section, then row.
struct IndexPath {
    long section = 0;
    long row = 0;

    constexpr IndexPath() = default;
    // Arguments come row first and section second, though the members are stored section first.
    constexpr IndexPath(long row_, long section_) : section(section_), row(row_) {}
    static constexpr IndexPath indexPathForRow(long row, long section) { return {row, section}; }
    static constexpr IndexPath indexPathForItem(long item, long section) { return {item, section}; }

    long item() const { return row; }
    auto operator<=>(const IndexPath&) const = default;
    bool operator==(const IndexPath&) const = default;
    std::string describe() const { return "{" + std::to_string(section) + ", " + std::to_string(row) + "}"; }
};

struct IndexPathHash {
    std::size_t operator()(const IndexPath& p) const {
        // Scaling the section's hash before the xor makes swapping section and row change the
        // result, unlike a plain xor.
        return std::hash<long>{}(p.section) * 1000003u ^ std::hash<long>{}(p.row);
    }
};

}  // namespace ui
