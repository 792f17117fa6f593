/*
 * Times the station timetable dialog at a junction, first reading one through route, then the
 * routes that run along the trunk. The steps of a rebuild are timed apart as well as together:
 * collecting departures, finding destinations, building the HTML and handing it to the text
 * browser. Collecting is judged against a plain read of the same stops, the whole rebuild against
 * setHtml alone. One dialog serves both modes, so the order of the measurements matters.
 */
#include "bench_registry.h"
#include "bench_timing.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <QComboBox>
#include <QRadioButton>
#include <QTextBrowser>

#include "core/chart_time.h"
#include "core/json_util.h"
#include "core/project.h"
#include "previews/station_timetable.h"
#include "project_generator.h"

namespace bench {
namespace {

// Volatile, so that the compiler can't drop timed work whose result nothing else uses.
volatile long long g_sink = 0;

// What any reader of the board has to do at least: visit every stop of the
// diagram trains it looks at, find the stop's station and read its departure.
long long plain_pass(const QuorelProject& project, const std::vector<std::pair<std::string, std::string>>& reads,
                     const std::string& diagram_id, const std::string& station_id) {
    long long seen = 0;
    for (const auto& [route_id, direction] : reads) {
        const Json& route = project.routes.at(route_id);
        const Json& d_trains = route.at("trains_by_diagram").at(diagram_id).at(direction_train_key(direction));
        const Json& masters = route.at(direction_train_key(direction));
        for (const auto& [train_id, d_train] : d_trains.items()) {
            // The diagram block says which trains run, the master train holds the stops. A diagram
            // train without a master or without a stop list is passed over.
            const Json* m_train = jsonutil::find_object(masters, train_id);
            const Json* stops = m_train ? jsonutil::find_array(*m_train, "stops") : nullptr;
            if (!stops)
                continue;
            for (const Json& stop : *stops) {
                const std::string* departure = jsonutil::find_string(stop, "departure_time");
                // The station is looked up just for stops with a departure text, so a train's last
                // stop, which has an arrival alone, costs no lookup.
                const std::string* station = departure ? find_stop_station_id(project, stop) : nullptr;
                seen += station && *station == station_id;
            }
        }
    }
    return seen;
}

// Times are in seconds; print() turns them into milliseconds.
struct Measured {
    std::size_t departures = 0;
    long long stops = 0;
    double plain = 0, destinations = 0, collect = 0, build_html = 0, rebuild = 0, set_html = 0;
};

// `reads` must name the routes and directions that the board reads in its current mode, or the
// plain pass would be a yardstick for other work.
Measured measure(StationTimetablePreviewDialog& board, const QuorelProject& project,
                 const std::vector<std::pair<std::string, std::string>>& reads, const std::string& diagram_id,
                 const std::string& station_id, int reps) {
    Measured m;
    m.departures = board._collect_trains().size();
    // Counts the stops of the routes' master trains, whether or not the diagram runs them. The
    // caller passes the first generated diagram, which runs every train, so the count agrees with
    // what the plain pass visits.
    for (const auto& [route_id, direction] : reads) {
        const Json& route = project.routes.at(route_id);
        for (const Json& t : route.at(direction_train_key(direction)))
            m.stops += static_cast<long long>(t.at("stops").size());
    }
    m.plain = best_of(reps, [&] { g_sink = g_sink + plain_pass(project, reads, diagram_id, station_id); });
    m.collect = best_of(reps, [&] { g_sink = g_sink + static_cast<long long>(board._collect_trains().size()); });
    m.rebuild = best_of(reps, [&] { board._update_preview(); });
    // Collected once outside the clock, so that the destination and HTML timings below leave the
    // collecting out.
    const auto departures = board._collect_trains();
    m.destinations = best_of(reps, [&] {
        // Starts empty in each repetition, so each distinct train is walked once per repetition,
        // however many departures it has on the board.
        std::set<TrainKey> seen;
        for (const auto& d : departures)
            if (seen.insert(d.key).second)
                g_sink = g_sink + get_train_destination_char(project, d.key.route_id, d.key.direction,
                                                             d.key.train_id, diagram_id).size();
    });
    m.build_html = best_of(reps, [&] { g_sink = g_sink + board._build_html(departures).size(); });
    // Built beforehand, so that the next timing holds setHtml alone, the yardstick for the whole
    // rebuild.
    const QString html = board._build_html(departures);
    m.set_html = best_of(reps, [&] { board.text_browser->setHtml(html); });
    return m;
}

// The two targets have different bases. With a plain pass of 10 ms, collecting may take 30 ms;
// with a setHtml of 40 ms, the whole rebuild may take 80 ms.
void print(const char* mode, const Measured& m) {
    std::printf("  %s mode: %zu departures, %lld stops read\n", mode, m.departures, m.stops);
    std::printf("    plain pass over the stops it reads     %8.2f ms\n", m.plain * 1e3);
    std::printf("    collecting the departures              %8.2f ms  %5.2f x plain   (target <= 3: %s)\n",
                m.collect * 1e3, m.collect / m.plain, m.collect / m.plain <= 3 ? "met" : "MISSED");
 std::printf("    destination walks, each from scratch  %8.2f ms\n", m.destinations * 1e3);
    std::printf("    building the board's HTML              %8.2f ms\n", m.build_html * 1e3);
    std::printf("    setHtml of the board alone             %8.2f ms\n", m.set_html * 1e3);
    std::printf("    whole rebuild                          %8.2f ms  %5.2f x setHtml (target <= 2: %s)\n",
                m.rebuild * 1e3, m.rebuild / m.set_html, m.rebuild / m.set_html <= 2 ? "met" : "MISSED");
}

void run_previews_benchmark(bool quick) {
    const int reps = quick ? 3 : 10;
    ProjectGeneratorParams params;
    params.lines = 2;
    params.stations_per_line = 60;
    params.trains_per_direction = 2000;
    params.diagrams = 2;
    params.through_routes = true;
    std::fprintf(stderr, "[previews] generating (60-station trunk, 2000 trains per direction, through routes)...\n");
    GeneratedProject generated = generate_project(params);
    const std::string diagram_id = generated.diagram_ids.at(0);
    QuorelProject project(std::move(generated.data));

    // The junction: the branch's first station, which the trunk holds too.
    const std::string trunk = project.lines_order.at(0).get<std::string>();
    const std::string branch = project.lines_order.at(1).get<std::string>();
    // With 60 stations per line the branch starts at the trunk's entry 20, counted from 0, and its
    // own entry 0 refers to that same station.
    const std::string junction =
        project.lines.at(branch).at("station_entries").at(0).at("station_id").get<std::string>();
    // Two lines give the routes R001, R002 and T002; T002 alone has two segments.
    std::string through;
    for (const auto& r : generated.routes)
        if (r.segments == 2)
            through = r.route_id;

    std::fprintf(stderr, "[previews] station board at the junction...\n");
    StationTimetablePreviewDialog board(nullptr, project, junction, diagram_id, through, "outbound");
    // Has to come before the switch to line mode below, which changes the state of the same
    // dialog.
    const Measured route_mode = measure(board, project, {{through, "outbound"}}, diagram_id, junction, reps);

    board.radio_line->setChecked(true);
    board.combo_target->setCurrentIndex(board.combo_target->findData(QString::fromStdString(trunk)));
    // Line mode on "下り" reads the outbound trains of every route whose
    // segment runs along the trunk through the junction.
    std::vector<std::pair<std::string, std::string>> line_reads;
    // R001 and T002 qualify: both run along the trunk through the junction, while R002 has no
    // trunk segment. A route is added once per matching segment, and each of these two has one.
    for (const Json& id : project.routes_order) {
        const std::string route_id = id.get<std::string>();
        for (const Json& segment : project.routes.at(route_id).at("line_segments"))
            if (segment.at("line_id") == trunk && is_station_in_route(project, route_id, junction))
                line_reads.emplace_back(route_id, "outbound");
    }
    const Measured line_mode = measure(board, project, line_reads, diagram_id, junction, reps);

    std::printf("\nStation timetable preview: junction of a 60-station trunk, 2000 trains per route and "
                "direction, through routes; best of %d\n",
                reps);
    print("route", route_mode);
    print("line", line_mode);
}

} // namespace

QUOREL_BENCH_SECTION("previews", 40, run_previews_benchmark);

} // namespace bench
