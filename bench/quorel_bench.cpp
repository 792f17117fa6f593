// Measures loading and saving of large projects against the JSON library's own
// parse and dump of the same bytes, and the memory a loaded project takes.
//
//   quorel_bench [--quick] [--keep] [--dir DIR] [--only SECTION]... [--list]
//
// Every further section (the grid, the charts, the editors) registers itself
// from its own file; --only runs just the named ones, --list names them.
// --quick runs the small case only, with fewer repetitions; --keep leaves the
// files behind (for a profiler: quorel_bench --load-rss FILE loads one). Files
// go to DIR, or to a fresh directory under /dev/shm (memory-backed, so that
// disk speed does not blur the ratios), or under the system's temporary
// directory. Linux only: memory is read from /proc and given back with
// glibc's malloc_trim.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <malloc.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include "core/json.h"
#include "core/project.h"
#include "core/project_file_writer.h"
#include "bench_registry.h"
#include "project_generator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char kLoadRssFlag[] = "--load-rss";

double seconds_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The best time of `reps` runs of `work`. What `work` returns is destroyed
// after its run is timed, so tearing a tree down is never part of a figure.
// Then the allocator gives its free memory back: otherwise each run would
// build its tree in the scattered chunks of the one before, while a program
// that opens a project builds it in fresh memory.
template <class Work>
double best_of(int reps, Work&& work) {
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < reps; ++i) {
        {
            const Clock::time_point start = Clock::now();
            [[maybe_unused]] auto result = work();
            const Clock::time_point stop = Clock::now();
            best = std::min(best, seconds_between(start, stop));
        }
        malloc_trim(0);
    }
    return best;
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "quorel_bench: %s\n", what.c_str());
    std::exit(1);
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        die("cannot read " + path.toStdString());
    return file.readAll();
}

// Written the way the program saves: through QSaveFile, in text mode.
void write_file(const QString& path, const std::string& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        die("cannot write " + path.toStdString());
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit())
        die("cannot write " + path.toStdString());
}

// A field of /proc/self/status in KiB, such as "VmRSS:".
long long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0)
            return std::stoll(line.substr(n));
    return -1;
}

// The child's side of the memory figure: the resident size before and after
// loading, and the peak.
int measure_load_rss(const char* path) {
    const long long before = status_kib("VmRSS:");
    std::unique_ptr<QuorelProject> project = load_project(QString::fromLocal8Bit(path));
    const long long after = status_kib("VmRSS:");
    const long long peak = status_kib("VmHWM:");
    std::printf("%lld %lld %lld %zu\n", before, after, peak, project->routes.size());
    return 0;
}

struct Memory {
    long long before_kib = 0, after_kib = 0, peak_kib = 0;
    long long growth_bytes() const { return (after_kib - before_kib) * 1024; }
};

// Loads the file in a fresh process, so that nothing this process has
// allocated before counts.
Memory load_rss_in_child(const QString& path) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kLoadRssFlag), path});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        die("the memory measurement failed: " + child.readAllStandardError().toStdString());
    Memory m;
    const QByteArray out = child.readAllStandardOutput();
    if (std::sscanf(out.constData(), "%lld %lld %lld", &m.before_kib, &m.after_kib, &m.peak_kib) != 3)
        die("unexpected output of the memory measurement: " + out.toStdString());
    return m;
}

struct BenchCase {
    const char* name;
    long long target_stops;
    bench::ProjectGeneratorParams params;
    int reps;
};

struct CaseResult {
    std::string name;
    bench::ProjectGeneratorParams params;
    bench::GeneratedProject stats; // without its data
    double generate_s = 0;
    long long plain_bytes = 0, compact_bytes = 0, compressed_bytes = 0;
    double read_s = 0, parse_memory_s = 0, parse_s = 0, load_s = 0;
    double dump_s = 0, save_s = 0, compressed_save_s = 0, compressed_load_s = 0;
    // The GUI thread's part of a compressed save and of a backup (the text),
    // the worker's whole write, and a compact dump of the parsed file alone.
    double compact_dump_s = 0, gui_save_s = 0, gui_backup_s = 0, worker_write_s = 0;
    bool within_budget_without_allowance = false;
    bool round_trip_identical = false;
    Memory memory;
};

