/*
 * Builds the sample network as JSON in the project's file shape and turns it into a QuorelProject
 * on demand. The constructor fills in the fixed part, tests then change that data through
 * references or add trains, and build() hands a copy to the project. Changes meant for the project
 * therefore have to be made before build(), or on the project itself afterwards.
 */
#include "preview_fixture.h"

#include <QStringLiteral>

#include "test_support.h"

namespace preview_fixture {

using test_support::parse;

Json stop(const char* segment, const char* entry, const char* arrival, const char* departure,
          std::optional<int> stop_type) {
    Json s = Json::object();
    s["segment_id"] = segment;
    s["station_entry_id"] = entry;
    s["track_id"] = nullptr;
    // The first character is tested, so an empty string becomes null. The pointers themselves must
    // not be null.
    s["arrival_time"] = *arrival ? Json(arrival) : Json(nullptr);
    s["departure_time"] = *departure ? Json(departure) : Json(nullptr);
    // Without a stop type the key is left out altogether, which is not the same as a null value.
    if (stop_type)
        s["stop_type"] = *stop_type;
    return s;
}

Json r1_outbound_stops(int hour, int minute) {
    auto at = [hour, minute](int plus) {
        // Counting in minutes carries over the hour: 6:50 plus 20 is 430 minutes, or 07:10. The
        // hours do not wrap at midnight, so a start at 23:50 ends at 24:10:00.
        const int total = hour * 60 + minute + plus;
        return QStringLiteral("%1:%2:00").arg(total / 60, 2, 10, QLatin1Char('0')).arg(total % 60, 2, 10, QLatin1Char('0'))
            .toStdString();
    };
    const std::string t0 = at(0), t5 = at(5), t10 = at(10), t12 = at(12), t15 = at(15), t20 = at(20);
    // J appears twice, as the end of s1 at +10 minutes and the start of s2 at +12, because every
    // stop belongs to one segment and names an entry of that segment's line.
    return Json::array({stop("s1", "eA", "", t0.c_str()), stop("s1", "eB", t5.c_str(), t5.c_str()),
                        stop("s1", "eJ1", t10.c_str(), ""), stop("s2", "eJ2", "", t12.c_str()),
                        stop("s2", "eX", t15.c_str(), t15.c_str()), stop("s2", "eY", t20.c_str(), "")});
}

Json departs_a(const char* time) {
    // The arrival at J is fixed at 23:59:00 whatever departure is given, so the run has a timed
    // end.
    return Json::array({stop("s1", "eA", "", time), stop("s1", "eJ1", "23:59:00", "")});
}

Builder::Builder() {
    // The station initials differ on purpose: A and J have one, B has null, Y an empty string and
    // X no key, which covers the ways of falling back to the name. Each route already holds empty
    // train lists for both directions in d1 and d2, and train() adds to them.
    data = parse(R"({
      "metadata": {"railroad_name": "テスト鉄道", "project_schema_version": "2026.10.001"},
      "entities": {
        "agencies": [],
        "lines": [
          {"line_id": "L1", "line_name": "一号線", "line_color": "#d04040", "station_entries": [
            {"station_entry_id": "eA", "station_id": "A", "station_number": "K01", "operating_kilometers": 0.0},
            {"station_entry_id": "eB", "station_id": "B", "station_number": "K02", "operating_kilometers": 5.5},
            {"station_entry_id": "eJ1", "station_id": "J", "station_number": "K03", "operating_kilometers": 12.3}]},
          {"line_id": "L2", "line_name": "二号線", "line_color": "#4060d0", "station_entries": [
            {"station_entry_id": "eY", "station_id": "Y", "station_number": "M01", "operating_kilometers": 0.0},
            {"station_entry_id": "eX", "station_id": "X", "station_number": "M02", "operating_kilometers": 3.0},
            {"station_entry_id": "eJ2", "station_id": "J", "station_number": "M03", "operating_kilometers": 7.7}]}],
        "stations": {
          "A": {"station_id": "A", "station_name": "青山", "station_name_kana": "あおやま", "station_initial": "青"},
          "B": {"station_id": "B", "station_name": "文京", "station_initial": null},
          "J": {"station_id": "J", "station_name": "本町", "station_name_kana": "ほんまち", "station_initial": "本"},
          "X": {"station_id": "X", "station_name": "川口"},
          "Y": {"station_id": "Y", "station_name": "山田", "station_initial": ""}},
        "routes": [
          {"route_id": "R1", "route_name": "直通線", "line_segments": [
             {"segment_id": "s1", "line_id": "L1", "start_station_entry": "eA", "end_station_entry": "eJ1"},
             {"segment_id": "s2", "line_id": "L2", "start_station_entry": "eJ2", "end_station_entry": "eY"}],
           "inbound_trains": {}, "outbound_trains": {},
           "trains_by_diagram": {"d1": {"inbound_trains": [], "outbound_trains": []},
                                 "d2": {"inbound_trains": [], "outbound_trains": []}}},
          {"route_id": "R2", "route_name": "二号線系統", "line_segments": [
             {"segment_id": "s3", "line_id": "L2", "start_station_entry": "eY", "end_station_entry": "eJ2"}],
           "inbound_trains": {}, "outbound_trains": {},
           "trains_by_diagram": {"d1": {"inbound_trains": [], "outbound_trains": []},
                                 "d2": {"inbound_trains": [], "outbound_trains": []}}}],
        "train_types": [
          {"train_type_id": "tL", "train_type_name": "普通", "train_type_short_name": "普通",
           "is_in_service": true, "main_color": "#0000ff"},
          {"train_type_id": "tR", "train_type_name": "快速", "train_type_short_name": "快速",
           "is_in_service": true, "main_color": "#ff8800"},
          {"train_type_id": "tD", "train_type_name": "回送", "train_type_short_name": "回送"}],
        "diagrams": [
          {"diagram_id": "d1", "diagram_name": "平日", "background_color": "#ddeeff",
           "operations": {"op1": {"operation_number": "A101", "car_count": 4, "main_color": "#ffcc00"},
                          "op2": {"operation_number": "A102", "car_count": 6}},
           "operation_groups": []},
          {"diagram_id": "d2", "diagram_name": "休日", "operations": {}, "operation_groups": []}],
        "calendar_periods": [], "date_exceptions": {}}})");
}

