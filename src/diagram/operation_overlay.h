#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QPen>
#include <QString>

#include "core/json.h"
#include "diagram/train_lines.h"

class DiagramScene;

// The marks of the operations that start (or end) at drawn trains: per
// train the operation numbers, each once per kind, plain ("○" / "△": the
// first or last chain of the operation) or parenthesised ("(○)" / "(△)": the
// others). The numbers of every train are kept in one list, chained per
// train: marking the trains of a full chart allocates nothing per train.
class OperationMarkMap {
public:
    // Adds the number `numbers[number]` to the marks of `train` (drawn, with
    // a display) unless the train has it in that kind already.
    void add(const DrawnTrain& train, bool parenthesised, std::uint32_t number, const std::vector<std::string>& numbers);
    // The trains, in order of their first mark.
    const std::vector<const DrawnTrain*>& trains() const { return m_trains; }
    // The label of trains()[k]: `mark` with its plain numbers joined by ",",
    // then `parenthesised_mark` with the others likewise, joined by a space;
    // a kind without numbers is left out.
    QString text(std::size_t k, std::string_view mark, std::string_view parenthesised_mark,
                 const std::vector<std::string>& numbers) const;

private:
    static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
    struct Mark {
        std::uint32_t number = 0;
        std::uint32_t next = kNone;
        bool parenthesised = false;
    };
    // Per train (same order as m_trains) its first and last mark.
    struct Chain {
        std::uint32_t first = kNone;
        std::uint32_t last = kNone;
    };
    std::vector<const DrawnTrain*> m_trains;
    std::vector<Chain> m_chains;
    std::vector<Mark> m_marks;
    // Train -> position in m_trains + 1 (0 for none), open addressing, at
    // most half full.
    std::vector<std::pair<const DrawnTrain*, std::uint32_t>> m_slots;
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
// "△12 (△)15" at its end. `numbers` holds the operation numbers the marks
// refer to.
void _render_operation_start_end_labels(DiagramScene& scene, const OperationMarkMap& first_train_ops,
                                        const OperationMarkMap& last_train_ops, const std::vector<std::string>& numbers);
