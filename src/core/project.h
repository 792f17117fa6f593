#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QString>

#include "core/json.h"
#include "core/load_budget.h"
#include "core/operation_lookup.h"

// The schema version this program writes and the newest it reads.
inline constexpr const char PROJECT_SCHEMA_VERSION[] = "2026.10.001";

// A project file written by a newer program. Its text is never shown: the
// loader has already told the user.
class SchemaVersionError : public std::exception {
public:
    const char* what() const noexcept override { return "Incompatible project schema version"; }
};

// The path given to load_project() does not exist (as opposed to a file that
// exists but cannot be read, which is a broken file).
class ProjectFileNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The project document: the records of one project file, with every id-keyed
// array of the file split into a map from id to record plus the ids in display
// order, and with the derived lookups that the views need.
class QuorelProject {
public:
    // Builds the document from the parsed content of a project file (an object),
    // migrating older schema versions first. The records of the document are the
    // records of `data`, moved, not copied. Throws std::runtime_error when the
    // data is not shaped like a project. With a `budget`, the lookups built
    // beside the records are charged to it as well (see load_project).
    explicit QuorelProject(Json data = Json::object(), LoadBudget* budget = nullptr);

    Json metadata = Json::object();
    Json agencies = Json::object();
    Json agencies_order = Json::array();
    Json lines = Json::object();
    Json lines_order = Json::array();
    Json station_entry_to_station_id = Json::object();
    Json stations = Json::object();
    Json routes = Json::object();
    Json routes_order = Json::array();
    Json train_types = Json::object();
    Json train_types_order = Json::array();
    Json diagrams = Json::object();
    Json diagrams_order = Json::array();
    Json calendar_periods = Json::array();
    Json date_exceptions = Json::object();
    OperationLookup operation_train_lookup;

    // Keys of the file that this program does not know, at the top level and in
    // "entities"; saving writes them back after the known keys.
    Json _unknown_top_level_keys = Json::object();
    Json _unknown_entity_keys = Json::object();

    void _build_operation_train_lookup();
    void update_operation_train_lookup(const std::string& diagram_id, const std::string& route_id,
                                       const std::string& direction, const std::string& train_id,
                                       const Json& old_ops, const Json& new_ops);
    void add_subsequent_link(const std::string& from_route_id, const std::string& from_direction,
                             const std::string& from_train_id, const Json& to_sub);
    void remove_subsequent_link(const std::string& from_route_id, const std::string& from_direction,
                                const std::string& from_train_id, const Json& to_sub);
    void update_train_subsequent_links(const std::string& from_route_id, const std::string& from_direction,
                                       const std::string& from_train_id, const Json& old_subs,
                                       const Json& new_subs);
    void remove_all_train_links(const std::string& route_id, const std::string& direction,
                                const std::string& train_id);

    // The document in file shape, leaving the document unchanged.
    Json to_dict() const;

    // Writes the file (compressed when the name ends in ".qrlz", in any case)
    // and then deletes that path's automatic backup. Failures throw; the
    // previous file stays as it was.
    void save_project(const QString& filepath) const;

    // The text of the file: compact for a compressed file, else indented.
    // Reading the document is all it does, so a writer on another thread can
    // take the text while the document goes on changing.
    std::string file_text(bool compressed) const;

    // The master train of a route and direction, or nullptr.
    Json* find_master_train(const std::string& route_id, const std::string& direction, const std::string& train_id);
    const Json* find_master_train(const std::string& route_id, const std::string& direction,
                                  const std::string& train_id) const;
    // The diagram train of a route, diagram and direction, or nullptr.
    Json* find_diagram_train(const std::string& route_id, const std::string& diagram_id,
                             const std::string& direction, const std::string& train_id);
    const Json* find_diagram_train(const std::string& route_id, const std::string& diagram_id,
                                   const std::string& direction, const std::string& train_id) const;

private:
    // Charges the load budget while the document is being built from a file.
    void charge(std::int64_t bytes) {
        if (m_budget)
            m_budget->charge(bytes);
    }
    LoadBudget* m_budget = nullptr;

    // The master train a subsequent-train entry names, when it is complete
    // and the train exists.
    Json* subsequent_target(const Json& sub);

    void build_from(Json& data);
    void build_train_links();
    void repair_last_stops();
};

// "inbound_trains" for "inbound", "outbound_trains" for anything else.
std::string direction_train_key(const std::string& direction);
// The same key followed by "_order".
std::string direction_order_key(const std::string& direction);

// A train reference {route_id, direction, train_id}.
Json make_train_ref(const std::string& route_id, const std::string& direction, const std::string& train_id);
// True when `ref` is an object whose three values equal the given ones.
bool train_ref_equals(const Json& ref, const std::string& route_id, const std::string& direction,
                      const std::string& train_id);

// A blank column of the grid rather than a train: the diagram train's
// `to_be_saved` is present and not exactly true. A record without the flag is
// a real train, and only real trains are saved.
bool is_placeholder_train(const Json& d_train);

// A new vehicle operation with the given number and every other field at its
// default (no cars, white, no places, tracks or times, no stabling).
Json new_operation_record(const std::string& operation_number);

// Operation ids named by an `operations` list (entries with `operation_id`, or
// bare ids), in list order, each once; null and empty ids are left out.
std::vector<std::string> operation_ids_of(const Json& ops);

// Loads a project file. Throws ProjectFileNotFoundError for a missing path,
// SchemaVersionError (after showing its message) for a newer file, and
// std::exception with the failure's own text for anything else, among them a
// file of more text than `limits` allow and one whose tree would take far more
// memory than its text justifies.
std::unique_ptr<QuorelProject> load_project(const QString& filepath, const LoadBudget::Limits& limits = {});

// Writes the text of a project file to `filepath`, through gzip at maximum
// compression when the name ends in ".qrlz", replacing the file only once the
// whole text is written. Touches nothing else (no backup), so it may run on
// any thread. Throws std::runtime_error with the failure's text.
void write_project_file(const QString& filepath, const std::string& text);

// The automatic backup beside `filepath`: ".autobackup__" plus its file name.
QString autobackup_path(const QString& filepath);
// True when the name ends in ".qrlz" in any case.
bool is_compressed_project_path(const QString& filepath);

std::string generate_random_id(int id_length = 16);

bool is_newer_schema_version(const Json& file_version, const Json& current_version);
bool is_older_schema_version(const Json& file_version, const Json& target_version);

Json& migrate_to_2026_09_002(Json& data);
Json& migrate_to_2026_10_001(Json& data);
