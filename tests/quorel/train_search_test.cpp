// The train searches over the grid and over the train diagram.

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include "core/settings.h"
#include "diagram/scene.h"
#include "diagram/view.h"
#include "timetable/model.h"
#include "timetable/view.h"
#include "window_fixture.h"

namespace {

// Route r<route> of `data` gets trains numbered as given, in this column order,
// in diagram d1's outbound block.
void add_numbered_trains(Json& data, int route, const std::vector<std::string>& numbers) {
    // Routes are counted from 1 and the array from 0, so route 2 is element 1. The reference stays
    // valid because the loop adds entries inside this route and none to the routes array.
    Json& r = data["entities"]["routes"][route - 1];
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The id joins route and position, such as t2_0 for the first train of route 2, so trains
        // of different routes do not share one.
        const std::string id = "t" + std::to_string(route) + "_" + std::to_string(i);
        // A train needs two entries: its record under the route, found by id, and a reference in
        // the diagram's outbound list. The order of that list gives the columns.
        r["outbound_trains"][id] = Json{{"train_number", numbers[i]}, {"note", ""}, {"stops", Json::array()}};
        r["trains_by_diagram"]["d1"]["outbound_trains"].push_back(
            Json{{"train_id", id}, {"operations", Json::array()}, {"subsequent_trains", Json::array()}});
    }
}

// Fills in what the search tests depend on: the number to match, the key that orders the matches
// and the point to centre on. The other fields keep their defaults.
RenderedTrain drawn(const char* number, long long sort_key, QPointF p0) {
    RenderedTrain train;
    train.train_number = QString::fromUtf8(number);
    train.sort_key = sort_key;
    train.p0 = p0;
    return train;
}

} // namespace

class TrainSearchTest : public WindowTest {
protected:
    std::unique_ptr<MainWindow> grid_window() {
        // The query "1" used by most tests matches columns 0 and 2 of route 1 (101 and 1M, not
        // 202) and both columns of route 2 (301 and 1A). Either route thus gives two matches.
        Json data = project_data(2, 1);
        add_numbered_trains(data, 1, {"101", "202", "1M"});
        add_numbered_trains(data, 2, {"301", "1A"});
        auto window = new_window(data);
        window->resize(1200, 700);
        window->show();
        return window;
    }
    // Returns -1 when there is no current cell, so that a test can tell this from column 0.
    static int current_column(MainWindow& window) {
        const QModelIndex current = window.timetable_view->currentIndex();
        return current.isValid() ? current.column() : -1;
    }
    static int current_row(MainWindow& window) {
        return window.timetable_view->currentIndex().row();
    }
    static bool buttons_enabled(MainWindow& window) {
        // The two buttons are expected to change together. Checking it here covers the callers,
        // which then need to look at one result.
        EXPECT_EQ(window.btn_search_prev->isEnabled(), window.btn_search_next->isEnabled());
        return window.btn_search_next->isEnabled();
    }
};

TEST_F(TrainSearchTest, ButtonsStartDisabled) {
    auto window = grid_window();
    EXPECT_FALSE(window->btn_search_prev->isEnabled());
    EXPECT_FALSE(window->btn_search_next->isEnabled());
    EXPECT_FALSE(window->btn_diag_search_prev->isEnabled());
    EXPECT_FALSE(window->btn_diag_search_next->isEnabled());
}

TEST_F(TrainSearchTest, TypingSelectsTheFirstMatchAndNextAndPreviousWrap) {
    auto window = grid_window();
    window->train_search_edit->setText("1");
    EXPECT_EQ(current_column(*window), 0);
    EXPECT_EQ(current_row(*window), 0);
    EXPECT_EQ(window->train_search_label->text(), "1/2");
    EXPECT_EQ(window->train_search_label->styleSheet(), "color: #333333;");
    EXPECT_TRUE(buttons_enabled(*window));
    // One selected index means that the search picks a single cell and not the whole column of the
    // train.
    EXPECT_EQ(window->timetable_view->selectionModel()->selectedIndexes().size(), 1);

    struct Step {
        bool next;
        int column;
        const char* label;
    };
    // The matches are columns 0 and 2. Starting at 0, next goes to 2 and wraps to 0, then previous
    // wraps to 2 and goes back to 0. Column 1 is skipped both ways.
    for (const Step& step : std::vector<Step>{{true, 2, "2/2"}, {true, 0, "1/2"}, {false, 2, "2/2"}, {false, 0, "1/2"}}) {
        if (step.next)
            window->_on_search_next_clicked();
        else
            window->_on_search_prev_clicked();
        EXPECT_EQ(current_column(*window), step.column);
        EXPECT_EQ(window->train_search_label->text(), step.label);
    }
}

