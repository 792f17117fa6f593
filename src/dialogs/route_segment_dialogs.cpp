/*
 * Builds the form that picks a segment of a route and the one that picks a split point inside a
 * segment, with the checks that compare a candidate to the route's other segments. The project is
 * only read here: the choice stays in the combo boxes, as ids in their item data, until the
 * getters turn it into a result. Choosing a line refills both station boxes, a change in either
 * station box refreshes an advisory warning about branch stations, and OK runs the checks that can
 * refuse, for equal ends and for overlap. Branch stations are compared by station, overlaps by
 * ordered pairs of entries.
 */
#include "dialogs/route_segment_dialogs.h"

#include <algorithm>
#include <set>
#include <utility>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/json_util.h"
#include "core/message_hooks.h"
#include "core/project.h"
#include "core/route_layout.h"
#include "core/qstring_util.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::str_or;

namespace {

// The pairs are ordered, so a direction of travel is part of a stretch: a, b, c gives (a,b) and
// (b,c), while c, b, a gives (c,b) and (b,a). Fewer than two entries give an empty set; writing
// the bound as `i + 1 < size` keeps it from wrapping around on an empty list.
std::set<std::pair<std::string, std::string>> stretches_of(const std::vector<std::string>& entries) {
    std::set<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i + 1 < entries.size(); ++i)
        pairs.emplace(entries[i], entries[i + 1]);
    return pairs;
}

// The row is returned without a parent, so the caller must put it into a layout, which then owns
// it. The leading stretch pushes both buttons to the right.
QHBoxLayout* button_row(QPushButton* primary, QPushButton* cancel) {
    primary->setProperty("class", "ok_button");
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(primary);
    row->addWidget(cancel);
    return row;
}

} // namespace

// A missing record and an empty name are treated alike, so a row shows at least the id.
QString station_display_name(const QuorelProject& project, const std::string& station_id) {
    const Json* station = find_object(project.stations, station_id);
    const std::string name = station ? str_or(*station, "station_name") : std::string();
    return qs(name.empty() ? station_id : name);
}

namespace segment_checks {

std::string station_of_entry(const QuorelProject& project, const std::string& entry_id) {
    const Json* station = jsonutil::find(project.station_entry_to_station_id, entry_id);
    // Falling back to the entry id keeps an unmapped entry comparable: it still equals itself in
    // another segment.
    return station && station->is_string() ? station->get<std::string>() : entry_id;
}

// Gives two ids per segment, in list order and with duplicates, since neighbouring segments often
// meet at one station. The result is meant for membership tests.
std::vector<std::string> end_stations(const QuorelProject& project, const Json& segments,
                                      std::optional<std::size_t> skip_index) {
    std::vector<std::string> stations;
    if (!segments.is_array())
        return stations;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // The segment being edited must not count against itself: when A–C is widened to A–E, its
        // old end C would otherwise be reported as a branch station inside the new stretch.
        if (skip_index && *skip_index == i)
            continue;
        for (const char* key : {"start_station_entry", "end_station_entry"})
            stations.push_back(station_of_entry(project, str_or(segments[i], key)));
    }
    return stations;
}

// Compares stations rather than entries because a branch usually lies on another line, where the
// same station can have a different entry id.
std::vector<std::string> branch_entries_inside(const QuorelProject& project, const std::vector<std::string>& entries,
                                               const std::vector<std::string>& end_station_ids) {
    std::vector<std::string> found;
    const std::set<std::string> ends(end_station_ids.begin(), end_station_ids.end());
    // For a, b, c, d only b and c are tested, because meeting another segment at an end is the
    // normal junction. Lists of up to two entries have no inside and skip the loop.
    for (std::size_t i = 1; i + 1 < entries.size(); ++i)
        if (ends.count(station_of_entry(project, entries[i])))
            found.push_back(entries[i]);
    return found;
}

