#pragma once

#include <string>

#include <QByteArray>
#include <QString>

#include "core/json.h"
#include "timetable/grid_fixture.h"
#include "timetable/model.h"

// The grid that the CSV tests export and import, on the grid tests' network:
//   101 (普通): 甲 08:00 - 乙 08:10/08:11 - 丙 passing 08:15:30 - 丁 08:20 | 丁 08:22 - 戊 25:10 - 己 "9:30";
//       a note with a comma, a quote and a line feed; continued by 202 and by a train without number
//   202 (快速, in service): 甲 10:00 - 己 11:00, a destination of more than eight characters
//   (no number, no type, no stops)
namespace csv_fixture {

inline Json file() {
    using grid_fixture::stop;
    Json f = grid_fixture::network();
    f["entities"]["train_types"][1]["is_in_service"] = true;
    Json m1 = Json::object();
    m1["train_number"] = "101";
    m1["train_type_id"] = "tx";
    m1["named_train_number"] = 12;
    m1["note"] = "a,b \"q\"\nline";
    m1["stops"] = Json::array({stop("s1", "e_a", nullptr, "08:00:00", 1, "1"), stop("s1", "e_b", "08:10:00", "08:11:00"),
                               stop("s1", "e_c", nullptr, "08:15:30", 0), stop("s1", "e_d", "08:20:00", nullptr),
                               stop("s2", "e_d2", nullptr, "08:22:00"), stop("s2", "e_e", "25:10:00", "25:10:00"),
                               stop("s2", "e_f", "9:30", nullptr)});
    Json d1 = Json::object();
    d1["operations"] = Json::array({Json{{"operation_id", "op4"}, {"formation_is_reversed", false}}});
    d1["car_count"] = 6;
    d1["destination"] = nullptr;
    d1["subsequent_trains"] = Json::array({Json{{"route_id", "r1"}, {"direction", "outbound"}, {"train_id", "T2"}},
                                           Json{{"route_id", "r1"}, {"direction", "outbound"}, {"train_id", "T3"}}});
    grid_fixture::add_train(f, "r1", "outbound", "T1", m1, {"d1"}, d1);

    Json m2 = Json::object();
    m2["train_number"] = "202";
    m2["train_type_id"] = "ty";
    m2["stops"] = Json::array({stop("s1", "e_a", nullptr, "10:00:00"), stop("s2", "e_f", "11:00:00", nullptr)});
    Json d2 = Json::object();
    d2["destination"] = "終点行きの長い行き先名です";
    grid_fixture::add_train(f, "r1", "outbound", "T2", m2, {"d1"}, d2);

    grid_fixture::add_train(f, "r1", "outbound", "T3", Json::object(), {"d1"});
    return f;
}

inline QByteArray utf8(const char* text) {
    return QByteArray(text);
}

} // namespace csv_fixture
