#pragma once

#include <string>

#include "core/json.h"

// A train type the user has just made, by hand or through an import: in
// service and drawn as a solid dark grey line of normal weight on white until
// someone changes it. `train_name` is a text or null.
Json new_train_type_record(const std::string& id, const std::string& name, const std::string& short_name,
                           Json train_name);