// Sharing a single station is no overlap: on a line a, b, c, d, the segments a–c and b–d share the
// pair (b,c), but a–b and b–c share none. The same stretch in the opposite direction is allowed,
// as is any stretch of another line.
bool overlaps_other_segment(const QuorelProject& project, const std::string& line_id, const std::string& start,
                            const std::string& end, const Json& segments, std::optional<std::size_t> skip_index) {
    const auto direction = route_layout::segment_direction(project, line_id, start, end);
    const auto stretches = stretches_of(route_layout::segment_entries(project, line_id, start, end));
    if (!segments.is_array())
        return false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (skip_index && *skip_index == i)
            continue;
        const Json& other = segments[i];
        const std::string other_line = str_or(other, "line_id");
        if (other_line != line_id)
            continue;
        const std::string other_start = str_or(other, "start_station_entry");
        const std::string other_end = str_or(other, "end_station_entry");
        const auto other_direction = route_layout::segment_direction(project, other_line, other_start, other_end);
        // A segment without a direction matches nothing, not even another one without a direction.
        // If the candidate itself has none, each comparison ends here and the result is false.
        if (!other_direction || other_direction != direction)
            continue;
        for (const auto& pair : stretches_of(route_layout::segment_entries(project, other_line, other_start, other_end)))
            if (stretches.count(pair))
                return true;
    }
    return false;
}

} // namespace segment_checks

// --- SelectSegmentDialog ------------------------------------------------------

SelectSegmentDialog::SelectSegmentDialog(QWidget* parent, const QuorelProject& project, bool is_add,
                                         const std::optional<std::string>& initial_line,
                                         const std::optional<std::string>& initial_start,
                                         const std::optional<std::string>& initial_end, const Json& segments,
                                         std::optional<std::size_t> editing_index)
    : QDialog(parent), existing_segments(segments.is_array() ? segments : Json::array()),
      editing_segment_index(editing_index), m_project(project) {
    setWindowTitle(QStringLiteral("路線と区間の選択"));
    setFixedSize(480, 320);
    // Stops refer to their segment by this id, so an edit has to hand the same one back. Without a
    // valid index it stays empty, which tells `get_data` to make a new id.
    if (editing_segment_index && *editing_segment_index < existing_segments.size())
        m_editing_id = str_or(existing_segments[*editing_segment_index], "segment_id");

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    line_combo = new QComboBox(this);
    line_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    form->addRow(QStringLiteral("路線:"), line_combo);
    auto* ends = new QHBoxLayout;
    ends->setContentsMargins(0, 0, 0, 0);
    start_combo = new QComboBox(this);
    end_combo = new QComboBox(this);
    start_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    end_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ends->addWidget(start_combo, 1);
    ends->addWidget(new QLabel(QStringLiteral("〜"), this));
    ends->addWidget(end_combo, 1);
    form->addRow(QStringLiteral("区間:"), ends);
    invert_button = new QPushButton(QStringLiteral("起点と終点の反転"), this);
    invert_button->setProperty("class", "text_button");
    invert_button->setCursor(Qt::PointingHandCursor);
    auto* invert_row = new QVBoxLayout;
    invert_row->setContentsMargins(0, 10, 0, 10);
    invert_row->addWidget(invert_button, 0, Qt::AlignHCenter);
    form->addRow(QString(), invert_row);
    warning_label = new QLabel(this);
    warning_label->setStyleSheet(QStringLiteral("color: #cc6600;"));
    // The height is reserved even while there is no text, so the form does not jump when a warning
    // comes or goes.
    warning_label->setFixedHeight(50);
    warning_label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    warning_label->setWordWrap(true);
    warning_label->setTextFormat(Qt::PlainText);
    form->addRow(warning_label);
    layout->addLayout(form);
    auto* hint = new QLabel(
        QStringLiteral("区間を逆向きに設定することで、上り列車が別路線に下り列車として直通するような運行系統を設定できます"),
        this);
    hint->setWordWrap(true);
    hint->setProperty("class", "informational_text");
    layout->addWidget(hint);
    layout->addStretch();
    ok_button = new QPushButton(is_add ? QStringLiteral("追加") : QStringLiteral("決定"), this);
    cancel_button = new QPushButton(QStringLiteral("キャンセル"), this);
    layout->addLayout(button_row(ok_button, cancel_button));

    for (const Json& id_value : project.lines_order) {
        const std::string line_id = jsonutil::text_of(id_value);
        const Json* line = find_object(project.lines, line_id);
        const Json* entries = line ? find_array(*line, "station_entries") : nullptr;
        // A segment needs two different ends, so lines with fewer than two entries are not
        // offered; ids in the order list without a line record are skipped too.
        if (entries && entries->size() >= 2)
            line_combo->addItem(qs(str_or(*line, "line_name", line_id)), qs(line_id));
    }
    // Connected only after the lines are filled in, because adding the first item selects it and
    // would already run the handler.
    connect(line_combo, &QComboBox::currentIndexChanged, this, &SelectSegmentDialog::_on_line_changed);
    connect(start_combo, &QComboBox::currentIndexChanged, this, &SelectSegmentDialog::_validate_segment);
    connect(end_combo, &QComboBox::currentIndexChanged, this, &SelectSegmentDialog::_validate_segment);
    connect(invert_button, &QPushButton::clicked, this, &SelectSegmentDialog::_invert_stations);
    connect(ok_button, &QPushButton::clicked, this, &SelectSegmentDialog::_on_ok_clicked);
    connect(cancel_button, &QPushButton::clicked, this, &SelectSegmentDialog::reject);

    const int line_row = initial_line ? line_combo->findData(qs(*initial_line)) : -1;
    // Row 0 is already selected and -1 means the line was not found, so in both cases the first
    // line stays.
    if (line_row > 0)
        line_combo->setCurrentIndex(line_row);
    // Called directly because staying on row 0 sends no signal. After a real change of row it runs
    // a second time, which merely refills the boxes. It has to come before the initial stations
    // are selected, since refilling discards the selection.
    _on_line_changed();
    if (initial_start)
        if (const int row = start_combo->findData(qs(*initial_start)); row >= 0)
            start_combo->setCurrentIndex(row);
    if (initial_end)
        if (const int row = end_combo->findData(qs(*initial_end)); row >= 0)
            end_combo->setCurrentIndex(row);
    // Selecting a row that is already current sends no signal, so the warning is brought up to
    // date once more for the final state.
    _validate_segment();
}

