#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

// One column's value in a change set or a copyWith argument: absent (the column is not written),
// or present. For a nullable column T is std::optional<…>, so present may also mean NULL:
//   ColumnValue<std::optional<QString>> a;              // absent
//   ColumnValue<std::optional<QString>> b = u"x"_s;     // present, "x"
//   ColumnValue<std::optional<QString>> c = std::nullopt; // present, NULL
template <typename T>
class ColumnValue {
public:
    using ValueType = T;

    ColumnValue() = default;

    template <typename U>
    requires(!std::same_as<std::remove_cvref_t<U>, ColumnValue>) &&
        std::constructible_from<T, U&&> ColumnValue(U&& value)
        : value_(std::in_place, std::forward<U>(value))
    {}

    static ColumnValue absent() { return {}; }

    bool present() const { return value_.has_value(); }
    // Only when present().
    const T& value() const { return *value_; }

    bool operator==(const ColumnValue&) const = default;

private:
    std::optional<T> value_;
};
