/*
 * Copies trains of the shown diagram, optionally with the trains they continue into, and hands the
 * result on as a list of events. duplicate_trains turns columns into train ids, decides between
 * one round and repeated rounds, and calls the Duplication object once per source and round. That
 * object clones the diagram record and the master record of a train, follows its links recursively
 * and logs each insertion. The events are made from the log only after the last round. The helpers
 * in the duplication namespace read and shift the times and numbers.
 */
#include "timetable/dialogs.h"

#include <algorithm>
#include <unordered_set>

#include "core/chart_time.h"
#include "core/json_util.h"
#include "core/project.h"
#include "timetable/model.h"
#include "timetable/time_text.h"
#include "timetable/train_column_frame.h"

using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_empty;
using jsonutil::is_nonempty_str;
using namespace train_column_frame;

namespace duplication {

namespace {

// The parts of a stored time. Nearly every time is "HH:MM:SS" in ASCII digits,
// read here without a QString; anything else goes to the shared reader, which
// refuses parts of a billion or more, so no sum of parts overflows.
std::optional<chart_time::TimeParts> parts_of(std::string_view text) {
    long long parts[3] = {0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    bool plain = true;
    while (plain) {
        std::size_t digits = 0;
        long long v = 0;
        // Up to ten digits are taken, which cannot overflow v; the tenth only shows that the part
        // is too long for this path.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 10; ++i, ++digits)
            v = v * 10 + (text[i] - '0');
        // Zero digits means an empty text, a sign, a blank or a trailing colon as in "12:", and
        // count == 3 means a fourth part.
        if (digits == 0 || digits > 9 || count == 3) {
            plain = false;
            break;
        }
        parts[count++] = v;
        if (i == text.size())
            break;
        if (text[i] != ':')
            plain = false;
        ++i;
    }
    // "08:30" gives 8, 30 and 0, the missing seconds keeping their initial zero; a lone number
    // such as "12" is left to the shared reader.
    if (plain && count >= 2)
        return chart_time::TimeParts{parts[0], parts[1], parts[2]};
    return chart_time::parts_of_two_or_three(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// Decimal digits of any script, as code points (also outside the basic plane).
bool is_decimal_digit(char32_t c) {
    return QChar::category(c) == QChar::Number_DecimalDigit;
}

// The decimal digits (most significant first) of a magnitude.
std::vector<int> digits_of(unsigned long long value) {
    std::vector<int> out;
    // The body runs at least once, so 0 gives one digit and not an empty list.
    do {
        out.insert(out.begin(), static_cast<int>(value % 10));
        value /= 10;
    } while (value > 0);
    return out;
}

// a + b, or a - b with a >= b, digit by digit (most significant first).
std::vector<int> add_digits(const std::vector<int>& a, const std::vector<int>& b, bool subtract) {
    // One place more than the longer operand, for a last carry: 99 + 2 needs three places. Leading
    // zeros are dropped at the end, so the caller pads the result again.
    std::vector<int> out(std::max(a.size(), b.size()) + 1, 0);
    int carry = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int x = i < a.size() ? a[a.size() - 1 - i] : 0;
        const int y = i < b.size() ? b[b.size() - 1 - i] : 0;
        // carry holds a borrow when subtracting: for 12 - 5, 2 - 5 = -3 is stored as 7 with a
        // borrow of 1, then 1 - 0 - 1 = 0. With a < b a borrow would be left over, hence the
        // less_than check in the caller.
        int v = subtract ? x - y - carry : x + y + carry;
        carry = 0;
        if (v < 0) {
            v += 10;
            carry = 1;
        } else if (v > 9) {
            v -= 10;
            carry = 1;
        }
        out[out.size() - 1 - i] = v;
    }
    while (out.size() > 1 && out.front() == 0)
        out.erase(out.begin());
    return out;
}

// a < b as numbers; leading zeros count for nothing.
bool less_than(const std::vector<int>& a, const std::vector<int>& b) {
    auto significant = [](const std::vector<int>& d) {
        auto first = std::find_if(d.begin(), d.end(), [](int v) { return v != 0; });
        return std::vector<int>(first, d.end());
    };
    const std::vector<int> x = significant(a), y = significant(b);
    // Without leading zeros the longer number is the larger; at equal length the lexicographic
    // order of the digits is the numeric one.
    return x.size() != y.size() ? x.size() < y.size() : x < y;
}

// Writes ASCII digits, whatever script they were read from. The width is a minimum: a number that
// outgrows it is not cut.
QString padded(const std::vector<int>& digits, qsizetype width) {
    QString out;
    for (int d : digits)
        out += QChar(u'0' + d);
    return out.rightJustified(width, u'0');
}

} // namespace

std::optional<long long> _time_to_seconds(std::string_view time_str) {
    const auto p = parts_of(time_str);
    if (!p)
        return std::nullopt;
    // Hours are not reduced to one day: "25:10" gives 90600.
    return p->hours * 3600 + p->minutes * 60 + p->seconds;
}

std::optional<std::string> _shift_time_str(std::string_view time_str, long long offset_minutes) {
    if (time_str.empty())
        return std::nullopt;
    const auto seconds = _time_to_seconds(time_str);
    long long shift = 0;
    long long total = 0;
    // An unreadable time and a shift too large for the integer type both give back the text as
    // stored. "08:30" with an offset of 45 goes on as 30600 + 2700 = 33300 seconds.
    if (!seconds || __builtin_mul_overflow(offset_minutes, 60LL, &shift) ||
        __builtin_add_overflow(*seconds, shift, &total))
        return std::string(time_str);
    return timetable::_seconds_to_time(total);
}

QString _format_shifted_train_number(const QString& orig_num, long long inc) {
    const QString copy_suffix = QStringLiteral("のコピー");
    if (inc == 0 || orig_num.isEmpty())
        return orig_num + copy_suffix;
    qsizetype start = -1, end = -1;
    std::vector<int> run;
    for (qsizetype at = 0; at < orig_num.size();) {
        // A character is a code point: a surrogate pair counts once.
        const bool pair = orig_num.at(at).isHighSurrogate() && at + 1 < orig_num.size() &&
                          orig_num.at(at + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(orig_num.at(at), orig_num.at(at + 1)) : orig_num.at(at).unicode();
        const qsizetype next = at + (pair ? 2 : 1);
        // Only the first run counts: in "A12B34" the loop stops at B with start 1 and end 3, and
        // 34 is kept as it is. start and end count UTF-16 units, while the width below counts
        // digits.
        if (is_decimal_digit(c)) {
            if (start < 0)
                start = at;
            run.push_back(QChar::digitValue(c));
            end = next;
        } else if (start >= 0) {
            break;
        }
        at = next;
    }
    if (start < 0)
        return orig_num + copy_suffix;
    const qsizetype width = static_cast<qsizetype>(run.size());
    // The run may be longer than any integer: it is counted as text.
    const unsigned long long magnitude =
        inc < 0 ? 0ULL - static_cast<unsigned long long>(inc) : static_cast<unsigned long long>(inc);
    const std::vector<int> step = digits_of(magnitude);
    QString number;
    // For "098M", +5 gives "103M" and -5 gives "093M". -100 is more than the run holds, so 100 -
    // 98 = 2 is written behind a minus sign that takes one place of the width: "-02M".
    if (inc > 0)
        number = padded(add_digits(run, step, false), width);
    else if (!less_than(run, step))
        number = padded(add_digits(run, step, true), width);
    else
        number = QStringLiteral("-") + padded(add_digits(step, run, true), width - 1);
    return orig_num.left(start) + number + orig_num.mid(end);
}

} // namespace duplication

namespace {

// The copies of one duplication, made train by train; the events are built
// from this log once the whole run is done.
class Duplication {
public:
    Duplication(QuorelProject& project, std::string route_id, std::string direction, std::string diagram_id,
                bool with_subsequent)
        : m_project(project), m_route_id(std::move(route_id)), m_direction(std::move(direction)),
          m_diagram_id(std::move(diagram_id)), m_with_subsequent(with_subsequent) {}

    // The amounts for one round, already multiplied by the round number in a repetition; a chain
    // passes them unchanged to its continuing trains.
    struct Shift {
        long long minutes = 0;
        long long train_number_inc = 0;
        long long named_number_inc = 0;
    };
    using Visited = std::unordered_set<std::string>;

    // Copies one train and, when asked, the trains it continues into, depth first. Returns the id
    // of the copy, or none when the train was already reached in this round or could not be
    // cloned. root_position counts only for a root, after_id only for the others.
    std::optional<std::string> _duplicate_chain(const std::string& route_id, const std::string& direction,
                                                const std::string& train_id, const Shift& shift, Visited& visited,
                                                bool is_root, std::size_t root_position,
                                                const std::string* after_id) {
        // Marked before the recursion, so a circle of links from A to B to A ends at the second A.
        // The key includes route and direction because a new id is checked only against the trains
        // stored under one such pair.
        if (!visited.insert(route_id + '\n' + direction + '\n' + train_id).second)
            return std::nullopt;
        std::optional<std::string> copy =
            _clone_single_train(route_id, direction, train_id, shift, is_root, root_position, after_id);
        if (!copy || !m_with_subsequent)
            return copy;
        const Json* source = m_project.find_diagram_train(route_id, m_diagram_id, direction, train_id);
        const Json* found = source ? find_array(*source, "subsequent_trains") : nullptr;
        // Copied: the copies below are stored beside the source.
        const Json subs = found ? *found : Json::array();
        Json links = Json::array();
        std::string last = *copy;
        for (const Json& sub : subs) {
            // A link that lacks one of its three parts, such as an entry whose train is not picked
            // yet, has nothing to copy.
            if (!is_nonempty_str(sub, "route_id") || !is_nonempty_str(sub, "direction") ||
                !is_nonempty_str(sub, "train_id"))
                continue;
            const std::string sub_route = sub.at("route_id").get<std::string>();
            const std::string sub_direction = sub.at("direction").get<std::string>();
            const std::optional<std::string> child =
                _duplicate_chain(sub_route, sub_direction, sub.at("train_id").get<std::string>(), shift, visited,
                                 false, 0, &last);
            // Without a copy there is no link: the new list refers only to trains made in this
            // round, not to their sources.
            if (!child)
                continue;
            Json ref = make_train_ref(sub_route, sub_direction, *child);
            m_project.add_subsequent_link(route_id, direction, *copy, ref);
            links.push_back(std::move(ref));
            last = *child;
        }
        // Looked up only now, since the recursion has inserted records in the meantime.
        if (Json* d_train = m_project.find_diagram_train(route_id, m_diagram_id, direction, *copy))
            (*d_train)["subsequent_trains"] = std::move(links);
        return copy;
    }

    // The copies inserted into the shown column order so far.
    std::size_t copies_shown() const { return m_copies_shown; }

    // The records are read here and not while cloning, because _duplicate_chain fills in
    // subsequent_trains after the log entry is made; the events thus carry the finished links.
    EventList events() const {
        EventList out;
        for (const Inserted& copy : m_log) {
            const Json* d_train = m_project.find_diagram_train(copy.route_id, m_diagram_id, copy.direction, copy.id);
            const Json* m_train = m_project.find_master_train(copy.route_id, copy.direction, copy.id);
            if (d_train && m_train)
                out.push_back(std::make_shared<AddTrainEvent>(copy.route_id, copy.direction, copy.id, m_diagram_id,
                                                              static_cast<int>(copy.position), *d_train, *m_train));
        }
        return out;
    }

private:
    std::optional<std::string> _clone_single_train(const std::string& route_id, const std::string& direction,
                                                   const std::string& train_id, const Shift& shift, bool is_root,
                                                   std::size_t root_position, const std::string* after_id) {
        Json* route = find_object(m_project.routes, route_id);
        const std::optional<Containers> c = route ? ensure_containers(*route, m_diagram_id, direction) : std::nullopt;
        if (!c)
            return std::nullopt;
        // Both records must exist, so a link to a train that is not in this diagram ends here.
        const Json* source_d = find_object(*c->d_trains, train_id);
        const Json* source_m = find_object(*c->masters, train_id);
        if (!source_d || !source_m)
            return std::nullopt;
        const std::string id = _generate_unique_train_id(*c->masters, c->d_trains);

        // The records are copied before anything is inserted. Operations and links are emptied, as
        // those belong to the source; _duplicate_chain writes new links later.
        Json d_train = *source_d;
        d_train["train_id"] = id;
        d_train["operations"] = Json::array();
        d_train["to_be_saved"] = true;
        d_train["subsequent_trains"] = Json::array();

        Json m_train = *source_m;
        m_train["train_number"] = duplication::_format_shifted_train_number(
                                      QString::fromStdString(jsonutil::text_of(find(*source_m, "train_number"))),
                                      shift.train_number_inc)
                                      .toStdString();
        // A named number that is no whole number counts as none, as the grid reads it.
        const std::optional<long long> named = jsonutil::int_value(find(*source_m, "named_train_number"));
        long long shifted_named = 0;
        // With an increment of 2, 17 becomes 19. With an increment of 0 the copy gets no named
        // number at all, and likewise when the sum would overflow.
        m_train["named_train_number"] =
            shift.named_number_inc != 0 && named && !__builtin_add_overflow(*named, shift.named_number_inc, &shifted_named)
                ? Json(shifted_named)
                : Json(nullptr);
        // Without a shift the stored texts keep their exact form. Otherwise each time is moved on
        // its own, and an empty one stays empty.
        if (shift.minutes != 0)
            if (Json* stops = find_array(m_train, "stops"))
                for (Json& stop : *stops)
                    for (const char* key : {"arrival_time", "departure_time"})
                        if (Json* t = find(stop, key); t && t->is_string())
                            if (auto moved = duplication::_shift_time_str(t->get_ref<const std::string&>(), shift.minutes))
                                *t = std::move(*moved);
        // The copy is stored in this diagram alone, whatever other diagrams the source runs in.
        m_train["_diagram_ids"] = Json::array({m_diagram_id});
        m_train["_preceding_trains"] = Json::array();

        // A root goes where the caller says. A continuing train goes right of after_id; if that
        // copy is not in this column order, being of another route or direction, the place right
        // of the train's own source is used, else the end.
        std::size_t position = c->order->size();
        if (is_root) {
            position = root_position;
        } else if (const auto after = after_id ? position_in(*c->order, *after_id) : std::nullopt) {
            position = *after + 1;
        } else if (const auto own = position_in(*c->order, train_id)) {
            position = *own + 1;
        }
        position = std::min(position, c->order->size());
        (*c->d_trains)[id] = std::move(d_train);
        (*c->masters)[id] = std::move(m_train);
        insert_id(*c->order, position, id);
        // The position is the index at this moment; later insertions can move the copy, so the
        // entries have to be read in log order.
        m_log.push_back({route_id, direction, id, position});
        // Copies under another route or direction take no column in the shown grid and are not
        // counted.
        if (route_id == m_route_id && direction_train_key(direction) == direction_train_key(m_direction))
            ++m_copies_shown;
        return id;
    }

    struct Inserted {
        std::string route_id;
        std::string direction;
        std::string id;
        std::size_t position;
    };

    QuorelProject& m_project;
    const std::string m_route_id;
    const std::string m_direction;
    const std::string m_diagram_id;
    const bool m_with_subsequent;
    std::vector<Inserted> m_log;
    std::size_t m_copies_shown = 0;
};

// The earliest time of a train: per stop its departure when set, else its
// arrival; a set departure that does not read gives nothing for that stop.
std::optional<long long> _get_earliest_departure_sec(const Json* m_train) {
    const Json* stops = m_train ? find_array(*m_train, "stops") : nullptr;
    if (!stops)
        return std::nullopt;
    std::optional<long long> earliest;
    // The minimum is taken over all stops, so it does not depend on their order.
    for (const Json& stop : *stops) {
        const Json* departure = find(stop, "departure_time");
        const Json* t = !is_empty(departure) ? departure : find(stop, "arrival_time");
        if (is_empty(t) || !t->is_string())
            continue;
        if (const auto seconds = duplication::_time_to_seconds(t->get_ref<const std::string&>()))
            earliest = earliest ? std::min(*earliest, *seconds) : *seconds;
    }
    return earliest;
}

} // namespace

void duplicate_trains(TimetableModel& model, const std::vector<int>& cols, int offset_minutes,
                      bool duplicate_subsequent, int train_num_inc, int named_num_inc,
                      std::optional<long long> repeat_until_seconds) {
    if (!model.project || !model.route_id || !model.diagram_id || cols.empty())
        return;
    QuorelProject& project = *model.project;
    Json* route = find_object(project.routes, *model.route_id);
    if (!route)
        return;
    std::vector<int> valid;
    for (int col : cols)
        if (col >= 0 && col < model.columnCount())
            valid.push_back(col);
    // Sorting keeps the copies in column order and makes valid.back() the rightmost column; a
    // column given twice is copied once.
    std::sort(valid.begin(), valid.end());
    valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
    if (valid.empty())
        return;
    // Taken before the containers are made: until then the columns may be
    // ones that the grid keeps for a route without a block.
    std::vector<std::string> sources;
    for (int col : valid)
        sources.push_back(*model.train_id_at(col));
    if (!ensure_containers(*route, *model.diagram_id, model.direction))
        return;

    const std::string route_id = *model.route_id;
    const std::string direction = model.direction;
    Duplication run(project, route_id, direction, *model.diagram_id, duplicate_subsequent);
    // Columns 2 and 5 give a base of 6, so their copies are inserted at 6 and 7.
    const std::size_t base = static_cast<std::size_t>(valid.back()) + 1;

    // A zero or negative offset would not bring the starts past the limit and the repetition would
    // not end, so such a call makes a single round.
    if (!repeat_until_seconds || offset_minutes <= 0) {
        // Shared by all sources: a chosen train already copied as the continuation of an earlier
        // one is not copied again.
        Duplication::Visited visited;
        const Duplication::Shift shift{offset_minutes, train_num_inc, named_num_inc};
        for (std::size_t k = 0; k < sources.size(); ++k)
            run._duplicate_chain(route_id, direction, sources[k], shift, visited, true, base + k, nullptr);
    } else {
        // Sources without a readable time have no say in the limit but are still copied in each
        // round.
        std::vector<long long> earliest;
        for (const std::string& id : sources)
            if (const auto e = _get_earliest_departure_sec(project.find_master_train(route_id, direction, id)))
                earliest.push_back(*e);
        // Without any time the limit would never end the run: no copy is made.
        for (long long n = 1; !earliest.empty(); ++n) {
            // Round n is measured from the sources, not from the previous copies: an offset of 20
            // and a number increment of 2 become 40 and 4 in round 2. An overflow ends the
            // repetition.
            Duplication::Shift shift;
            long long shift_seconds = 0;
            if (__builtin_mul_overflow(n, static_cast<long long>(offset_minutes), &shift.minutes) ||
                __builtin_mul_overflow(shift.minutes, 60LL, &shift_seconds) ||
                __builtin_mul_overflow(n, static_cast<long long>(train_num_inc), &shift.train_number_inc) ||
                __builtin_mul_overflow(n, static_cast<long long>(named_num_inc), &shift.named_number_inc))
                break;
            // A round is made for all sources or for none. With a start at 08:00, an offset of 60
            // and a limit of 36000, rounds 1 and 2 start at 32400 and 36000 and are made; round 3
            // would start at 39600 and ends the run.
            const bool past_limit = std::any_of(earliest.begin(), earliest.end(), [&](long long e) {
                long long start = 0;
                return __builtin_add_overflow(e, shift_seconds, &start) || start > *repeat_until_seconds;
            });
            if (past_limit)
                break;
            // With base 6 and two shown copies per round, round 2 starts at 8, right of round 1.
            const std::size_t step_base = base + run.copies_shown();
            // A new set each round; otherwise the sources would count as reached from round 2 on
            // and nothing more would be copied.
            Duplication::Visited visited;
            for (std::size_t k = 0; k < sources.size(); ++k)
                run._duplicate_chain(route_id, direction, sources[k], shift, visited, true, step_base + k, nullptr);
        }
    }
    finish(model, run.events());
}
