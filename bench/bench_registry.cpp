/*
 * Collects benchmark sections in one shared list, which SectionRegistration constructors fill
 * during static initialisation, and later lists or runs them. Readers work on a sorted copy, so
 * the running order comes from each section's number and name and not from the order in which
 * files were initialised.
 */
#include "bench_registry.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace bench {

namespace {

struct Section {
    std::string name;
    int order;
    SectionFn run;
};

// A function-local list, so that registrations from any file's static
// initialisers find it constructed.
std::vector<Section>& sections() {
    static std::vector<Section> list;
    return list;
}

std::vector<Section> sorted_sections() {
    std::vector<Section> list = sections();
    std::stable_sort(list.begin(), list.end(), [](const Section& a, const Section& b) {
        return std::tie(a.order, a.name) < std::tie(b.order, b.name);
    });
    return list;
}

} // namespace

SectionRegistration::SectionRegistration(const char* name, int order, SectionFn run) {
    sections().push_back({name, order, run});
}

std::vector<std::string> section_names() {
    std::vector<std::string> names;
    for (const Section& s : sorted_sections())
        names.push_back(s.name);
    return names;
}

bool run_sections(bool quick, const std::vector<std::string>& only) {
    const std::vector<Section> list = sorted_sections();
    // The whole request is checked before anything runs, so one unknown name ends the call with no
    // section started.
    for (const std::string& name : only) {
        if (std::none_of(list.begin(), list.end(), [&](const Section& s) { return s.name == name; })) {
            std::fprintf(stderr, "quorel_bench: no section \"%s\"\n", name.c_str());
            return false;
        }
    }
    for (const Section& s : list) {
        if (!only.empty() && std::find(only.begin(), only.end(), s.name) == only.end())
            continue;
        s.run(quick);
        // Redirected stdout is usually buffered; flushing here keeps finished figures if a later
        // section aborts.
        std::fflush(stdout);
    }
    return true;
}

} // namespace bench
