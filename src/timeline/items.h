#pragma once

#include <optional>
#include <string>

#include <QBrush>
#include <QGraphicsRectItem>

#include "core/json.h"

class QGraphicsSimpleTextItem;
class TimelineScene;

// The two kinds of timeline item that can be selected and dragged: train bars
// and stabling boxes. Their selection is a flag of their own, not Qt's
// selection, which the view's rubber band would set on its own terms.
class TimelineRectItem : public QGraphicsRectItem {
public:
    // `width` x BAR_HEIGHT at `pos`; the label child is clipped to it.
    TimelineRectItem(const QPointF& pos, double width, std::string operation_id, TimelineScene* timeline_scene);

    // The span in minutes that overlaps and time order compare.
    virtual int span_start() const = 0;
    virtual int span_end() const = 0;

    bool is_timeline_selected() const { return m_selected; }
    void set_timeline_selected(bool selected);

    // The text drawn inside, or null.
    QGraphicsSimpleTextItem* label = nullptr;

    const std::string operation_id;
    TimelineScene* const timeline_scene;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

    // A child label at x 2, centred vertically in the bar.
    void add_label(const QString& text, const QBrush& brush);

private:
    bool m_selected = false;
};

// One train of an operation row. It names its train by ids; the records are
// looked up whenever they are needed.
class TrainTimelineItem : public TimelineRectItem {
public:
    enum { Type = UserType + 1 };

    TrainTimelineItem(const QPointF& pos, double width, std::string operation_id, TimelineScene* timeline_scene,
                      std::string route_id, std::string direction_key, std::string train_id, const QColor& bg_color,
                      int first_dep_m, int last_arr_m, const QString& train_number);

    int type() const override { return Type; }
    int span_start() const override { return first_dep_m; }
    int span_end() const override { return last_arr_m; }
    // "inbound" or "outbound", from the direction key.
    std::string direction() const;

    const std::string route_id;
    const std::string direction_key;  // "inbound_trains" or "outbound_trains"
    const std::string train_id;
    const QColor bg_color;
    const int first_dep_m;
    const int last_arr_m;
    // The initial of the first station under the bar (a scene item of the same
    // row), or null.
    QGraphicsSimpleTextItem* station_text_item = nullptr;

protected:
    // "列車の詳細" and "この列車を除外".
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    // A press first (selection), then the train preview.
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
};

// One temporary stabling period. `event_data` is a copy of the record: every
// edit finds the record in its operation's list by value at that moment.
class TemporaryStablingItem : public TimelineRectItem {
public:
    enum { Type = UserType + 2 };

    TemporaryStablingItem(const QPointF& pos, double width, std::string operation_id, TimelineScene* timeline_scene,
                          Json event_data, int start_m, int end_m, const QString& location, bool formations_can_change);

    int type() const override { return Type; }
    int span_start() const override { return start_m; }
    int span_end() const override { return end_m; }

    // Opens the stabling dialog on this period at the next turn of the event loop.
    void open_stabling_dialog();

    const Json event_data;
    const int start_m;
    const int end_m;

protected:
    // "一時入庫の設定を変更" and "この一時入庫を削除".
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    // A left double-click opens the dialog; other buttons press.
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
};

// A free stretch of an operation row; hatched while the pointer is over it.
class BlankSpaceItem : public QGraphicsRectItem {
public:
    enum { Type = UserType + 3 };

    BlankSpaceItem(int start_m, int end_m, double y, std::string operation_id, TimelineScene* timeline_scene,
                   double scale_x);

    int type() const override { return Type; }

    // The station where the operation's last train before this space ends, or none.
    std::optional<std::string> _get_prev_last_station_id() const;

    const int start_m;
    const int end_m;
    const std::string operation_id;
    TimelineScene* const timeline_scene;
    const double scale_x;

protected:
    // "ここへ列車を登録", "ここへ時刻表にない回送を追加" and "ここへ一時入庫を追加".
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
};
