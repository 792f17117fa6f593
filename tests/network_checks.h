/*
 * Walks a whole project and reports, through gtest expectations, references that no longer
 * resolve. The lines come first because that pass records which line owns each station entry, and
 * the route pass looks segment ends and train stops up in that record. The station pass between
 * them stands alone and compares each station's tracks with their listed order.
 */
#pragma once

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/json_util.h"
#include "core/project.h"
#include "core/stop_map.h"

namespace network_checks {

// Nothing that a deletion leaves behind refers to a record that is gone.
inline void expect_nothing_dangles(QuorelProject& project) {
    std::map<std::string, std::string> entry_line;  // entry id -> line id
    for (const auto& [line_id, line] : project.lines.items())
        for (const Json& entry : line.at("station_entries")) {
            const std::string entry_id = jsonutil::text_of(jsonutil::find(entry, "station_entry_id"));
            entry_line[entry_id] = line_id;
            const std::string station_id = jsonutil::text_of(jsonutil::find(entry, "station_id"));
            const Json* station = jsonutil::find_object(project.stations, station_id);
            // A failed expectation lets the walk go on, so the track check below has to test the
            // station pointer again before using it.
            EXPECT_TRUE(station) << "entry " << entry_id << " names the missing station " << station_id;
            for (const char* key : {"inbound_main_track", "outbound_main_track"}) {
                const Json* track = jsonutil::find(entry, key);
                if (!station || !track || track->is_null())
                    continue;
                const Json* tracks = jsonutil::find_object(*station, "tracks");
                EXPECT_TRUE(tracks && jsonutil::find(*tracks, jsonutil::text_of(track)))
                    << "entry " << entry_id << " keeps the missing main track " << jsonutil::text_of(track);
            }
        }
    for (const auto& [station_id, station] : project.stations.items()) {
        std::set<std::string> keys;
        if (const Json* tracks = jsonutil::find_object(station, "tracks"))
            for (const auto& [track_id, track] : tracks->items())
                keys.insert(track_id);
        // Sets are compared, so this catches a track without a place in the order and a place
        // without a track, but not the sequence or a repeated id.
        std::set<std::string> ordered;
        if (const Json* order = jsonutil::find_array(station, "tracks_order"))
            for (const Json& id : *order)
                ordered.insert(jsonutil::text_of(id));
        EXPECT_EQ(keys, ordered) << "tracks of " << station_id;
    }
    for (const auto& [route_id, route] : project.routes.items()) {
        std::map<std::string, std::string> segment_line;
        for (const Json& segment : route.at("line_segments")) {
            const std::string line_id = jsonutil::text_of(jsonutil::find(segment, "line_id"));
            segment_line[jsonutil::text_of(jsonutil::find(segment, "segment_id"))] = line_id;
            // Indexing the map with an unknown entry yields an empty line id, which differs from
            // the segment's line and so fails here too.
            for (const char* end : {"start_station_entry", "end_station_entry"})
                EXPECT_EQ(entry_line[jsonutil::text_of(jsonutil::find(segment, end))], line_id) << route_id << " segment end " << end;
        }
        for (const char* key : {"inbound_trains", "outbound_trains"})
            for (const auto& [train_id, train] : route.at(key).items()) {
                for (const Json& stop : train.at("stops")) {
                    const std::string segment_id = jsonutil::text_of(jsonutil::find(stop, "segment_id"));
                    // This assertion leaves the whole function on failure. Without it, an unknown
                    // segment and an unknown entry would both yield empty line ids below and
                    // compare equal.
                    ASSERT_TRUE(segment_line.count(segment_id)) << train_id << " stops on the missing " << segment_id;
                    EXPECT_EQ(entry_line[jsonutil::text_of(jsonutil::find(stop, "station_entry_id"))], segment_line[segment_id])
                        << train_id << " stops off its segment's line";
                }
                // Trains without a stored position map are passed over; a stored one must equal
                // the map rebuilt from the present stops.
                if (const Json* map = jsonutil::find(train, "_stop_map"))
                    EXPECT_EQ(*map, build_stop_map(train.at("stops"))) << train_id << " position map";
            }
    }
}

} // namespace network_checks
