#include "timeline/scene.h"

#include "core/json_util.h"
#include "core/project.h"

namespace {
// The length of the group's operation list; 0 when the diagram or group is missing.
int row_count(const QuorelProject& project, const std::string& diagram_id, const std::string& group_id) {
    const Json* diagram = jsonutil::find_object(project.diagrams, diagram_id);
    const Json* groups = diagram ? jsonutil::find_object(*diagram, "operation_groups") : nullptr;
    const Json* group = groups ? jsonutil::find_object(*groups, group_id) : nullptr;
    const Json* operations = group ? jsonutil::find_array(*group, "operations") : nullptr;
    return operations ? static_cast<int>(operations->size()) : 0;
}
} // namespace

// ---------------------------------------------------------------------------
// TimelineScene

TimelineScene::TimelineScene(QObject* parent, HistoryManager* history_manager, double scale_x)
    : QGraphicsScene(parent), history_manager(history_manager), scale_x(scale_x) {}

void TimelineScene::update_timeline(QuorelProject& new_project, const std::optional<std::string>& new_diagram_id,
                                    const std::optional<std::string>& new_operation_group_id) {
    project = &new_project;
    diagram_id = new_diagram_id;
    operation_group_id = new_operation_group_id;
    clear();
    const int rows = diagram_id && operation_group_id ? row_count(*project, *diagram_id, *operation_group_id) : 0;
    setSceneRect(0, 0, timeline_width(), rows * ROW_HEIGHT);
}

void TimelineScene::refresh() {
    // Also without a diagram or group: the empty timeline keeps the width of the scale.
    if (project)
        update_timeline(*project, diagram_id, operation_group_id);
}

void TimelineScene::set_scale_x(double new_scale_x) {
    if (new_scale_x == scale_x)
        return;
    scale_x = new_scale_x;
    refresh();
}

void TimelineScene::set_history_manager(HistoryManager* new_history_manager) {
    history_manager = new_history_manager;
}

// ---------------------------------------------------------------------------
// TimelineHeaderScene

TimelineHeaderScene::TimelineHeaderScene(QObject* parent, double scale_x) : QGraphicsScene(parent), scale_x(scale_x) {
    update_header(0);
}

void TimelineHeaderScene::set_scale_x(double new_scale_x) {
    if (new_scale_x == scale_x)
        return;
    scale_x = new_scale_x;
    update_header(right_margin);
}

void TimelineHeaderScene::update_header(int new_right_margin) {
    right_margin = new_right_margin;
    clear();
    setSceneRect(0, 0, timeline_width() + right_margin, HEADER_HEIGHT);
}
