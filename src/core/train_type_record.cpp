/*
 * Builds the complete JSON record for a new train type from the caller's id and names plus fixed
 * defaults.
 */
#include "core/train_type_record.h"

#include <utility>

Json new_train_type_record(const std::string& id, const std::string& name, const std::string& short_name,
                           Json train_name) {
    Json record = Json::object();
    record["train_type_id"] = id;
    record["train_type_name"] = name;
    record["train_type_short_name"] = short_name;
    // Moved from the by-value parameter to avoid another copy; a null still creates the key.
    record["train_name"] = std::move(train_name);
    record["is_in_service"] = true;
    record["main_color"] = "#333333";
    record["background_color"] = "#ffffff";
    record["line_weight"] = "normal";
    record["line_style"] = "solid";
    return record;
}