double mib(long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

CaseResult run_case(const BenchCase& bench_case, const QDir& dir, bool keep_files) {
    CaseResult r;
    r.name = bench_case.name;
    r.params = bench_case.params;
    r.params.trains_per_direction = bench::trains_per_direction_for(bench_case.params, bench_case.target_stops);
    std::fprintf(stderr, "[%s] generating (%d lines, %d trains per route and direction)...\n", bench_case.name,
                 r.params.lines, r.params.trains_per_direction);

    const QString plain_path = dir.filePath(QString::fromLatin1(bench_case.name) + QStringLiteral(".quorel"));
    const QString dump_path = dir.filePath(QString::fromLatin1(bench_case.name) + QStringLiteral("_dump.json"));
    const QString save_path = dir.filePath(QString::fromLatin1(bench_case.name) + QStringLiteral("_saved.quorel"));
    const QString compressed_path = dir.filePath(QString::fromLatin1(bench_case.name) + QStringLiteral("_saved.qrlz"));

    std::string plain_text;
    {
        const Clock::time_point start = Clock::now();
        r.stats = bench::generate_project(r.params);
        r.generate_s = seconds_between(start, Clock::now());
        plain_text = r.stats.data.dump(4);
        r.compact_bytes = static_cast<long long>(r.stats.data.dump().size());
        r.stats.data = Json();
        r.plain_bytes = static_cast<long long>(plain_text.size());
        write_file(plain_path, plain_text);
    }

    std::fprintf(stderr, "[%s] parse and load...\n", bench_case.name);
    // Both from the file: parse-alone reads the bytes as loading does.
    r.read_s = best_of(bench_case.reps, [&] { return read_file(plain_path); });
    {
        const QByteArray bytes = read_file(plain_path);
        r.parse_memory_s =
            best_of(bench_case.reps, [&] { return Json::parse(bytes.constData(), bytes.constData() + bytes.size()); });
    }
    // Parse-alone and load take turns, so that both see the same state of the
    // machine and of the allocator.
    r.parse_s = r.load_s = std::numeric_limits<double>::infinity();
    for (int i = 0; i < bench_case.reps; ++i) {
        r.parse_s = std::min(r.parse_s, best_of(1, [&] {
            const QByteArray bytes = read_file(plain_path);
            return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        }));
        r.load_s = std::min(r.load_s, best_of(1, [&] { return load_project(plain_path); }));
    }

    std::fprintf(stderr, "[%s] dump and save...\n", bench_case.name);
    {
        const QByteArray bytes = read_file(plain_path);
        const Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        r.dump_s = best_of(bench_case.reps, [&] {
            write_file(dump_path, parsed.dump(4));
            return 0;
        });
    }
    {
        const std::unique_ptr<QuorelProject> project = load_project(plain_path);
        r.save_s = best_of(bench_case.reps, [&] {
            project->save_project(save_path);
            return 0;
        });
        const QByteArray saved = read_file(save_path);
        r.round_trip_identical = saved.size() == static_cast<qsizetype>(plain_text.size()) &&
                                 std::memcmp(saved.constData(), plain_text.data(), plain_text.size()) == 0;
        plain_text = std::string();

        std::fprintf(stderr, "[%s] compressed save...\n", bench_case.name);
        r.compressed_save_s = best_of(bench_case.reps, [&] {
            project->save_project(compressed_path);
            return 0;
        });
        r.compressed_bytes = QFileInfo(compressed_path).size();

        std::fprintf(stderr, "[%s] saving and backing up off the GUI thread...\n", bench_case.name);
        const QByteArray bytes = read_file(plain_path);
        const Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        ProjectFileWriter writer;
        // The GUI thread's part: making the text and handing it over.
        auto gui_part = [&](const QString& path, double* whole) {
            const Clock::time_point start = Clock::now();
            writer.start(path, project->file_text(true));
            const Clock::time_point started = Clock::now();
            writer.wait();
            if (whole)
                *whole = std::min(*whole, seconds_between(start, Clock::now()));
            malloc_trim(0);
            return seconds_between(start, started);
        };
        // The dump, the save and the backup take turns, so that a burst of
        // work elsewhere on the machine cannot fall on one of them alone.
        // At least five turns: on a shared machine three runs of a second
        // each are too few for the best of them to be a quiet one.
        r.compact_dump_s = r.gui_save_s = r.gui_backup_s = r.worker_write_s = std::numeric_limits<double>::infinity();
        for (int i = 0; i < std::max(bench_case.reps, 5); ++i) {
            r.compact_dump_s = std::min(r.compact_dump_s, best_of(1, [&] { return parsed.dump(); }));
            r.gui_save_s = std::min(r.gui_save_s, gui_part(compressed_path, &r.worker_write_s));
            r.gui_backup_s = std::min(r.gui_backup_s, gui_part(autobackup_path(compressed_path), nullptr));
        }
        QFile::remove(autobackup_path(compressed_path));
    }
    {
        // What the loader charges a generated project stays within its budget
        // without the fixed allowance, so no size of it is ever refused.
        LoadBudget::Limits no_allowance;
        no_allowance.allowance_bytes = 0;
        try {
            load_project(compressed_path, no_allowance);
            r.within_budget_without_allowance = true;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "[%s] refused without the allowance: %s\n", bench_case.name, error.what());
        }
    }
    r.compressed_load_s = best_of(1, [&] { return load_project(compressed_path); });

    std::fprintf(stderr, "[%s] memory...\n", bench_case.name);
    r.memory = load_rss_in_child(plain_path);

    if (!keep_files)
        for (const QString& path : {plain_path, dump_path, save_path, compressed_path})
            QFile::remove(path);
    return r;
}

