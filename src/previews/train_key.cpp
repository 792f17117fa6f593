/*
 * Turns a stored JSON reference into a comparable train key, or into nothing when one of its three
 * texts is unusable.
 */
#include "previews/train_key.h"

#include "core/json_util.h"

std::optional<TrainKey> train_key_of(const Json& ref) {
    if (!jsonutil::is_nonempty_str(ref, "route_id") || !jsonutil::is_nonempty_str(ref, "direction") ||
        !jsonutil::is_nonempty_str(ref, "train_id"))
        return std::nullopt;
    return TrainKey{jsonutil::str_or(ref, "route_id"), jsonutil::str_or(ref, "direction"),
                    jsonutil::str_or(ref, "train_id")};
}
