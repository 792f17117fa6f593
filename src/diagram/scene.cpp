#include "diagram/scene.h"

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
    rendered_trains.clear();
    current_highlight_train.reset();
    clear();
    setSceneRect(0, 0, 100, 100);
    return Json::array();
}

std::vector<RenderedTrain> DiagramScene::get_matching_trains(const QString&) const {
    return {};
}

void DiagramScene::highlight_train(const RenderedTrain* train_data, const QString&) {
    clear_highlight();
    if (train_data)
        current_highlight_train = *train_data;
}

void DiagramScene::clear_highlight() {
    current_highlight_train.reset();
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