const char* verdict(bool ok) { return ok ? "met" : "MISSED"; }

void print_report(const std::vector<CaseResult>& results, const QString& where, const std::vector<BenchCase>& cases) {
    std::printf("Quorel core benchmark: files in %s; best of", qPrintable(where));
    for (std::size_t i = 0; i < cases.size(); ++i)
        std::printf("%s %d runs for %s", i ? "," : "", cases[i].reps, cases[i].name);
    std::printf("\n");
    std::printf("parse = read the file + Json::parse ((mem): the parse of bytes already read); load = load_project;\n"
                "dump = Json::dump(4) of the parsed file + write through QSaveFile; save = save_project\n\n");

    std::printf("%-6s %9s %7s %8s %6s %5s %10s %11s %10s %8s\n", "case", "stops", "masters", "d.trains", "routes",
                "lines", "plain MiB", "compact MiB", ".qrlz MiB", "gen s");
    for (const CaseResult& r : results)
        std::printf("%-6s %9lld %7lld %8lld %6zu %5d %10.1f %11.1f %10.1f %8.2f\n", r.name.c_str(), r.stats.stops,
                    r.stats.master_trains, r.stats.diagram_trains, r.stats.routes.size(), r.params.lines,
                    mib(r.plain_bytes), mib(r.compact_bytes), mib(r.compressed_bytes), r.generate_s);
    std::printf("\n%-6s %7s %8s %7s %7s %10s %7s %7s %9s %10s %10s %10s\n", "case", "read s", "parse s", "(mem)",
                "load s", "load/parse", "dump s", "save s", "save/dump", ".qrlz save", ".qrlz load", "round trip");
    for (const CaseResult& r : results)
        std::printf("%-6s %7.3f %8.3f %7.3f %7.3f %10.3f %7.3f %7.3f %9.3f %10.3f %10.3f %10s\n", r.name.c_str(),
                    r.read_s, r.parse_s, r.parse_memory_s, r.load_s, r.load_s / r.parse_s, r.dump_s, r.save_s,
                    r.save_s / r.dump_s, r.compressed_save_s, r.compressed_load_s,
                    r.round_trip_identical ? "identical" : "DIFFERS");
    std::printf("\n%-6s %15s %15s %12s %12s %16s\n", "case", "RSS before MiB", "RSS growth MiB", "peak MiB",
                "compact MiB", "growth/compact");
    for (const CaseResult& r : results)
        std::printf("%-6s %15.1f %15.1f %12.1f %12.1f %16.2f\n", r.name.c_str(), r.memory.before_kib / 1024.0,
                    mib(r.memory.growth_bytes()), r.memory.peak_kib / 1024.0, mib(r.compact_bytes),
                    static_cast<double>(r.memory.growth_bytes()) / static_cast<double>(r.compact_bytes));

    std::printf("\nThe compact dump, the GUI thread's part of a compressed save and that of a backup take turns, "
                "best of at least 5 runs each:\n");
    std::printf("%-6s %15s %14s %16s %12s %18s %14s\n", "case", "compact dump s", "GUI save s",
                "GUI backup s", "save/dump", "whole .qrlz write s", "budget w/o 128M");
    for (const CaseResult& r : results)
        std::printf("%-6s %15.3f %14.3f %16.3f %12.2f %18.3f %14s\n", r.name.c_str(), r.compact_dump_s, r.gui_save_s,
                    r.gui_backup_s, std::max(r.gui_save_s, r.gui_backup_s) / r.compact_dump_s, r.worker_write_s,
                    r.within_budget_without_allowance ? "within" : "REFUSED");

    std::printf("\nTargets\n");
    for (const CaseResult& r : results) {
        const double load = r.load_s / r.parse_s;
        const double save = r.save_s / r.dump_s;
        const double memory = static_cast<double>(r.memory.growth_bytes()) / static_cast<double>(r.compact_bytes);
        std::printf("  %-5s load <= 1.3 x parse: %5.2f %-7s plain save <= 1.5 x dump: %5.2f %-7s"
                    " memory <= 6 x compact: %5.2f %s\n",
                    r.name.c_str(), load, verdict(load <= 1.3), save, verdict(save <= 1.5), memory,
                    verdict(memory <= 6.0));
    }
    if (results.size() >= 2) {
        const CaseResult& a = results[0];
        const CaseResult& b = results[1];
        const double stops = static_cast<double>(b.stats.stops) / static_cast<double>(a.stats.stops);
        auto growth = [&](const char* what, double x, double y) {
            std::printf("  %s-%s %-15s %6.2f x  (%5.2f x per stop) %s\n", b.name.c_str(), a.name.c_str(), what,
                        y / x, y / x / stops, verdict(y / x <= 12.0));
        };
        std::printf("  growth %s / %s, stops x %.2f, target <= 12 x:\n", b.name.c_str(), a.name.c_str(), stops);
        growth("load", a.load_s, b.load_s);
        growth("plain save", a.save_s, b.save_s);
        growth("compressed save", a.compressed_save_s, b.compressed_save_s);
        growth("memory", static_cast<double>(a.memory.growth_bytes()), static_cast<double>(b.memory.growth_bytes()));
    }
    for (const CaseResult& r : results) {
        const double blocked = std::max(r.gui_save_s, r.gui_backup_s) / r.compact_dump_s;
        std::printf("  %-5s GUI thread blocked by a compressed save or backup <= 1.5 x compact dump: %5.2f %s\n",
                    r.name.c_str(), blocked, verdict(blocked <= 1.5));
    }
    bool all_identical = true;
    for (const CaseResult& r : results)
        all_identical = all_identical && r.round_trip_identical;
    std::printf("  round trip (load, then plain save, gives the generated file byte for byte): %s\n",
                all_identical ? "yes" : "NO");
}

