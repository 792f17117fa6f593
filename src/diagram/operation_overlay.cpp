#include "diagram/operation_overlay.h"

#include <algorithm>
#include <set>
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
    std::string key;
    const Json* m_train = nullptr;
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

std::vector<OperationEntry> operation_entries(const DiagramScene& scene, const QuorelProject& project,
                                              const std::string& diagram_id, const Json& refs, const Json* operation) {
    std::vector<OperationEntry> entries;
    static const std::string empty;
    entries.reserve(refs.size());
    for (const Json& ref : refs) {
        if (!ref.is_object())
            continue;
        const std::string* route_text = jsonutil::find_string(ref, "route_id");
        const std::string* direction_text = jsonutil::find_string(ref, "direction");
        const std::string* train_text = jsonutil::find_string(ref, "train_id");
        const std::string& route_id = route_text ? *route_text : empty;
        const std::string& direction = direction_text ? *direction_text : empty;
        const std::string& train_id = train_text ? *train_text : empty;
        const Json* route = jsonutil::find_object(project.routes, route_id);
        if (!route)
            continue;
        std::string key = DiagramScene::train_key(route_id, direction, train_id);
        // A train the chart drew was read then: its record and key are known.
        if (const auto drawn = scene.drawn_trains.find(key); drawn != scene.drawn_trains.end()) {
            OperationEntry entry;
            entry.is_train = true;
            entry.sort_key = drawn->second.operation_sort_key;
            entry.m_train = drawn->second.m_train;
            entry.key = std::move(key);
            entries.push_back(std::move(entry));
            continue;
        }
        const char* trains_key = direction == "inbound" ? "inbound_trains" : "outbound_trains";
        const Json* masters = jsonutil::find_object(*route, trains_key);
        const Json* m_train = masters ? jsonutil::find_object(*masters, train_id) : nullptr;
        const Json* blocks = jsonutil::find_object(*route, "trains_by_diagram");
        const Json* block = blocks ? jsonutil::find_object(*blocks, diagram_id) : nullptr;
        const Json* d_trains = block ? jsonutil::find_object(*block, trains_key) : nullptr;
        const Json* d_train = d_trains ? jsonutil::find_object(*d_trains, train_id) : nullptr;
        const Json* stops = m_train ? jsonutil::find_array(*m_train, "stops") : nullptr;
        if (!d_train || !stops || stops->empty())
            continue;
        OperationEntry entry;
        entry.is_train = true;
        entry.sort_key = first_stop_key(*stops);
        entry.key = std::move(key);
        entry.m_train = m_train;
        entries.push_back(std::move(entry));
    }
    if (const Json* stablings = operation ? jsonutil::find_array(*operation, "temporary_stabling_events") : nullptr)
        for (const Json& stabling : *stablings) {
            OperationEntry entry;
            if (stabling.is_object())
                entry.sort_key = chart_time::stop_seconds(jsonutil::find(stabling, "start_time")).value_or(kUntimedKey);
            entries.push_back(std::move(entry));
        }
    // Trains were listed first: at equal keys they stay before stablings.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const OperationEntry& a, const OperationEntry& b) { return a.sort_key < b.sort_key; });
    return entries;
}

// The train entries between stabling entries; no chain is empty.
std::vector<std::vector<const OperationEntry*>> chains_of(const std::vector<OperationEntry>& entries) {
    std::vector<std::vector<const OperationEntry*>> chains;
    std::vector<const OperationEntry*> current;
    for (const OperationEntry& entry : entries) {
        if (entry.is_train) {
            current.push_back(&entry);
        } else if (!current.empty()) {
            chains.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty())
        chains.push_back(std::move(current));
    return chains;
}

} // namespace

OperationMarks& OperationMarkMap::at(const std::string& key, const TrainDisplayInfo& info, const Json* m_train) {
    auto [it, inserted] = marks.try_emplace(key);
    if (inserted) {
        order.push_back(key);
        it->second.info = info;
        it->second.m_train = m_train;
    }
    return it->second;
}

