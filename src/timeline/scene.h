#pragma once

#include <optional>
#include <string>

#include <QGraphicsScene>

class HistoryManager;
class QuorelProject;

// Placeholder until the vehicle-operation timeline is built: sizes its rows, draws nothing.
class TimelineScene : public QGraphicsScene {
    Q_OBJECT
public:
    static constexpr int ROW_HEIGHT = 70;
    static constexpr int BAR_HEIGHT = 24;
    static constexpr int BAR_TOP_OFFSET = 16;
    static constexpr int LABEL_TOP_OFFSET = 16;
    static constexpr int BASE_TIMELINE_MINUTES = 2160;

    explicit TimelineScene(QObject* parent = nullptr, HistoryManager* history_manager = nullptr, double scale_x = 2.0);

    double timeline_width() const { return BASE_TIMELINE_MINUTES * scale_x; }

    // One row per operation of the group; no rows without diagram or group.
    void update_timeline(QuorelProject& project, const std::optional<std::string>& diagram_id,
                         const std::optional<std::string>& operation_group_id);
    void refresh();
    void set_scale_x(double scale_x);
    void set_history_manager(HistoryManager* history_manager);

    QuorelProject* project = nullptr;
    std::optional<std::string> diagram_id;
    std::optional<std::string> operation_group_id;
    HistoryManager* history_manager;
    double scale_x;
};

// Placeholder until the vehicle-operation timeline is built: the hour ruler, without labels.
class TimelineHeaderScene : public QGraphicsScene {
    Q_OBJECT
public:
    // The ruler spans the same hours as the rows below it.
    static constexpr int BASE_TIMELINE_MINUTES = TimelineScene::BASE_TIMELINE_MINUTES;
    static constexpr int HEADER_HEIGHT = 40;

    explicit TimelineHeaderScene(QObject* parent = nullptr, double scale_x = 2.0);

    double timeline_width() const { return BASE_TIMELINE_MINUTES * scale_x; }

    void set_scale_x(double scale_x);
    // The ruler is `right_margin` px wider than the timeline; the margin is kept.
    void update_header(int right_margin = 0);

    double scale_x;
    int right_margin = 0;
};
