#include "diagram/operation_overlay.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <QGraphicsPathItem>
#include <QGraphicsSimpleTextItem>
#include <QPainterPath>

#include "core/chart_time.h"
#include "core/json_util.h"
#include "core/project.h"
#include "diagram/scene.h"
#include "diagram/train_items.h"

namespace {

// An untimed train or stabling period sorts after every timed one.
constexpr long long kUntimedKey = 86401;

struct OperationEntry {
    long long sort_key = kUntimedKey;
    bool is_train = false;
    // The train step's record; null for a train the chart did not draw.
    const DrawnTrain* drawn = nullptr;
};

long long first_stop_key(const Json& stops) {
    const Json& first = stops.front();
    if (!first.is_object())
        return kUntimedKey;
    const Json* time = jsonutil::find(first, "departure_time");
    if (jsonutil::is_empty(time))
        time = jsonutil::find(first, "arrival_time");
    return chart_time::stop_seconds(time).value_or(kUntimedKey);
}

TrainRefView ref_view(const TrainRef& ref) {
    return TrainRefView{ref.route_id, ref.direction == "inbound", ref.train_id};
}

// By key, keeping the order of equal keys. An operation lists a handful of
// entries: those are sorted in place, without the buffer a library stable
// sort takes for every call.
void stable_sort_by_key(std::vector<OperationEntry>& entries) {
    constexpr std::size_t kInPlace = 32;
    const auto less = [](const OperationEntry& a, const OperationEntry& b) { return a.sort_key < b.sort_key; };
    if (entries.size() > kInPlace) {
        std::stable_sort(entries.begin(), entries.end(), less);
        return;
    }
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const OperationEntry moving = entries[i];
        std::size_t j = i;
        for (; j > 0 && less(moving, entries[j - 1]); --j)
            entries[j] = entries[j - 1];
        entries[j] = moving;
    }
}

// The operation's entries, sorted, into `entries` (which one operation after
// another reuses).
void operation_entries(const DiagramScene& scene, const QuorelProject& project, const std::string& diagram_id,
                       const OperationLookup::Refs& refs, const Json* operation, std::vector<OperationEntry>& entries) {
    entries.clear();
    for (const TrainRef& ref : refs) {
        const TrainRefView view = ref_view(ref);
        // A train the chart drew was read then: its record is known. Every
        // drawn train's route exists.
        if (const DrawnTrain* drawn = scene.drawn_trains.find(view)) {
            OperationEntry entry;
            entry.is_train = true;
            entry.sort_key = drawn->operation_sort_key;
            entry.drawn = drawn;
            entries.push_back(entry);
            continue;
        }
        const Json* route = jsonutil::find_object(project.routes, view.route_id);
        if (!route)
            continue;
        const char* trains_key = view.inbound ? "inbound_trains" : "outbound_trains";
        const Json* masters = jsonutil::find_object(*route, trains_key);
        const Json* m_train = masters ? jsonutil::find_object(*masters, view.train_id) : nullptr;
        const Json* blocks = jsonutil::find_object(*route, "trains_by_diagram");
        const Json* block = blocks ? jsonutil::find_object(*blocks, diagram_id) : nullptr;
        const Json* d_trains = block ? jsonutil::find_object(*block, trains_key) : nullptr;
        const Json* d_train = d_trains ? jsonutil::find_object(*d_trains, view.train_id) : nullptr;
        const Json* stops = m_train ? jsonutil::find_array(*m_train, "stops") : nullptr;
        if (!d_train || !stops || stops->empty())
            continue;
        OperationEntry entry;
        entry.is_train = true;
        entry.sort_key = first_stop_key(*stops);
        entries.push_back(entry);
    }
    if (const Json* stablings = operation ? jsonutil::find_array(*operation, "temporary_stabling_events") : nullptr)
        for (const Json& stabling : *stablings) {
            OperationEntry entry;
            if (stabling.is_object())
                entry.sort_key = chart_time::stop_seconds(jsonutil::find(stabling, "start_time")).value_or(kUntimedKey);
            entries.push_back(entry);
        }
    // Trains were listed first: at equal keys they stay before stablings.
    stable_sort_by_key(entries);
}

// A run of train entries between stabling entries: positions [first, last).
struct Chain {
    std::size_t first = 0;
    std::size_t last = 0;
};

// The chains of `entries` into `chains`; none is empty.
void chains_of(const std::vector<OperationEntry>& entries, std::vector<Chain>& chains) {
    chains.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= entries.size(); ++i) {
        if (i < entries.size() && entries[i].is_train)
            continue;
        if (i > start)
            chains.push_back({start, i});
        start = i + 1;
    }
}

