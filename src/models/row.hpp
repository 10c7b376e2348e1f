#pragma once
// One row of a result, read by column name or by position. A NULL, a missing
// column or a position past the end all read as the zero value of the type
// asked for, which is how records treat NULL columns.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace models {

class row {
public:
    /// NULL, integer, FLOAT, DOUBLE/DECIMAL, or bytes (text, dates, blobs).
    using cell = std::variant<std::monostate, std::int64_t, float, double, std::string>;

    row() = default;
    row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<cell> cells)
        : columns_(std::move(columns)), cells_(std::move(cells)) {}

    std::size_t size() const noexcept { return cells_.size(); }
    /// Position of `column` (exact name as the server reports it), or -1.
    std::ptrdiff_t index_of(std::string_view column) const noexcept;

    bool is_null(std::string_view column) const noexcept;
    bool is_null(std::size_t index) const noexcept;

    /// Integers as they are; reals truncated; text parsed as a decimal
    /// integer (0 when it is none).
    std::int64_t i64(std::string_view column) const;
    std::int64_t i64(std::size_t index) const;
    double f64(std::string_view column) const;
    double f64(std::size_t index) const;
    float f32(std::string_view column) const;
    float f32(std::size_t index) const;
    /// Bytes as stored; numbers in their decimal form.
    std::string str(std::string_view column) const;
    std::string str(std::size_t index) const;

    const std::vector<cell>& cells() const noexcept { return cells_; }

private:
    const cell* find(std::string_view column) const noexcept;
    const cell* at(std::size_t index) const noexcept;

    std::shared_ptr<const std::vector<std::string>> columns_;
    std::vector<cell> cells_;
};

}  // namespace models
