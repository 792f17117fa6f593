#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <QPen>
#include <QString>

#include "core/json.h"
#include "diagram/train_lines.h"

class DiagramScene;

// The numbers of the operations that start (or end) at one train, by mark,
// and what the train's label needs.
struct OperationMarks {
    // "○" / "△" (first or last chain) and "(○)" / "(△)" (the others).
    std::vector<QString> plain;
    std::vector<QString> parenthesised;
    TrainDisplayInfo info;
    // The train's style; null draws the label in #333333.
    const TrainStyle* style = nullptr;
};

// Marks per drawn train, in order of first insertion.
struct OperationMarkMap {
    std::vector<const DrawnTrain*> order;
    std::unordered_map<const DrawnTrain*, OperationMarks> marks;

    // `train` has a display.
    OperationMarks& at(const DrawnTrain& train);
};

// The vehicle operations of the scene's diagram over its trains: connecting
// lines between the trains one set works in turn, start and end marks. Reads
// where each train starts and ends from what the train step recorded.
void _render_operations(DiagramScene& scene);

// Where a train starts and ends on the chart; null when it is not drawn here.
const TrainDisplayInfo* _get_train_display_info(const DiagramScene& scene, const std::string& route_id,
                                                const std::string& direction, const std::string& train_id);

// The line from the earlier train's end to the later train's start (z 2),
// arched when the set turns back.
void _draw_operation_connecting_path(DiagramScene& scene, const TrainDisplayInfo& from, const TrainDisplayInfo& to,
                                     const QPen& pen);

// One 11 px label per train: "○12,15 (○)20" above or below its start,
// "△12 (△)15" at its end.
void _render_operation_start_end_labels(DiagramScene& scene, const OperationMarkMap& first_train_ops,
                                        const OperationMarkMap& last_train_ops);

// Label text of one train's marks: the mark with its numbers joined by ",",
// then the parenthesised mark likewise, empty parts left out.
QString operation_mark_text(const OperationMarks& marks, const QString& mark, const QString& parenthesised_mark);