// A slot for a key of one or two record addresses in an open table of a
// power-of-two size.
inline std::size_t slot_of_address(std::uintptr_t a, std::uintptr_t b, std::size_t mask) {
    const std::uint64_t h = (a * 0x9e3779b97f4a7c15ULL) ^ (b * 0xc2b2ae3d27d4eb4fULL);
    return static_cast<std::size_t>(h ^ (h >> 29)) & mask;
}

inline std::uintptr_t address_of(const DrawnTrain* train) {
    return reinterpret_cast<std::uintptr_t>(train);
}

// The pairs of trains already joined, in one open table at most half full
// (no node per pair).
class JoinedPairs {
public:
    // False when the pair was there already.
    bool insert(const DrawnTrain* from, const DrawnTrain* to) {
        if (2 * (m_size + 1) > m_slots.size())
            grow();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = slot_of_address(address_of(from), address_of(to), mask);; at = (at + 1) & mask) {
            auto& slot = m_slots[at];
            if (!slot.first) {
                slot = {from, to};
                ++m_size;
                return true;
            }
            if (slot.first == from && slot.second == to)
                return false;
        }
    }

private:
    void grow() {
        std::vector<std::pair<const DrawnTrain*, const DrawnTrain*>> old(m_slots.empty() ? 64 : 2 * m_slots.size());
        old.swap(m_slots);
        m_size = 0;
        for (const auto& [from, to] : old)
            if (from)
                insert(from, to);
    }

    std::vector<std::pair<const DrawnTrain*, const DrawnTrain*>> m_slots;
    std::size_t m_size = 0;
};

} // namespace

void OperationMarkMap::add(const DrawnTrain& train, bool parenthesised, std::uint32_t number,
                           const std::vector<std::string>& numbers) {
    if (2 * (m_trains.size() + 1) > m_slots.size()) {
        std::vector<std::pair<const DrawnTrain*, std::uint32_t>> slots(m_slots.empty() ? 64 : 2 * m_slots.size());
        const std::size_t mask = slots.size() - 1;
        for (const auto& held : m_slots)
            if (held.first) {
                std::size_t at = slot_of_address(address_of(held.first), 0, mask);
                while (slots[at].first)
                    at = (at + 1) & mask;
                slots[at] = held;
            }
        m_slots.swap(slots);
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = slot_of_address(address_of(&train), 0, mask);
    while (m_slots[at].first && m_slots[at].first != &train)
        at = (at + 1) & mask;
    if (!m_slots[at].first) {
        m_trains.push_back(&train);
        m_chains.emplace_back();
        m_slots[at] = {&train, static_cast<std::uint32_t>(m_trains.size())};
    }
    Chain& chain = m_chains[m_slots[at].second - 1];
    for (std::uint32_t m = chain.first; m != kNone; m = m_marks[m].next)
        if (m_marks[m].parenthesised == parenthesised && numbers[m_marks[m].number] == numbers[number])
            return;
    const auto added = static_cast<std::uint32_t>(m_marks.size());
    m_marks.push_back({number, kNone, parenthesised});
    if (chain.last == kNone)
        chain.first = added;
    else
        m_marks[chain.last].next = added;
    chain.last = added;
}

QString OperationMarkMap::text(std::size_t k, std::string_view mark, std::string_view parenthesised_mark,
                               const std::vector<std::string>& numbers) const {
    // Put together in UTF-8 and turned into one text at the end.
    std::string text;
    for (const bool parenthesised : {false, true}) {
        bool any = false;
        for (std::uint32_t m = m_chains[k].first; m != kNone; m = m_marks[m].next) {
            if (m_marks[m].parenthesised != parenthesised)
                continue;
            if (any) {
                text += ',';
            } else {
                if (!text.empty())
                    text += ' ';
                text += parenthesised ? parenthesised_mark : mark;
                any = true;
            }
            text += numbers[m_marks[m].number];
        }
    }
    return QString::fromStdString(text);
}

const TrainDisplayInfo* _get_train_display_info(const DiagramScene& scene, const std::string& route_id,
                                                const std::string& direction, const std::string& train_id) {
    const DrawnTrain* drawn = scene.drawn_trains.find(TrainRefView{route_id, direction == "inbound", train_id});
    return drawn && drawn->display ? &*drawn->display : nullptr;
}

void _render_operations(DiagramScene& scene) {
    if (!scene.project || !scene.diagram_id)
        return;
    const QuorelProject& project = *scene.project;
    const std::string& diagram_id = *scene.diagram_id;
    const OperationLookup::Operations lookup = project.operation_train_lookup.operations(diagram_id);
    if (lookup.empty())
        return;
    const Json* diagram = jsonutil::find_object(project.diagrams, diagram_id);
    const Json* operations = diagram ? jsonutil::find_object(*diagram, "operations") : nullptr;

    OperationMarkMap first_train_ops;
    OperationMarkMap last_train_ops;
    // The operation numbers the marks refer to, one per operation met.
    std::vector<std::string> numbers;
    // So that two operations sharing a turn draw it once.
    JoinedPairs joined;
    std::vector<const DrawnTrain*> shown;
    std::vector<OperationEntry> entries;
    std::vector<Chain> chains;
    for (const auto& [op_id, refs] : lookup) {
        const Json* operation = operations ? jsonutil::find_object(*operations, op_id) : nullptr;
        const Json* number = operation ? jsonutil::find(*operation, "operation_number") : nullptr;
        const auto number_index = static_cast<std::uint32_t>(numbers.size());
        numbers.push_back(number && !number->is_null() ? jsonutil::text_of(*number) : op_id);

        operation_entries(scene, project, diagram_id, refs, operation, entries);
        chains_of(entries, chains);
        const std::size_t chain_count = chains.size();
        for (std::size_t k = 0; k < chain_count; ++k) {
            const Chain& chain = chains[k];
            shown.clear();
            for (std::size_t e = chain.first; e < chain.last; ++e)
                if (entries[e].drawn && entries[e].drawn->display)
                    shown.push_back(entries[e].drawn);
            if (shown.empty())
                continue;
            const DrawnTrain& first = *shown.front();
            if (&first == entries[chain.first].drawn && first.display->origin_displayed)
                first_train_ops.add(first, k != 0, number_index, numbers);
            const DrawnTrain& last = *shown.back();
            if (&last == entries[chain.last - 1].drawn && last.display->terminal_displayed)
                last_train_ops.add(last, k + 1 != chain_count, number_index, numbers);
            for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
                const DrawnTrain& from = *shown[i];
                const DrawnTrain& to = *shown[i + 1];
                if (!from.display->terminal_displayed || !to.display->origin_displayed)
                    continue;
                if (!joined.insert(&from, &to))
                    continue;
                _draw_operation_connecting_path(scene, *from.display, *to.display, to.style->pen);
            }
        }
    }
    _render_operation_start_end_labels(scene, first_train_ops, last_train_ops, numbers);
}