const TrainDisplayInfo* _get_train_display_info(const DiagramScene& scene, const std::string& route_id,
                                                const std::string& direction, const std::string& train_id) {
    const auto it = scene.drawn_trains.find(DiagramScene::train_key(route_id, direction, train_id));
    return it == scene.drawn_trains.end() || !it->second.display ? nullptr : &*it->second.display;
}

void _render_operations(DiagramScene& scene) {
    if (!scene.project || !scene.diagram_id)
        return;
    const QuorelProject& project = *scene.project;
    const std::string& diagram_id = *scene.diagram_id;
    const Json* lookup = jsonutil::find_object(project.operation_train_lookup, diagram_id);
    if (!lookup || lookup->empty())
        return;
    const Json* diagram = jsonutil::find_object(project.diagrams, diagram_id);
    const Json* operations = diagram ? jsonutil::find_object(*diagram, "operations") : nullptr;

    OperationMarkMap first_train_ops;
    OperationMarkMap last_train_ops;
    std::set<std::pair<std::string, std::string>> joined;
    for (auto it = lookup->begin(); it != lookup->end(); ++it) {
        if (!it->is_array() || it->empty())
            continue;
        const Json* operation = operations ? jsonutil::find_object(*operations, it.key()) : nullptr;
        const Json* number = operation ? jsonutil::find(*operation, "operation_number") : nullptr;
        const QString number_text =
            QString::fromStdString(number && !number->is_null() ? jsonutil::text_of(*number) : it.key());

        const std::vector<OperationEntry> entries = operation_entries(scene, project, diagram_id, *it, operation);
        const auto chains = chains_of(entries);
        const std::size_t chain_count = chains.size();
        for (std::size_t k = 0; k < chain_count; ++k) {
            const auto& chain = chains[k];
            std::vector<std::pair<const OperationEntry*, const TrainDisplayInfo*>> shown;
            for (const OperationEntry* entry : chain) {
                const auto drawn = scene.drawn_trains.find(entry->key);
                if (drawn != scene.drawn_trains.end() && drawn->second.display)
                    shown.emplace_back(entry, &*drawn->second.display);
            }
            if (shown.empty())
                continue;
            const auto& [first_entry, first_info] = shown.front();
            if (first_entry == chain.front() && first_info->origin_displayed) {
                OperationMarks& marks = first_train_ops.at(first_entry->key, *first_info, first_entry->m_train);
                add_unique(k == 0 ? marks.plain : marks.parenthesised, number_text);
            }
            const auto& [last_entry, last_info] = shown.back();
            if (last_entry == chain.back() && last_info->terminal_displayed) {
                OperationMarks& marks = last_train_ops.at(last_entry->key, *last_info, last_entry->m_train);
                add_unique(k + 1 == chain_count ? marks.plain : marks.parenthesised, number_text);
            }
            for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
                const auto& [from, from_info] = shown[i];
                const auto& [to, to_info] = shown[i + 1];
                if (!from_info->terminal_displayed || !to_info->origin_displayed)
                    continue;
                if (!joined.emplace(from->key, to->key).second)
                    continue;
                _draw_operation_connecting_path(scene, *from_info, *to_info, scene.styles->of(*to->m_train).pen);
            }
        }
    }
    _render_operation_start_end_labels(scene, first_train_ops, last_train_ops);
}

void _draw_operation_connecting_path(DiagramScene& scene, const TrainDisplayInfo& from, const TrainDisplayInfo& to,
                                     const QPen& pen) {
    const QPointF a = from.terminal;
    const QPointF b = to.origin;
    QPainterPath path(a);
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
        auto* label = scene.addSimpleText(text, font);
        label->setBrush(marks.m_train ? scene.styles->of(*marks.m_train).text_color : QColor(0x33, 0x33, 0x33));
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
    for (const std::string& key : first_train_ops.order) {
        const OperationMarks& marks = first_train_ops.marks.at(key);
        add_label(marks, operation_mark_text(marks, QStringLiteral("○"), QStringLiteral("(○)")), true);
    }
    for (const std::string& key : last_train_ops.order) {
        const OperationMarks& marks = last_train_ops.marks.at(key);
        add_label(marks, operation_mark_text(marks, QStringLiteral("△"), QStringLiteral("(△)")), false);
    }
}