TEST_F(TrainSearchTest, WithoutCurrentCellNextTakesTheFirstAndPreviousTheLast) {
    auto window = grid_window();
    window->train_search_edit->setText("1");
    // Typing has already chosen the first match, so the current cell is taken away afterwards. The
    // matches remain: the label keeps its total of 2 and shows a dash for the position.
    window->timetable_view->selectionModel()->clearCurrentIndex();
    EXPECT_EQ(window->train_search_label->text(), "-/2");
    window->_on_search_next_clicked();
    EXPECT_EQ(current_column(*window), 0);
    window->timetable_view->selectionModel()->clearCurrentIndex();
    window->_on_search_prev_clicked();
    EXPECT_EQ(current_column(*window), 2);
}

TEST_F(TrainSearchTest, MovingTheCurrentCellRewritesOnlyThePosition) {
    auto window = grid_window();
    window->train_search_edit->setText("1");
    // Column 1 holds 202, which does not match, so the position becomes a dash. The buttons stay
    // enabled because there are still two matches to go to.
    window->timetable_view->setCurrentIndex(window->timetable_model->index(5, 1));
    EXPECT_EQ(window->train_search_label->text(), "-/2");
    EXPECT_TRUE(buttons_enabled(*window));
    // The position depends on the column alone: row 3 of column 2 counts as the second match just
    // as row 0 would.
    window->timetable_view->setCurrentIndex(window->timetable_model->index(3, 2));
    EXPECT_EQ(window->train_search_label->text(), "2/2");
    // The next match is counted from the column, whatever the row.
    window->_on_search_next_clicked();
    EXPECT_EQ(current_column(*window), 0);
    EXPECT_EQ(current_row(*window), 0);
}

TEST_F(TrainSearchTest, QueriesWithoutMatchOrTextDisableTheButtons) {
    auto window = grid_window();
    window->timetable_view->setCurrentIndex(window->timetable_model->index(3, 1));
    struct Case {
        const char* query;
        const char* label;
        const char* style;
    };
    // The cases run one after another in the same window, so their order matters. The blank
    // queries come after "1" and show the colour it left behind.
    const std::vector<Case> cases = {
        {"xyz", "該当無し", "color: #cc3333;"},
        {"m", "該当無し", "color: #cc3333;"},  // case-sensitive: 1M has no lower-case m
        {"1", "1/2", "color: #333333;"},
        {"   ", "", "color: #333333;"},  // blanks only: empty, the style stays
        {"", "", "color: #333333;"},
        {"x", "該当無し", "color: #cc3333;"},
    };
    for (const Case& c : cases) {
        // Taken before the text is set, since a query with a match moves the current cell and one
        // without must leave it where it was.
        const QModelIndex before = window->timetable_view->currentIndex();
        window->train_search_edit->setText(QString::fromUtf8(c.query));
        EXPECT_EQ(window->train_search_label->text(), QString::fromUtf8(c.label)) << c.query;
        EXPECT_EQ(window->train_search_label->styleSheet(), QString::fromUtf8(c.style)) << c.query;
        // The slash appears in a label of the form position/total, so its presence tells that the
        // query matched.
        const bool matched = QString::fromUtf8(c.label).contains(u'/');
        EXPECT_EQ(buttons_enabled(*window), matched) << c.query;
        if (!matched)
            EXPECT_EQ(window->timetable_view->currentIndex(), before) << c.query << ": the cell stays";
        // Next and previous do nothing without matches.
        window->_on_search_next_clicked();
        window->_on_search_prev_clicked();
        if (!matched)
            EXPECT_EQ(window->timetable_view->currentIndex(), before) << c.query;
    }
}