// Both boxes get the same rows in the same order, which `_invert_stations` relies on. Filling them
// sends change signals, so `_validate_segment` also runs on half-filled boxes and has to cope with
// empty data.
void SelectSegmentDialog::_on_line_changed() {
    start_combo->clear();
    end_combo->clear();
    const Json* line = find_object(m_project.lines, ss(line_combo->currentData().toString()));
    const Json* entries = line ? find_array(*line, "station_entries") : nullptr;
    if (!entries)
        return;
    for (const Json& entry : *entries) {
        const QString name = station_display_name(m_project, str_or(entry, "station_id"));
        const QString entry_id = qs(str_or(entry, "station_entry_id"));
        start_combo->addItem(name, entry_id);
        end_combo->addItem(name, entry_id);
    }
    // The start rests on the first row by itself, so this preselects the whole line. It also keeps
    // the two ends from starting out equal.
    if (end_combo->count() >= 2)
        end_combo->setCurrentIndex(end_combo->count() - 1);
}

// Both rows are read before either is set. With start 2 and end 5, the first assignment briefly
// makes both 5, which clears the warning; the second sets the end to 2 and validates the swapped
// pair.
void SelectSegmentDialog::_invert_stations() {
    const int start = start_combo->currentIndex();
    const int end = end_combo->currentIndex();
    start_combo->setCurrentIndex(end);
    end_combo->setCurrentIndex(start);
}

// Advisory only: it changes the label and never blocks OK. Incomplete or equal ends clear the
// label, so no warning from an earlier choice lingers.
void SelectSegmentDialog::_validate_segment() {
    const std::string line_id = ss(line_combo->currentData().toString());
    const std::string start = ss(start_combo->currentData().toString());
    const std::string end = ss(end_combo->currentData().toString());
    if (line_id.empty() || start.empty() || end.empty() || start == end) {
        warning_label->clear();
        return;
    }
    const std::vector<std::string> entries = route_layout::segment_entries(m_project, line_id, start, end);
    const auto inside = segment_checks::branch_entries_inside(
        m_project, entries, segment_checks::end_stations(m_project, existing_segments, editing_segment_index));
    warning_label->setText(inside.empty() ? QString()
                                          : QStringLiteral("選択中の区間の途中に他の区間の末端駅が含まれます。\n"
                                                           "分岐駅が存在する場合はその駅で区間を分割してください。"));
}

