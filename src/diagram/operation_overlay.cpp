#include "diagram/operation_overlay.h"

#include <algorithm>
#include <unordered_set>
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

void add_unique(std::vector<QString>& list, const QString& number) {
    if (std::find(list.begin(), list.end(), number) == list.end())
        list.push_back(number);
}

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

} // namespace

OperationMarks& OperationMarkMap::at(const DrawnTrain& train) {
    auto [it, inserted] = marks.try_emplace(&train);
    if (inserted) {
        order.push_back(&train);
        it->second.info = *train.display;
        it->second.style = train.style;
    }
    return it->second;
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
    // The pairs of trains already joined, so that two operations sharing a
    // turn draw it once.
    struct PairHash {
        std::size_t operator()(const std::pair<const DrawnTrain*, const DrawnTrain*>& p) const {
            const std::hash<const void*> hash;
            return hash(p.first) ^ (hash(p.second) * 0x9e3779b97f4a7c15ULL);
        }
    };
    std::unordered_set<std::pair<const DrawnTrain*, const DrawnTrain*>, PairHash> joined;
    std::vector<const DrawnTrain*> shown;
    std::vector<OperationEntry> entries;
    std::vector<Chain> chains;
    for (const auto& [op_id, refs] : lookup) {
        const Json* operation = operations ? jsonutil::find_object(*operations, op_id) : nullptr;
        const Json* number = operation ? jsonutil::find(*operation, "operation_number") : nullptr;
        const QString number_text =
            QString::fromStdString(number && !number->is_null() ? jsonutil::text_of(*number) : op_id);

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
                add_unique(k == 0 ? first_train_ops.at(first).plain : first_train_ops.at(first).parenthesised,
                           number_text);
            const DrawnTrain& last = *shown.back();
            if (&last == entries[chain.last - 1].drawn && last.display->terminal_displayed)
                add_unique(k + 1 == chain_count ? last_train_ops.at(last).plain : last_train_ops.at(last).parenthesised,
                           number_text);
            for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
                const DrawnTrain& from = *shown[i];
                const DrawnTrain& to = *shown[i + 1];
                if (!from.display->terminal_displayed || !to.display->origin_displayed)
                    continue;
                if (!joined.emplace(&from, &to).second)
                    continue;
                _draw_operation_connecting_path(scene, *from.display, *to.display, to.style->pen);
            }
        }
    }
    _render_operation_start_end_labels(scene, first_train_ops, last_train_ops);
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

QString operation_mark_text(const OperationMarks& marks, const QString& mark, const QString& parenthesised_mark) {
    QStringList parts;
    if (!marks.plain.empty())
        parts << mark + QStringList(marks.plain.begin(), marks.plain.end()).join(u',');
    if (!marks.parenthesised.empty())
        parts << parenthesised_mark + QStringList(marks.parenthesised.begin(), marks.parenthesised.end()).join(u',');
    return parts.join(u' ');
}

void _render_operation_start_end_labels(DiagramScene& scene, const OperationMarkMap& first_train_ops,
                                        const OperationMarkMap& last_train_ops) {
    QFont font;
    font.setPixelSize(11);
    auto add_label = [&](const OperationMarks& marks, const QString& text, bool at_start) {
        // The font before the text: a simple text item lays its text out
        // again at each of the two, and an empty one costs nothing.
        auto* label = new QGraphicsSimpleTextItem;
        label->setFont(font);
        label->setText(text);
        scene.addItem(label);
        label->setBrush(marks.style ? marks.style->text_color : QColor(0x33, 0x33, 0x33));
        label->setZValue(3);
        const QRectF box = label->boundingRect();
        const QPointF at = at_start ? marks.info.origin : marks.info.terminal;
        // Clear of the line: a train that leaves upwards gets its start label
        // below the origin, one that arrives upwards its end label above the
        // terminal.
        const bool above = at_start ? !(marks.info.origin_dy < 0) : marks.info.term_dy < 0;
        const double y = above ? at.y() - 4 - box.height() : at.y() + 4;
        label->setPos(at.x() - box.width() / 2, y);
    };
    for (const DrawnTrain* train : first_train_ops.order) {
        const OperationMarks& marks = first_train_ops.marks.at(train);
        add_label(marks, operation_mark_text(marks, QStringLiteral("○"), QStringLiteral("(○)")), true);
    }
    for (const DrawnTrain* train : last_train_ops.order) {
        const OperationMarks& marks = last_train_ops.marks.at(train);
        add_label(marks, operation_mark_text(marks, QStringLiteral("△"), QStringLiteral("(△)")), false);
    }
}