// Set by main() before the sections run.
bool g_keep_files = false;
QString g_files_dir;

void run_file_benchmark(bool quick) {
    const QDir dir(g_files_dir);
    bench::ProjectGeneratorParams small;
    small.lines = 6;
    bench::ProjectGeneratorParams large;
    // Ten times the stops from a network and a timetable that both grow.
    large.lines = 19;
    std::vector<BenchCase> cases = {{"100k", 100'000, small, quick ? 3 : 9}};
    if (!quick)
        cases.push_back({"1M", 1'000'000, large, 3});

    std::vector<CaseResult> results;
    for (const BenchCase& bench_case : cases)
        results.push_back(run_case(bench_case, dir, g_keep_files));
    print_report(results, g_files_dir, cases);
}

QUOREL_BENCH_SECTION("files", 0, run_file_benchmark);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kLoadRssFlag) == 0)
        return measure_load_rss(argv[2]);

    // The grid and the charts are painted into images; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool quick = false;
    QString dir_arg;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--keep") == 0)
            g_keep_files = true;
        else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
            dir_arg = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only.emplace_back(argv[++i]);
        else if (std::strcmp(argv[i], "--list") == 0) {
            for (const std::string& name : bench::section_names())
                std::printf("%s\n", name.c_str());
            return 0;
        } else
            die(std::string("usage: quorel_bench [--quick] [--keep] [--dir DIR] [--only SECTION]... [--list] "
                            "(unknown argument ") +
                argv[i] + ")");
    }

    std::optional<QTemporaryDir> temp;
    g_files_dir = dir_arg;
    if (g_files_dir.isEmpty()) {
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            temp.emplace(QStringLiteral("/dev/shm/quorel_bench-XXXXXX"));
        if (!temp || !temp->isValid())
            temp.emplace();
        if (!temp->isValid())
            die("cannot make a temporary directory");
        g_files_dir = temp->path();
    }
    return bench::run_sections(quick, only) ? 0 : 2;
}
