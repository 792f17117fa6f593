#pragma once

#include <string>
#include <vector>

namespace bench {

// One section of the benchmark. Each section lives in a file of its own and
// registers itself, so that adding one touches no other file.
using SectionFn = void (*)(bool quick);

struct SectionRegistration {
    // Sections run in ascending `order`, then by name.
    SectionRegistration(const char* name, int order, SectionFn run);
};

// Runs the registered sections in order; with `only` not empty, just those
// whose names it lists. Returns false when `only` names an unknown section.
bool run_sections(bool quick, const std::vector<std::string>& only);

// The names of the registered sections, in running order.
std::vector<std::string> section_names();

} // namespace bench

#define QUOREL_BENCH_SECTION(name, order, fn) \
    static const ::bench::SectionRegistration quorel_bench_section_registration_##fn(name, order, fn)
