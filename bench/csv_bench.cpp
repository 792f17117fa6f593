// CSV export and import of one grid: a route of 60 positions with N and 10N
// outbound trains, exported, then imported back into the same grid; beside
// them what any import has to do at least (parse the bytes, build the
// records, reload the grid once).

#include "bench_registry.h"
#include "bench_timing.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <csv.h>

#include "core/json_util.h"
#include "core/project.h"
#include "project_generator.h"
#include "timetable/csv_export.h"
#include "timetable/csv_import.h"
#include "timetable/model.h"

namespace bench {
namespace {

// Writes to a volatile count as observable behaviour, so adding the results here keeps the
// compiler from dropping the timed work as unused.
volatile long long g_csv_sink = 0;

// Times are in seconds. Export, parse and build hold the best of three runs; the import, its
// longest stretch and the reload come from a single run.
struct CsvFigures {
    int trains = 0;
    double export_s = 0;
    double import_s = 0;
    double longest_stretch_s = 0;
    double parse_s = 0;
    double build_s = 0;
    double reload_s = 0;
    std::size_t bytes = 0;
};

struct Counting {
    long long fields = 0;
    long long records = 0;
};

// Gives the lower bound for reading the bytes: the callbacks count fields and records and store no
// text. Setting up and freeing the parser falls inside the timed run.
double libcsv_parse(const QByteArray& bytes) {
    return best_of(3, [&bytes] {
        Counting counts;
        csv_parser parser;
        csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
        // The callbacks capture nothing, so they convert to the plain function pointers libcsv
        // takes; the totals reach them through the last argument.
        csv_parse(
            &parser, bytes.constData(), static_cast<std::size_t>(bytes.size()),
            [](void*, std::size_t, void* data) { ++static_cast<Counting*>(data)->fields; },
            [](int, void* data) { ++static_cast<Counting*>(data)->records; }, &counts);
        // Delivers what is still pending when the input lacks a final line break, hence the same
        // callbacks again. For "a,b" the parse call reports a, and this call reports b and the
        // record.
        csv_fini(
            &parser, [](void*, std::size_t, void* data) { ++static_cast<Counting*>(data)->fields; },
            [](int, void* data) { ++static_cast<Counting*>(data)->records; }, &counts);
        csv_free(&parser);
        g_csv_sink = g_csv_sink + counts.fields + counts.records;
    });
}

// The records an import of these trains makes, built by a plain loop: a
// master train with its stops and a diagram train per column.
double plain_build(const Json& masters, const std::vector<std::string>& ids) {
    // The JSON trees are locals of the timed lambda, so destroying them counts towards the build
    // time as well.
    return best_of(3, [&] {
        Json built_masters = Json::object();
        Json built_d_trains = Json::object();
        Json order = Json::array();
        for (const std::string& id : ids) {
            const Json* source = jsonutil::find_object(masters, id);
            const Json* source_stops = source ? jsonutil::find_array(*source, "stops") : nullptr;
            Json stops = Json::array();
            if (source_stops)
                for (const Json& s : *source_stops) {
                    Json stop = Json::object();
                    stop["segment_id"] = jsonutil::str_or(s, "segment_id");
                    stop["station_entry_id"] = jsonutil::str_or(s, "station_entry_id");
                    stop["track_id"] = nullptr;
                    stop["arrival_time"] = jsonutil::str_or(s, "arrival_time");
                    stop["departure_time"] = jsonutil::str_or(s, "departure_time");
                    stop["stop_type"] = 1;
                    stops.push_back(std::move(stop));
                }
            const std::string new_id = id + "x";
            Json m = Json::object();
            m["train_number"] = jsonutil::str_or(*source, "train_number");
            m["train_type_id"] = jsonutil::str_or(*source, "train_type_id");
            m["named_train_number"] = nullptr;
            m["note"] = "";
            m["stops"] = std::move(stops);
            built_masters[new_id] = std::move(m);
            Json d = Json::object();
            d["train_id"] = new_id;
            d["operations"] = Json::array();
            d["car_count"] = nullptr;
            d["destination"] = nullptr;
            d["subsequent_trains"] = Json::array();
            d["to_be_saved"] = true;
            built_d_trains[new_id] = std::move(d);
            order.push_back(new_id);
        }
        // Reading the sizes ties the built trees to the sink.
        g_csv_sink = g_csv_sink + static_cast<long long>(built_masters.size() + order.size());
    });
}

// Times one grid size. The export comes first because its bytes feed both the parse baseline and
// the import, and the baselines run before the import alters the project.
CsvFigures measure(int trains) {
    ProjectGeneratorParams params;
    params.lines = 1;
    params.stations_per_line = 60;
    params.trains_per_direction = trains;
    params.diagrams = 2;
    params.through_routes = false;
    GeneratedProject generated = generate_project(params);
    const std::string route_id = generated.routes.front().route_id;
    const std::string diagram_id = generated.diagram_ids.front();

    CsvFigures figures;
    figures.trains = trains;
    QuorelProject project(std::move(generated.data));
    TimetableModel model(&project);
    model.update_data(route_id, diagram_id, "outbound");

    QByteArray bytes;
    // Each run overwrites the bytes, and those of the last run are the ones parsed and imported
    // below.
    figures.export_s = best_of(3, [&] { bytes = encode_csv(build_csv_export_records(model, CsvExportOptions())); });
    figures.bytes = static_cast<std::size_t>(bytes.size());
    figures.parse_s = libcsv_parse(bytes);

    std::vector<std::string> ids;
    // Ids without a diagram train and placeholder trains are left out, so the plain build covers
    // the real trains of the grid.
    for (const Json& id : model.train_ids())
        if (const Json* d = project.find_diagram_train(route_id, diagram_id, "outbound", id.get<std::string>()))
            if (!is_placeholder_train(*d))
                ids.push_back(id.get<std::string>());
    figures.build_s = plain_build(project.routes[route_id]["outbound_trains"], ids);

    // Once: an import changes the document it is measured on.
    Clock::time_point last_turn;
    // Tracks the longest gap between two calls of the import's callback. With calls at 30 and 50
    // ms, the import returning at 90 ms and a reload of 25 ms, the gaps are 30, 20, 40 and 25 ms:
    // the longest stretch is 40 ms and the import time 115 ms.
    double longest = 0;
    const Clock::time_point start = Clock::now();
    last_turn = start;
    const CsvLabels labels(project, model.full_stop_configs);
    // Building the labels and reading the records happen after the clock starts, so they belong to
    // the import time and to the first gap.
    const CsvTable table = read_csv_records(bytes, QStringLiteral("UTF-8"), QStringLiteral("UTF-8"), labels);
    CsvImportTarget target{&project, route_id, diagram_id, "outbound", model.full_stop_configs};
    bool changed = false;
    import_csv_table(
        table, target, CsvImportOptions(),
        [&] {
            longest = std::max(longest, seconds_since(last_turn));
            last_turn = Clock::now();
        },
        changed);
    const Clock::time_point before_reload = Clock::now();
    // Closes the gap between the last callback and the import's return, which no callback would
    // report.
    longest = std::max(longest, std::chrono::duration<double>(before_reload - last_turn).count());
    model.update_data(route_id, diagram_id, "outbound");
    // The import time includes the reload, which is also timed separately for the baseline sum.
    figures.import_s = seconds_since(start);
    figures.reload_s = seconds_since(before_reload);
    // The reload after the import is the last stretch before the window
    // takes events again.
    figures.longest_stretch_s = std::max(longest, figures.reload_s);
    return figures;
}

void run_csv_benchmark(bool quick) {
    const int n = 200;
    std::printf("CSV export and import: one route of 60 positions, outbound trains, import back into the same grid\n");
    std::vector<CsvFigures> runs;
    // The smaller grid goes first, so a quick run can stop after it and still have one result to
    // print.
    for (int trains : {n, 10 * n}) {
        if (quick && trains > n) {
            std::printf("  (quick run: 10N left out)\n");
            break;
        }
        runs.push_back(measure(trains));
    }
    for (const CsvFigures& f : runs) {
        // With 5 ms of parsing, 20 ms of building and a 25 ms reload the sum is 50 ms, and a 90 ms
        // import prints 1.80. The same reload measurement sits on both sides of the ratio, so a
        // slow reload pulls it towards 1.
        const double floor = f.parse_s + f.build_s + f.reload_s;
        std::printf("  %5d trains (%zu bytes): export %.1f ms, import %.1f ms, longest stretch without events %.1f ms\n",
                    f.trains, f.bytes, f.export_s * 1e3, f.import_s * 1e3, f.longest_stretch_s * 1e3);
        std::printf("         libcsv parse %.1f ms + plain record build %.1f ms + one update_data %.1f ms = %.1f ms;"
                    " import / that = %.2f (target at most 2)\n",
                    f.parse_s * 1e3, f.build_s * 1e3, f.reload_s * 1e3, floor * 1e3, f.import_s / floor);
    }
    // Growth needs both sizes, so a quick run prints none. Purely linear cost would give 10; an
    // export going from 3 ms to 33 ms prints 11.00.
    if (runs.size() == 2)
        std::printf("  10N / N: export %.2f, import %.2f (target at most 12)\n", runs[1].export_s / runs[0].export_s,
                    runs[1].import_s / runs[0].import_s);
}

} // namespace

// Defines a static object whose constructor registers the section before run_sections can look for
// it. Order 40 places it after the diagram section, which uses 30.
QUOREL_BENCH_SECTION("csv", 40, run_csv_benchmark);

} // namespace bench