TEST_F(TrainSearchTest, AReloadRecountsFromTheCurrentCellAndSelectsNothing) {
    auto window = grid_window();
    window->train_search_edit->setText("1");
    ASSERT_EQ(window->train_search_label->text(), "1/2");
    // The other route is loaded with the query still in the box. It matches 301 and 1A, so the
    // total is again 2, but a reload does not move the person to a match, and the position is a
    // dash.
    window->route_list_widget->setCurrentRow(1);
    EXPECT_EQ(current_column(*window), -1) << "the reload cleared the cell and the search chose none";
    EXPECT_EQ(window->train_search_label->text(), "-/2");
    window->route_list_widget->setCurrentRow(0);
    // No train of either route contains a 9, so the label and the buttons have to stay the same
    // across the next reload.
    window->train_search_edit->setText("9");
    EXPECT_EQ(window->train_search_label->text(), "該当無し");
    window->route_list_widget->setCurrentRow(1);
    EXPECT_EQ(window->train_search_label->text(), "該当無し");
    EXPECT_FALSE(buttons_enabled(*window));
}

// --- train diagram

class DiagramSearchTest : public WindowTest {
protected:
    std::unique_ptr<MainWindow> diagram_window() {
        auto window = new_window(project_data(1, 1));
        window->resize(1200, 700);
        window->show();
        window->main_tab_bar->setCurrentIndex(2);
        // Lets the page finish its own drawing before a test puts trains into the scene; a redraw
        // still pending would replace them later.
        flush_events();
        return window;
    }
    // What the scene would have drawn: two trains share the number 101.
    static void draw_trains(DiagramScene* scene) {
        // The records are deliberately not in time order. By sort_key they run 202 (50), 1M (100),
        // 101 (200), 101 (300), which is elements 1, 2, 3 and 0.
        scene->rendered_trains = {drawn("101", 300, {6000, 2400}), drawn("202", 50, {100, 100}),
                                  drawn("1M", 100, {3000, 900}), drawn("101", 200, {4000, 1500})};
        // Gives the scroll bars enough range. In a small scene their values would be cut off
        // before a train could reach the centre.
        scene->setSceneRect(0, 0, 13000, 12000);
    }
    // The scroll value that puts x in the middle of the viewport, not below 0. With a viewport
    // 1000 wide, x = 3000 gives 2500, while x = 100 would give -400 and becomes 0.
    static int centred_x(MainWindow& window, double x) {
        return std::max(0, int(x - window.diagram_view->viewport()->width() / 2.0));
    }
    static int centred_y(MainWindow& window, double y) {
        return std::max(0, int(y - window.diagram_view->viewport()->height() / 2.0));
    }
};

TEST_F(DiagramSearchTest, MatchesAreDrawnTrainsInTimeOrderAndStepByRecord) {
    auto window = diagram_window();
    DiagramScene* scene = window->diagram_view->scene();
    draw_trains(scene);
    // These point into the scene's vector and hold as long as it is not filled again. The names
    // follow the sort keys: element 3 has 200 and element 0 has 300.
    const RenderedTrain* first_101 = &scene->rendered_trains[3];
    const RenderedTrain* second_101 = &scene->rendered_trains[0];
    const RenderedTrain* one_m = &scene->rendered_trains[2];

    // Blanks around the query are ignored. 202 contains no 1 and drops out, and the rest come back
    // by sort_key: 100, 200, 300.
    const auto matches = scene->get_matching_trains(" 1 ");
    EXPECT_EQ(matches, (std::vector<const RenderedTrain*>{one_m, first_101, second_101}));
    EXPECT_TRUE(scene->get_matching_trains("  ").empty());

    window->diag_search_edit->setText("1");
    EXPECT_EQ(scene->current_highlight_train, one_m);
    EXPECT_EQ(window->diag_search_label->text(), "1/3");
    EXPECT_EQ(window->diag_search_label->styleSheet(), "color: #333333;");
    EXPECT_TRUE(window->btn_diag_search_next->isEnabled());
    EXPECT_TRUE(window->btn_diag_search_prev->isEnabled());
    EXPECT_EQ(window->diagram_view->horizontalScrollBar()->value(), centred_x(*window, 3000));
    EXPECT_EQ(window->diagram_view->verticalScrollBar()->value(), centred_y(*window, 900));

    struct Step {
        bool next;
        const RenderedTrain* train;
        const char* label;
    };
    // The two trains numbered 101 are two stops, told apart by record.
    const std::vector<Step> steps = {{true, first_101, "2/3"},  {true, second_101, "3/3"}, {true, one_m, "1/3"},
                                     {false, second_101, "3/3"}, {false, first_101, "2/3"}};
    for (const Step& step : steps) {
        if (step.next)
            window->_on_diag_search_next_clicked();
        else
            window->_on_diag_search_prev_clicked();
        EXPECT_EQ(scene->current_highlight_train, step.train) << step.label;
        EXPECT_EQ(window->diag_search_label->text(), step.label);
        EXPECT_EQ(window->diagram_view->horizontalScrollBar()->value(), centred_x(*window, step.train->p0.x()));
    }

    // A highlight that is none of the matches: next takes the first, previous the last.
    scene->clear_highlight();
    window->_on_diag_search_next_clicked();
    EXPECT_EQ(scene->current_highlight_train, one_m);
    // Highlights 202, which the query "1" does not match. The step has no position to count from,
    // so previous takes the last match.
    scene->highlight_train(&scene->rendered_trains[1], "1");
    window->_on_diag_search_prev_clicked();
    EXPECT_EQ(scene->current_highlight_train, second_101);
    EXPECT_EQ(window->diag_search_label->text(), "3/3");
}

