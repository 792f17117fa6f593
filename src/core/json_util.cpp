/*
 * Reads Json values whose shape isn't known beforehand: a missing key or a wrong type comes back
 * as a null pointer, a fallback or an empty optional. The typed finders and string helpers build
 * on `find`, which returns a pointer into the tree rather than a copy. Further helpers judge
 * emptiness and truth, turn values or typed text into integers, compare trees, and filter lists by
 * id. `first_characters` shortens text without splitting a surrogate pair.
 */
#include "core/json_util.h"

#include <cmath>
#include <limits>

namespace jsonutil {

const Json* find(const Json& obj, std::string_view key) {
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

Json* find(Json& obj, std::string_view key) {
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

const Json* find_object(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    return v && v->is_object() ? v : nullptr;
}

Json* find_object(Json& obj, std::string_view key) {
    Json* v = find(obj, key);
    return v && v->is_object() ? v : nullptr;
}

const Json* find_array(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    return v && v->is_array() ? v : nullptr;
}

Json* find_array(Json& obj, std::string_view key) {
    Json* v = find(obj, key);
    return v && v->is_array() ? v : nullptr;
}

const std::string* find_string(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    return v && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
}

std::string str_or(const Json& obj, std::string_view key, const std::string& fallback) {
    const std::string* s = find_string(obj, key);
    return s ? *s : fallback;
}

bool is_nonempty_str(const Json* value) {
    return value && value->is_string() && !value->get_ref<const std::string&>().empty();
}

bool is_nonempty_str(const Json& obj, std::string_view key) {
    return is_nonempty_str(find(obj, key));
}

// Zero and `false` count as content here, unlike in `truthy`, where both are false.
bool is_empty(const Json* value) {
    if (!value || value->is_null())
        return true;
    if (value->is_string())
        return value->get_ref<const std::string&>().empty();
    if (value->is_array() || value->is_object())
        return value->empty();
    return false;
}

bool is_true(const Json* value) {
    return value && value->is_boolean() && value->get<bool>();
}

bool truthy(const Json* value) {
    if (!value)
        return false;
    switch (value->type()) {
    case Json::value_t::boolean:
        return value->get<bool>();
    case Json::value_t::number_integer:
        return value->get<long long>() != 0;
    case Json::value_t::number_unsigned:
        return value->get<unsigned long long>() != 0;
    case Json::value_t::number_float:
        return value->get<double>() != 0.0;
    case Json::value_t::string:
    case Json::value_t::array:
    case Json::value_t::object:
        // The library's `empty()` is false for any string, even "", because it counts a string as
        // one element. Hence the separate test of the text itself.
        return !value->empty() && !(value->is_string() && value->get_ref<const std::string&>().empty());
    default:
        return false;
    }
}

std::string text_of(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string:
        return value.get_ref<const std::string&>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
    case Json::value_t::boolean:
        // Gives the JSON spelling, such as `12` or `true`. Null, arrays and objects fall to the
        // empty string below.
        return value.dump();
    default:
        return {};
    }
}

std::string text_of(const Json* value) {
    return value ? text_of(*value) : std::string();
}

std::optional<long long> int_value(const Json* value) {
    if (!value)
        return std::nullopt;
    switch (value->type()) {
    case Json::value_t::number_integer:
        return value->get<long long>();
    case Json::value_t::number_unsigned: {
        const auto u = value->get<unsigned long long>();
        // A value above 2^63 - 1 has no `long long` equivalent, and the cast would turn it
        // negative.
        if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        return static_cast<long long>(u);
    }
    case Json::value_t::number_float: {
        const double d = value->get<double>();
        // -2^63 and 2^63 are exact doubles: the range check itself rounds nothing.
        constexpr double lower = -9223372036854775808.0;
        constexpr double upper = 9223372036854775808.0;
        // 3.0 gives 3, while 3.5, infinity and NaN give nothing. The upper bound is excluded since
        // 2^63 is one past the largest `long long`; the lower one, -2^63, fits.
        if (!std::isfinite(d) || d != std::trunc(d) || d < lower || d >= upper)
            return std::nullopt;
        return static_cast<long long>(d);
    }
    default:
        return std::nullopt;
    }
}

bool equal_by_value(const Json& a, const Json& b) {
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            // Looking members up by key makes their order irrelevant. With equal sizes, finding
            // each key of `a` in `b` also rules out extra keys in `b`. Array elements, by
            // contrast, are compared position by position.
            auto other = b.find(it.key());
            if (other == b.end() || !equal_by_value(it.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!equal_by_value(a[i], b[i]))
                return false;
        return true;
    }
    if (a.is_object() || b.is_object() || a.is_array() || b.is_array())
        return false;
    // The library compares numbers across their types, so 1 and 1.0 are equal.
    return a == b;
}

std::optional<long long> parse_int(const QString& text, bool accept_fullwidth) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    const QChar first = t.at(0);
    if (first == u'+' || first == u'-' || (accept_fullwidth && (first == u'＋' || first == u'－'))) {
        negative = first == u'-' || first == u'－';
        i = 1;
    }
    // A sign alone is no number. Blanks after the sign are refused too, by the digit test in the
    // loop.
    if (i >= t.size())
        return std::nullopt;
    // Accumulate as a negative number so that the minimum value fits.
    long long value = 0;
    constexpr long long min = std::numeric_limits<long long>::min();
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (accept_fullwidth && c >= u'０' && c <= u'９')
            digit = c - u'０';
        else
            return std::nullopt;
        // Tests before multiplying, as signed overflow is undefined. The division rounds toward
        // zero, which gives the smallest `value` that still has room for the digit. With `value`
        // at -922337203685477580, digit 8 passes and reaches the minimum exactly; for digit 9 the
        // limit is -922337203685477579, so it is refused.
        if (value < (min + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // Text for 9223372036854775808 without a minus gets this far, but the minimum has no
        // positive counterpart and negating it would overflow.
        if (value == min)
            return std::nullopt;
        value = -value;
    }
    return value;
}

Json entries_with_id(const Json& list, std::string_view id_key) {
    if (!list.is_array())
        return list;
    Json kept = Json::array();
    for (const Json& entry : list) {
        // A string entry is its own id. Entries that are neither strings nor objects have no id
        // and are left out.
        const Json* id = entry.is_string() ? &entry : find(entry, id_key);
        if (is_nonempty_str(id))
            kept.push_back(entry);
    }
    return kept;
}

bool drop_entries_without_id(Json* list, std::string_view id_key) {
    if (!list || !list->is_array())
        return false;
    Json kept = entries_with_id(*list, id_key);
    // Filtering can only shorten the list, so an equal size means nothing was dropped and `list`
    // stays untouched.
    if (kept.size() == list->size())
        return false;
    *list = std::move(kept);
    return true;
}

QString first_characters(const QString& text, int count) {
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken) {
        // A surrogate pair counts as one character but takes two units: for "a😀b" and a count of
        // 2, `end` goes 1, then 3. An unpaired surrogate counts as one unit, and a count of zero
        // or less gives empty text.
        const bool pair = text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

} // namespace jsonutil