namespace {

// Returns a reference into the list, so changes reach the builder's data, but adding to the same
// list can invalidate it. An unknown id throws, so a mistyped one stops the test instead of
// creating a record.
Json& find_in(Json& list, const char* key, const std::string& id) {
    for (Json& item : list)
        if (item.at(key) == id)
            return item;
    throw std::runtime_error("fixture has no " + id);
}

} // namespace

Json& Builder::diagram(const std::string& id) {
    return find_in(data["entities"]["diagrams"], "diagram_id", id);
}

Json& Builder::station(const std::string& id) {
    // Unlike diagram() and line(), an unknown id creates a new empty entry here; the station board
    // tests add station Z in this way.
    return data["entities"]["stations"][id];
}

Json& Builder::line(const std::string& id) {
    return find_in(data["entities"]["lines"], "line_id", id);
}

Builder& Builder::train(TrainSpec spec) {
    Json& route = find_in(data["entities"]["routes"], "route_id", spec.route_id);
    // Any direction other than "inbound" is stored as outbound.
    const std::string key = spec.direction == "inbound" ? "inbound_trains" : "outbound_trains";
    if (!spec.master.contains("stops"))
        spec.master["stops"] = Json::array();
    // The master is stored under its id and replaces an earlier one, while the diagram records
    // below are appended on each call.
    route[key][spec.train_id] = spec.master;
    for (const std::string& d : spec.diagrams) {
        Json record = Json::object();
        record["train_id"] = spec.train_id;
        record["operations"] = Json::array();
        record["car_count"] = nullptr;
        record["destination"] = nullptr;
        record["subsequent_trains"] = Json::array();
        // The defaults above are written first so that the spec's keys override them: a
        // subsequent_trains list given by the caller replaces the empty one, and keys without a
        // default are simply added.
        for (const auto& [k, v] : spec.diagram_train.items())
            record[k] = v;
        route["trains_by_diagram"][d][key].push_back(std::move(record));
    }
    return *this;
}

Builder& Builder::simple(const std::string& id, const std::string& number, Json stops,
                         const std::vector<std::string>& subsequent, const std::string& direction) {
    TrainSpec spec;
    spec.train_id = id;
    spec.direction = direction;
    spec.master["train_number"] = number;
    spec.master["train_type_id"] = "tL";
    spec.master["stops"] = std::move(stops);
    Json subs = Json::array();
    // The continuing trains are always referred to on R1, which matches the default route of the
    // spec.
    for (const std::string& s : subsequent)
        subs.push_back(make_train_ref("R1", direction, s));
    spec.diagram_train["subsequent_trains"] = subs;
    return train(std::move(spec));
}

std::unique_ptr<QuorelProject> Builder::build() const {
    // The project gets its own copy of the data, so one builder can be changed and built again
    // without touching an earlier project.
    return std::make_unique<QuorelProject>(Json(data));
}

} // namespace preview_fixture