TEST_F(DiagramSearchTest, NoMatchOrEmptyQueryClearsTheHighlight) {
    auto window = diagram_window();
    DiagramScene* scene = window->diagram_view->scene();
    draw_trains(scene);
    window->diag_search_edit->setText("202");
    ASSERT_EQ(scene->current_highlight_train, &scene->rendered_trains[1]);
    window->diag_search_edit->setText("9");
    EXPECT_EQ(scene->current_highlight_train, nullptr);
    EXPECT_EQ(window->diag_search_label->text(), "該当無し");
    EXPECT_EQ(window->diag_search_label->styleSheet(), "color: #cc3333;");
    EXPECT_FALSE(window->btn_diag_search_next->isEnabled());
    // With no matches the step must do nothing, even when it is called directly and not through
    // the disabled button.
    window->_on_diag_search_next_clicked();
    EXPECT_EQ(scene->current_highlight_train, nullptr);

    // Brings a highlight back first, so that the blank query has something to clear.
    window->diag_search_edit->setText("202");
    window->diag_search_edit->setText(" ");
    EXPECT_EQ(scene->current_highlight_train, nullptr);
    EXPECT_EQ(window->diag_search_label->text(), "");
    EXPECT_FALSE(window->btn_diag_search_prev->isEnabled());
}

TEST_F(DiagramSearchTest, ARedrawFindsTheFirstMatchBeforeTheReset) {
    auto window = diagram_window();
    DiagramScene* scene = window->diagram_view->scene();
    DiagramStationScene* stations = window->diagram_station_view->scene();
    // The project has no trains, so the query finds none now. It stays in the box and is searched
    // again after the redraw.
    window->diag_search_edit->setText("1");
    EXPECT_EQ(window->diag_search_label->text(), "該当無し") << "nothing is drawn yet";

    // The station column is redrawn after the scene and before the search:
    // the trains of each redraw are put into the scene then.
    QObject::connect(stations, &QGraphicsScene::sceneRectChanged, scene, [scene] { draw_trains(scene); });
    // sceneRectChanged is emitted when the rectangle really changes. This odd size makes sure that
    // the redraw, which sets its own, triggers the signal; the same is done again before the width
    // change.
    stations->setSceneRect(0, 0, 1, 1);
    window->diagram_height_combo->setCurrentIndex(3);
    flush_events();
    // The vector was filled anew, so the highlight has to point to the record of the latest
    // redraw, again the 1M at element 2.
    EXPECT_EQ(scene->current_highlight_train, &scene->rendered_trains[2]);
    EXPECT_EQ(window->diag_search_label->text(), "1/3");
    EXPECT_TRUE(window->btn_diag_search_next->isEnabled());
    EXPECT_EQ(window->diagram_view->horizontalScrollBar()->value(), centred_x(*window, 3000));
    EXPECT_EQ(window->diagram_view->verticalScrollBar()->value(), centred_y(*window, 900));

    // A width change also centres the match, then puts the time at 04:00.
    window->diagram_view->verticalScrollBar()->setValue(0);
    stations->setSceneRect(0, 0, 1, 1);
    window->diagram_width_combo->setCurrentIndex(3);
    flush_events();
    EXPECT_EQ(scene->current_highlight_train, &scene->rendered_trains[2]);
    // Not centred_x for 3000: the reset of the time comes after the centring and wins
    // horizontally. Vertically the centring remains, and the header has to follow to the same
    // value.
    EXPECT_EQ(window->diagram_view->horizontalScrollBar()->value(), 7200);
    EXPECT_EQ(window->diagram_header_view->horizontalScrollBar()->value(), 7200);
    EXPECT_EQ(window->diagram_view->verticalScrollBar()->value(), centred_y(*window, 900));
}
