#include "diagram/scene.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// DiagramScene

DiagramScene::DiagramScene(QObject* parent, double scale_x, double scale_y)
    : QGraphicsScene(parent), scale_x(scale_x), scale_y(scale_y) {
    setBackgroundBrush(Qt::white);
}

void DiagramScene::set_scales(double new_scale_x, double new_scale_y) {
    scale_x = new_scale_x;
    scale_y = new_scale_y;
}

std::optional<Json> DiagramScene::update_diagram(QuorelProject& new_project, const std::string& new_selected_target,
                                                 const std::optional<std::string>& new_route_id,
                                                 const std::optional<std::string>& new_diagram_id,
                                                 const std::optional<std::string>& new_filter_train_type_id) {
    project = &new_project;
    selected_target = new_selected_target;
    route_id = new_route_id;
    diagram_id = new_diagram_id;
    filter_train_type_id = new_filter_train_type_id;
    current_highlight_train = nullptr;
    rendered_trains.clear();
    clear();
    setSceneRect(0, 0, 100, 100);
    return Json::array();
}

std::vector<const RenderedTrain*> DiagramScene::get_matching_trains(const QString& query) const {
    const QString needle = query.trimmed();
    std::vector<const RenderedTrain*> matches;
    if (needle.isEmpty())
        return matches;
    for (const RenderedTrain& train : rendered_trains)
        if (train.train_number.contains(needle))
            matches.push_back(&train);
    std::stable_sort(matches.begin(), matches.end(), [](const RenderedTrain* a, const RenderedTrain* b) {
        if (a->sort_key != b->sort_key)
            return a->sort_key < b->sort_key;
        return a->train_number < b->train_number;
    });
    return matches;
}

void DiagramScene::highlight_train(const RenderedTrain* train_data, const QString&) {
    clear_highlight();
    current_highlight_train = train_data;
}

void DiagramScene::clear_highlight() {
    current_highlight_train = nullptr;
}

// ---------------------------------------------------------------------------
// DiagramHeaderScene

DiagramHeaderScene::DiagramHeaderScene(QObject* parent, double scale_x) : QGraphicsScene(parent), scale_x(scale_x) {
    setBackgroundBrush(Qt::white);
    update_header();
}

void DiagramHeaderScene::set_scale_x(double new_scale_x) {
    if (new_scale_x == scale_x)
        return;
    scale_x = new_scale_x;
    update_header();
}

void DiagramHeaderScene::update_header() {
    clear();
    setSceneRect(0, 0, 2160 * scale_x + 20, HEADER_HEIGHT);
}

// ---------------------------------------------------------------------------
// DiagramStationScene

DiagramStationScene::DiagramStationScene(QObject* parent) : QGraphicsScene(parent) {
    setBackgroundBrush(Qt::white);
}

void DiagramStationScene::update_stations(QuorelProject&, const std::optional<Json>&) {
    clear();
    setSceneRect(0, 0, STATION_WIDTH, 100);
}
