// Loading small files of hostile shape: each shape at N and 4N, the load
// against a plain parse of the same bytes, and how the load grows.

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include "bench_registry.h"
#include "bench_timing.h"
#include "core/json.h"
#include "core/project.h"
#include "hostile_shapes.h"

namespace {

struct Shape {
    const char* name;
    std::string (*text)(long long n);
    long long n;
};

struct Run {
    double parse_s = 0;
    double load_s = 0;
    std::string outcome;  // "loaded" or the refusal
    std::size_t bytes = 0;
};

// How long one run of `make` takes. It starts from memory given back, as a
// program that opens a file does; giving it back and freeing what `make`
// returned are not part of the run, so that both sides time only building
// their tree.
template <class Make>
double run_time(Make&& make) {
    malloc_trim(0);
    const bench::Clock::time_point start = bench::Clock::now();
    const auto made = make();
    return bench::seconds_since(start);
}

Run run_shape(const Shape& shape, long long n, const QString& path, int reps) {
    Run run;
    {
        const std::string text = shape.text(n);
        run.bytes = text.size();
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
            !file.commit()) {
            std::fprintf(stderr, "hostile shapes: cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
    }
    auto parse = [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    };
    auto load = [&]() -> std::unique_ptr<QuorelProject> {
        try {
            auto project = load_project(path);
            run.outcome = "loaded";
            return project;
        } catch (const std::exception& error) {
            run.outcome = error.what();
            return nullptr;
        }
    };
    // The best of each; parse and load take turns, so that a burst of work
    // elsewhere on the machine cannot fall on one side alone.
    run.parse_s = run.load_s = std::numeric_limits<double>::infinity();
    for (int i = 0; i < reps; ++i) {
        run.parse_s = std::min(run.parse_s, run_time(parse));
        run.load_s = std::min(run.load_s, run_time(load));
    }
    QFile::remove(path);
    return run;
}

void run_hostile_benchmark(bool quick) {
    // N is a quarter of the size at which each shape was found slow (or, for
    // the empty maps, large enough to pass the loader's fixed allowance at 4N).
    const std::vector<Shape> shapes = {
        {"subsequent trains to one train", hostile_shapes::subsequent_trains_to_one, 25'000},
        {"trains sharing one operation", hostile_shapes::trains_sharing_one_operation, 25'000},
        {"one train of many operations", hostile_shapes::one_train_of_many_operations, 37'500},
        {"empty maps under an unknown key", hostile_shapes::empty_maps_under_unknown_key, 1'000'000},
        {"top level a list of empty maps", hostile_shapes::top_level_list_of_empty_maps, 1'000'000},
    };
    QTemporaryDir dir;
    const int reps = quick ? 1 : 7;
    std::printf("\nHostile shapes: best of %d; parse = read + Json::parse of the same bytes; neither side counts "
                "freeing its tree; targets load <= 2 x parse, load 4N <= 5 x load N\n",
                reps);
    std::printf("%-32s %9s %9s %8s %8s %11s %11s %8s %8s  %s\n", "shape", "N", "KiB", "parse s", "load s",
                "4N parse s", "4N load s", "load/p", "growth", "verdict / outcome at N, 4N");
    for (const Shape& shape : shapes) {
        const long long n = quick ? shape.n / 4 : shape.n;
        std::fprintf(stderr, "[hostile] %s...\n", shape.name);
        const Run small = run_shape(shape, n, QDir(dir.path()).filePath("shape.quorel"), reps);
        const Run large = run_shape(shape, 4 * n, QDir(dir.path()).filePath("shape.quorel"), reps);
        // The worse of the two sizes.
        const double ratio = std::max(small.load_s / small.parse_s, large.load_s / large.parse_s);
        const double growth = large.load_s / small.load_s;
        const bool met = ratio <= 2.0 && growth <= 5.0;
        std::printf("%-32s %9lld %9.0f %8.3f %8.3f %11.3f %11.3f %8.2f %8.2f  %s / %s, %s\n", shape.name, n,
                    double(small.bytes) / 1024.0, small.parse_s, small.load_s, large.parse_s, large.load_s, ratio,
                    growth, met ? "met" : "MISSED", small.outcome.substr(0, 60).c_str(),
                    large.outcome.substr(0, 60).c_str());
    }
}

QUOREL_BENCH_SECTION("hostile shapes", 5, run_hostile_benchmark);

} // namespace
