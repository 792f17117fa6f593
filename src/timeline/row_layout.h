#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QColor>
#include <QString>

#include "core/json.h"

class QuorelProject;

// What one operation row of the timeline shows, read from the document in one
// pass. The scene makes its items from it and nothing else, so that reading
// and placing can be measured apart.

struct TimelineTrainBar {
    std::string route_id;
    std::string direction_key;  // "inbound_trains" or "outbound_trains"
    std::string train_id;
    int first_m = 0;
    int last_m = 0;
    QColor color;
    QString train_number;
    QString tooltip;  // rich text
    QString initial;  // first station's initial, may be empty
    bool initial_is_red = false;
};

struct TimelineStablingBox {
    Json record;  // a copy of the stabling record
    int start_m = 0;
    int end_m = 0;
    QString location;
    bool formations_can_change = false;
    QString tooltip;  // rich text made from the plain lines
};

struct TimelineRowLayout {
    std::vector<TimelineTrainBar> trains;  // by start of their extent
    std::vector<TimelineStablingBox> boxes;
    std::optional<int> start_m;  // the operation's start and end, when they parse
    std::optional<int> end_m;
    // The row's running distance; none when a train's distance is unknown.
    std::optional<double> distance = 0.0;
    std::vector<std::pair<int, int>> blank_spaces;
};

// Operating kilometres of every station entry of every line (a later entry
// with the same id wins; an entry without a number maps to none). Built once
// per rebuild or refresh: the line editor changes kilometres in between.
using KilometreMap = std::unordered_map<std::string, std::optional<double>>;
KilometreMap build_kilometre_map(const QuorelProject& project);

// Minutes as the timeline draws them: clamped far outside the scene, so that
// spans and widths of absurd times stay representable.
int clamp_minutes(long long minutes);

// The row of operation `op_id` of the diagram (an operation the diagram lacks
// reads as an empty record).
TimelineRowLayout layout_operation_row(const QuorelProject& project, const std::string& diagram_id,
                                       const std::string& op_id, const KilometreMap& kilometres);

// The free stretches between occupied spans: `spans` in minutes, the
// operation's start (0 when unknown) and end (2160 when unknown) included as
// zero-length spans by the caller.
std::vector<std::pair<int, int>> find_blank_spaces(std::vector<std::pair<int, int>> spans);

// A time text cut to its first two ":"-separated parts as written
// ("05:30:00" gives "05:30"); missing or empty gives "".
QString hour_minute_part(const Json* value);