void _draw_operation_connecting_path(DiagramScene& scene, const TrainDisplayInfo& from, const TrainDisplayInfo& to,
                                     const QPen& pen) {
    const QPointF a = from.terminal;
    const QPointF b = to.origin;
    // Started by moveTo, a path takes room for several elements at once;
    // made from its start point, it grows again for the curve.
    QPainterPath path;
    path.moveTo(a);
    const double mid_x = (a.x() + b.x()) / 2;
    if (from.term_dy < 0 && to.origin_dy > 0)
        path.quadTo(QPointF(mid_x, std::min(a.y(), b.y()) - 30), b);
    else if (from.term_dy > 0 && to.origin_dy < 0)
        path.quadTo(QPointF(mid_x, std::max(a.y(), b.y()) + 30), b);
    else
        path.lineTo(b);
    auto* item = scene.addPath(path, pen);
    item->setZValue(2);
}

void _render_operation_start_end_labels(DiagramScene& scene, const OperationMarkMap& first_train_ops,
                                        const OperationMarkMap& last_train_ops, const std::vector<std::string>& numbers) {
    QFont font;
    font.setPixelSize(11);
    auto add_label = [&](const DrawnTrain& train, const QString& text, bool at_start) {
        // The font before the text: a simple text item lays its text out
        // again at each of the two, and an empty one costs nothing.
        auto* label = new QGraphicsSimpleTextItem;
        label->setFont(font);
        label->setText(text);
        scene.addItem(label);
        label->setBrush(train.style ? train.style->text_color : QColor(0x33, 0x33, 0x33));
        label->setZValue(3);
        const QRectF box = label->boundingRect();
        const TrainDisplayInfo& info = *train.display;
        const QPointF at = at_start ? info.origin : info.terminal;
        // Clear of the line: a train that leaves upwards gets its start label
        // below the origin, one that arrives upwards its end label above the
        // terminal.
        const bool above = at_start ? !(info.origin_dy < 0) : info.term_dy < 0;
        const double y = above ? at.y() - 4 - box.height() : at.y() + 4;
        label->setPos(at.x() - box.width() / 2, y);
    };
    for (std::size_t k = 0; k < first_train_ops.trains().size(); ++k)
        add_label(*first_train_ops.trains()[k], first_train_ops.text(k, "○", "(○)", numbers), true);
    for (std::size_t k = 0; k < last_train_ops.trains().size(); ++k)
        add_label(*last_train_ops.trains()[k], last_train_ops.text(k, "△", "(△)", numbers), false);
}
