#pragma once

#include <string>

class QuorelProject;

// The diagram editor's changes of the document, kept apart from its widgets.
// None records an undo step: older steps that name what they removed fail
// their own checks later.
namespace diagram_edits {

// A per-diagram train block without trains.
void add_diagram(QuorelProject& project, const std::string& diagram_id, const std::string& name,
                 const std::string& initial);

// A copy of the source diagram running the same real trains: its operations,
// groups and per-diagram train records are copied, placeholder columns are
// not, the master trains gain the copy in `_diagram_ids`, and the operation
// lookup is rebuilt so that the copy's operations hold the same trains.
void duplicate_diagram(QuorelProject& project, const std::string& source_id, const std::string& diagram_id,
                       const std::string& name, const std::string& initial);

// Removes the diagram and every route's block of it, and the id from every
// master train's `_diagram_ids`. Master trains that only it ran stay until the
// next save, which no longer writes them; the calendar keeps naming the id.
void delete_diagram(QuorelProject& project, const std::string& diagram_id);

} // namespace diagram_edits
