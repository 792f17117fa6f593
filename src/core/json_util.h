#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "core/json.h"

// Small readers of the document tree. Non-const operator[] inserts missing keys,
// and value() throws on null, so reading goes through these instead.
namespace jsonutil {

// The member `key` of `obj`, or nullptr when `obj` is no object or lacks it.
const Json* find(const Json& obj, std::string_view key);
Json* find(Json& obj, std::string_view key);

// The member as an object / array / string, or nullptr when it is missing or of
// another type.
const Json* find_object(const Json& obj, std::string_view key);
Json* find_object(Json& obj, std::string_view key);
const Json* find_array(const Json& obj, std::string_view key);
Json* find_array(Json& obj, std::string_view key);
const std::string* find_string(const Json& obj, std::string_view key);

// A string member, or `fallback` when missing, null or not a string.
std::string str_or(const Json& obj, std::string_view key, const std::string& fallback = {});

// True when the member is a string holding at least one character.
bool is_nonempty_str(const Json& obj, std::string_view key);
bool is_nonempty_str(const Json* value);

// "Empty" as the records use it: missing (nullptr), null, "", [] or {}.
// 0, 0.0 and false are values.
bool is_empty(const Json* value);

// Exactly the boolean true (1 is not true).
bool is_true(const Json* value);

// A flag read the lenient way: true, a non-zero number, a non-empty string or
// container. Missing and null are false.
bool truthy(const Json* value);

// Text of a scalar as shown to the user: strings as they are, numbers in decimal
// ("12", "12.5"), booleans "true"/"false", null and containers "".
std::string text_of(const Json& value);
std::string text_of(const Json* value);

// The whole number a Json number holds: integers as they are, floats that are
// whole and fit a 64-bit integer (2.0 gives 2); none for anything else
// (1e30, 2.5, NaN, an unsigned value past the signed range, no number).
std::optional<long long> int_value(const Json* value);

// Maps compared as maps (key order ignored), arrays in order, 1 equal to 1.0.
bool equal_by_value(const Json& a, const Json& b);

// Integer from text: surrounding blanks (U+3000 included) and a sign are
// accepted; full-width digits only when asked; overflow of a 64-bit integer
// and any other character refuse.
std::optional<long long> parse_int(const QString& text, bool accept_fullwidth = false);

// The entries of a list that carry an id: a non-empty text under `id_key`, or
// a non-empty text as the entry itself (an older bare id). Anything but a list
// is returned as it is.
Json entries_with_id(const Json& list, std::string_view id_key);

// Drops, in place, the entries of `list` (when it is one) that carry no id, as
// entries_with_id judges them; true when any went.
bool drop_entries_without_id(Json* list, std::string_view id_key);

// The first `count` characters (code points: a surrogate pair stays whole) of `text`.
QString first_characters(const QString& text, int count);

} // namespace jsonutil
