#pragma once

#include <functional>
#include <string>

#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include "grid_fixture.h"

namespace train_columns_support {

// The document before and after one column operation, and whether it kept to
// the frame: at most one undo step, one reload and one report of the change.
struct Step {
    Json before;
    Json after;
    std::size_t steps_pushed = 0;
    int resets = 0;
    int reports = 0;
};

template <class Action>
Step run_step(grid_fixture::Grid& g, Action&& action) {
    Step s;
    s.before = g.project->to_dict();
    const std::size_t steps = g.history.undo_stack().size();
    QSignalSpy resets(g.model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy reports(g.model.get(), &QAbstractItemModel::dataChanged);
    action();
    s.after = g.project->to_dict();
    s.steps_pushed = g.history.undo_stack().size() - steps;
    s.resets = static_cast<int>(resets.count());
    s.reports = static_cast<int>(reports.count());
    return s;
}

// One undo gives back the document before the step and one redo the document
// after it; the derived links and lookups match a fresh load each time.
// `ignore` takes out of both sides what the undo leaves on purpose.
inline void expect_undo_redo(grid_fixture::Grid& g, const Step& s, const std::string& what,
                             const std::function<void(Json&)>& ignore = {}) {
    SCOPED_TRACE(what);
    ASSERT_EQ(s.steps_pushed, 1u);
    auto same = [&ignore](Json now, Json expected) {
        if (ignore) {
            ignore(now);
            ignore(expected);
        }
        return jsonutil::equal_by_value(now, expected);
    };
    grid_fixture::expect_derived_as_loaded(*g.project, "after the step");
    ASSERT_TRUE(g.history.undo(*g.project));
    EXPECT_TRUE(same(g.project->to_dict(), s.before)) << "undo";
    grid_fixture::expect_derived_as_loaded(*g.project, "after the undo");
    ASSERT_TRUE(g.history.redo(*g.project));
    EXPECT_TRUE(same(g.project->to_dict(), s.after)) << "redo";
    grid_fixture::expect_derived_as_loaded(*g.project, "after the redo");
}

// The column order as train numbers, placeholders left out: "-" for an empty
// number.
inline QStringList numbers_in_order(grid_fixture::Grid& g) {
    QStringList out;
    for (const Json& id : g.model->train_ids()) {
        const Json& d = g.d_train(id.get<std::string>());
        if (is_placeholder_train(d))
            continue;
        const QString number = QString::fromStdString(jsonutil::text_of(jsonutil::find(g.master(id.get<std::string>()), "train_number")));
        out << (number.isEmpty() ? QStringLiteral("-") : number);
    }
    return out;
}

// The times of a master train's stops: "position arrival/departure" each,
// "-" for a missing time.
inline QStringList stop_times(const Json& m_train) {
    QStringList out;
    for (const Json& s : m_train.at("stops")) {
        auto t = [&s](const char* key) {
            const Json* v = jsonutil::find(s, key);
            return v && v->is_string() ? QString::fromStdString(v->get<std::string>()).left(5) : QStringLiteral("-");
        };
        out << QString::number(s.at("stop_idx").get<int>()) + QStringLiteral(" ") + t("arrival_time") +
                   QStringLiteral("/") + t("departure_time");
    }
    return out;
}

} // namespace train_columns_support
