// Typed reads of the packet module's option list, as the job-stream parameters use them:
// keys compared without regard to case, numbers read as base-10 text (sign and leading digits,
// 0 without digits), fractions as decimal text.
#pragma once

#include <strings.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "pkmodule/option_list.h"
#include "pkmodule/value_tables.h"

struct OptionReader {
    const OptionList *options;

    // The value of a key, or none.
    std::optional<std::string> value(std::string_view key) const {
        return option_value(options, key);
    }
    // True when the key exists, whatever its value.
    bool present(std::string_view key) const { return option_present(options, key); }
    // True when the key's value equals `text` without regard to case.
    bool is(std::string_view key, const char *text) const {
        const auto v = value(key);
        return v && ::strcasecmp(v->c_str(), text) == 0;
    }
    // The key's value as a whole number, or the fallback when absent.
    long number(std::string_view key, long fallback = 0) const {
        const auto v = value(key);
        return v ? std::strtol(v->c_str(), nullptr, 10) : fallback;
    }
    // The key's value as a decimal fraction, or the fallback when absent.
    double fraction(std::string_view key, double fallback) const {
        const auto v = value(key);
        return v ? std::strtod(v->c_str(), nullptr) : fallback;
    }
    // A copy of the table row value of the key's value, or none.
    template <typename V>
    std::optional<V> lookup(std::string_view key, std::span<const ValueRow<V>> table) const {
        const auto v = value(key);
        if (!v) {
            return std::nullopt;
        }
        const V *row = find_value(table, *v);
        return row != nullptr ? std::optional<V>(*row) : std::nullopt;
    }
    // The 8-bit code of the key's value, 0 when absent or unmatched.
    uint8_t code(std::string_view key, CodeTable table) const {
        return lookup(key, table).value_or(0);
    }
};