// A refused choice returns without `accept`, so the dialog stays open with the selection intact.
// Branch stations are not checked again here.
void SelectSegmentDialog::_on_ok_clicked() {
    const std::string line_id = ss(line_combo->currentData().toString());
    const QVariant start = start_combo->currentData();
    const QVariant end = end_combo->currentData();
    // Two empty boxes give equal invalid values, so this also stops OK when there is no line to
    // choose.
    if (start == end) {
        message_hooks::show_message(message_hooks::Icon::Warning, this, QStringLiteral("エラー"),
                                    QStringLiteral("区間の起点と終点に同じ駅を設定することはできません。"));
        return;
    }
    if (segment_checks::overlaps_other_segment(m_project, line_id, ss(start.toString()), ss(end.toString()),
                                               existing_segments, editing_segment_index)) {
        message_hooks::show_message(
            message_hooks::Icon::Warning, this, QStringLiteral("エラー"),
            QStringLiteral("この区間は、既に登録されている他の区間と重複しています。方向が同じ区間は重複できません。"));
        return;
    }
    accept();
}

// Reads the boxes as they are now, so it is meant to be called after acceptance. The object is
// built anew with these four keys; other fields of an edited segment are not carried over.
Json SelectSegmentDialog::get_data() const {
    Json segment = Json::object();
    // For a new segment each call draws another id, so call this once and keep the result.
    segment["segment_id"] = m_editing_id.empty() ? generate_random_id(12) : m_editing_id;
    segment["line_id"] = ss(line_combo->currentData().toString());
    segment["start_station_entry"] = ss(start_combo->currentData().toString());
    segment["end_station_entry"] = ss(end_combo->currentData().toString());
    return segment;
}

// --- SplitSegmentDialog -------------------------------------------------------

SplitSegmentDialog::SplitSegmentDialog(QWidget* parent, const QuorelProject& project, const std::string& line_id,
                                       const std::string& start_eid, const std::string& end_eid)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("区間の分割"));
    setFixedSize(400, 150);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    station_combo = new QComboBox(this);
    form->addRow(QStringLiteral("分割点とする駅:"), station_combo);
    layout->addLayout(form);
    layout->addStretch();
    split_button = new QPushButton(QStringLiteral("分割"), this);
    cancel_button = new QPushButton(QStringLiteral("キャンセル"), this);
    layout->addLayout(button_row(split_button, cancel_button));
    connect(split_button, &QPushButton::clicked, this, &SplitSegmentDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &SplitSegmentDialog::reject);

    // Found by entry id only: the candidates run from the start towards the end.
    const Json* line = find_object(project.lines, line_id);
    const Json* entries = line ? find_array(*line, "station_entries") : nullptr;
    if (!entries)
        return;
    std::optional<std::size_t> from;
    std::optional<std::size_t> to;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const std::string id = str_or((*entries)[i], "station_entry_id");
        // The first match wins if an id occurs twice. Start and end are searched independently,
        // since a segment may run against the line's order.
        if (!from && id == start_eid)
            from = i;
        if (!to && id == end_eid)
            to = i;
    }
    if (!from || !to)
        return;
    // Set only once both ends are found; until then `exec` refuses to open.
    ends_on_line = true;
    const bool along = *from <= *to;
    // The smaller index is subtracted from the larger because the type is unsigned. From 1 to 4
    // the count is 3 and steps 1 and 2 give entries 2 and 3; from 4 to 1 they give 3 and 2. The
    // ends are left out, as splitting there would leave a part without length. Neighbouring ends
    // give no candidates.
    const std::size_t count = along ? *to - *from : *from - *to;
    for (std::size_t step = 1; step < count; ++step) {
        const Json& entry = (*entries)[along ? *from + step : *from - step];
        station_combo->addItem(station_display_name(project, str_or(entry, "station_id")),
                               qs(str_or(entry, "station_entry_id")));
    }
}

// The constructor cannot report failure, so the refusal happens here. It covers `exec` only, not
// `show` or `open`. The result is set as well, so that `result()` agrees with the returned value.
int SplitSegmentDialog::exec() {
    if (!ends_on_line) {
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

// Empty when the box has no rows, as for a segment between neighbouring entries.
std::string SplitSegmentDialog::get_selected_station_entry_id() const {
    return ss(station_combo->currentData().toString());
}
