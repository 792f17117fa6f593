#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include "grid_fixture.h"

namespace clipboard_fixture {

using grid_fixture::add_train;
using grid_fixture::master_train;
using grid_fixture::network;
using grid_fixture::stop;

inline const QString kGridType = QStringLiteral("application/x-quorel-timetable-data");

// Rows of route r1 outbound (see grid_fixture.h).
enum Row {
    kNumber = 0, kDays = 1, kOps = 2, kCars = 3, kType = 4, kNamed = 5, kDest = 6,
    kA = 7, kBArr = 8, kBDep = 9, kC = 10, kDArr = 11, kDDep = 12, kE = 13, kF = 14,
    kContinuing = 15, kNote = 16
};

// Two trains of r1 outbound in d1, then the placeholders (columns 2 to 21):
// t1 (column 0): fully timed, one reversed operation, a two-line note;
// t2 (column 1): also in d2, a passing stop without times at C.
inline Json two_trains() {
    Json file = network();
    Json m1 = master_train({stop("s1", "e_a", nullptr, "08:00:00", 1, "1"), stop("s1", "e_b", "08:10:00", "08:12:00", 1, "b1"),
                            stop("s1", "e_c", "08:20:00", "08:20:00"), stop("s1", "e_d", "08:30:00", nullptr, 1, "d1")},
                           "101", "tx");
    m1["named_train_number"] = 3;
    m1["note"] = "上り\n注意";
    add_train(file, "r1", "outbound", "t1", m1, {"d1"},
              Json::parse(R"({"car_count": 4, "operations": [{"operation_id": "op4", "formation_is_reversed": true}]})"));
    Json m2 = master_train({stop("s1", "e_a", nullptr, "09:00:00", 1, "2"), stop("s1", "e_b", "09:10:00", "09:11:00", 1, "b1"),
                            stop("s1", "e_c", nullptr, nullptr, 0)},
                           "103", "ty");
    m2["note"] = "say \"hi\"";
    add_train(file, "r1", "outbound", "t2", m2, {"d1", "d2"}, Json::parse(R"({"destination": "己"})"));
    return file;
}

inline QModelIndexList cells(const TimetableModel& model, const std::vector<std::pair<int, int>>& positions) {
    QModelIndexList list;
    for (const auto& [row, column] : positions)
        list.push_back(model.index(row, column));
    return list;
}

inline const QMimeData* clipboard() {
    return QGuiApplication::clipboard()->mimeData();
}
inline QByteArray grid_bytes() {
    return clipboard()->data(kGridType);
}
inline Json grid_data() {
    return Json::parse(grid_bytes().toStdString());
}

// Puts grid data of another writer on the clipboard.
inline void put_grid_data(const QByteArray& bytes) {
    auto* mime = new QMimeData;
    mime->setData(kGridType, bytes);
    QGuiApplication::clipboard()->setMimeData(mime);
}

// The document with only the trains that `reference` holds: the placeholder
// columns that a paste turned into trains stay as empty trains after its undo.
inline Json without_new_trains(Json dict, const Json& reference) {
    std::set<std::string> known;
    using jsonutil::find_array;
    using jsonutil::find_object;
    const Json* entities = find_object(reference, "entities");
    const Json* routes = entities ? find_array(*entities, "routes") : nullptr;
    for (const Json& route : routes ? *routes : Json::array())
        for (const char* key : {"outbound_trains", "inbound_trains"})
            if (const Json* masters = find_object(route, key))
                for (auto it = masters->begin(); it != masters->end(); ++it)
                    known.insert(it.key());
    Json* own_entities = find_object(dict, "entities");
    Json* own_routes = own_entities ? find_array(*own_entities, "routes") : nullptr;
    if (!routes || !own_routes)
        throw std::runtime_error("no routes in the document");
    for (Json& route : *own_routes) {
        for (const char* key : {"outbound_trains", "inbound_trains"}) {
            Json* masters = find_object(route, key);
            if (!masters)
                continue;
            Json kept = Json::object();
            for (auto it = masters->begin(); it != masters->end(); ++it)
                if (known.count(it.key()))
                    kept[it.key()] = it.value();
            *masters = kept;
        }
        Json* blocks = find_object(route, "trains_by_diagram");
        if (!blocks)
            continue;
        for (auto block = blocks->begin(); block != blocks->end(); ++block)
            for (const char* key : {"outbound_trains", "inbound_trains"}) {
                Json* d_trains = find_array(block.value(), key);
                if (!d_trains)
                    continue;
                Json kept = Json::array();
                for (const Json& d : *d_trains)
                    if (known.count(jsonutil::str_or(d, "train_id")))
                        kept.push_back(d);
                *d_trains = kept;
            }
    }
    return dict;
}

// One undo gives back the document `before` (but for placeholder columns
// that became trains), one redo the document `after`; both times the
// reverse links and the operation lookup are those a reload builds.
inline void expect_undo_redo(grid_fixture::Grid& g, const Json& before, const char* what) {
    const Json after = g.project->to_dict();
    ASSERT_TRUE(g.history.undo(*g.project)) << what;
    EXPECT_TRUE(jsonutil::equal_by_value(without_new_trains(g.project->to_dict(), before), before)) << what << ": undo";
    grid_fixture::expect_derived_as_loaded(*g.project, what);
    ASSERT_TRUE(g.history.redo(*g.project)) << what;
    EXPECT_TRUE(jsonutil::equal_by_value(g.project->to_dict(), after)) << what << ": redo";
    grid_fixture::expect_derived_as_loaded(*g.project, what);
}

} // namespace clipboard_fixture
