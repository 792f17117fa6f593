// The sidebar, the four tabs, the refresh hub and the window's launchers.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>

#include "core/settings.h"
#include "dialogs/project_meta.h"
#include "diagram/view.h"
#include "timetable/model.h"
#include "window_fixture.h"

namespace {

// Reads the ids kept under Qt::UserRole, not the visible texts, so an order can be checked apart
// from the names. An item without such data still adds an entry, which keeps the result as long as
// the list.
QStringList list_ids(const QListWidget* list) {
    QStringList ids;
    for (int row = 0; row < list->count(); ++row)
        ids << list->item(row)->data(Qt::UserRole).toString();
    return ids;
}

// Turns the project's JSON order into the same type that list_ids gives, so both can be compared
// with a plain list of ids. An entry that is not a string makes get throw, which fails the test
// instead of comparing as some other text.
QStringList order_ids(const Json& order) {
    QStringList ids;
    for (const Json& id : order)
        ids << QString::fromStdString(id.get<std::string>());
    return ids;
}

// Looks one level below the bar: an action inside a submenu is not found. The text has to match
// exactly, with the & that marks the mnemonic, and the first match wins. The result is null when
// nothing matches, so callers check it before use.
QAction* find_action(QMenuBar* bar, const QString& text) {
    for (QAction* menu_action : bar->actions())
        if (QMenu* menu = menu_action->menu())
            for (QAction* action : menu->actions())
                if (action->text() == text)
                    return action;
    return nullptr;
}

} // namespace

using RefreshHubTest = WindowTest;

// Uses one window for the whole walk, so every row also checks the change from the tab before it
// and not just a fresh state.
TEST_F(RefreshHubTest, EachTabShowsItsPageAndDirection) {
    struct Case {
        int tab;
        int content_page;
        bool route_list_enabled;
        std::string direction;
    };
    // Tabs 0 and 1 share page 0 and differ in the direction alone. Tab 0 comes again at the end
    // because the step from tab 3 must bring back page 0 and enable the route list, which tab 3
    // had disabled.
    const std::vector<Case> cases = {
        {0, 0, true, "outbound"},
        {1, 0, true, "inbound"},
        {2, 1, true, "outbound"},
        {3, 2, false, "outbound"},
        {0, 0, true, "outbound"},
    };
    auto window = new_window(project_data(2, 2));
    EXPECT_EQ(window->right_stack->currentIndex(), 0);
    // The tab number streamed into each check names the failing row, since all rows report from
    // the same source lines.
    for (const Case& c : cases) {
        window->main_tab_bar->setCurrentIndex(c.tab);
        EXPECT_EQ(window->timetable_content_stack->currentIndex(), c.content_page) << c.tab;
        EXPECT_EQ(window->route_list_widget->isEnabled(), c.route_list_enabled) << c.tab;
        EXPECT_EQ(window->timetable_model->direction, c.direction) << c.tab;
    }
}

// Page 0 of the right stack needs at least one route and one diagram; any other mix gives page 1.
// With {1, 0} the lists hold one route and no diagram, page 1 is up, and the model still has a
// route id but no diagram id.
TEST_F(RefreshHubTest, PlaceholderWhileRoutesOrDiagramsAreMissing) {
    struct Case {
        int routes;
        int diagrams;
        int page;
    };
    // Covers the four mixes of none and one. Each gets its own window, so the page cannot be left
    // over from an earlier mix.
    for (const Case& c : std::vector<Case>{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 0}}) {
        auto window = new_window(project_data(c.routes, c.diagrams));
        EXPECT_EQ(window->right_stack->currentIndex(), c.page) << c.routes << c.diagrams;
        EXPECT_EQ(window->route_list_widget->count(), c.routes);
        EXPECT_EQ(window->diagram_list_widget->count(), c.diagrams);
        // The grid is reloaded all the same, with none for what is missing.
        EXPECT_EQ(window->timetable_model->route_id.has_value(), c.routes > 0);
        EXPECT_EQ(window->timetable_model->diagram_id.has_value(), c.diagrams > 0);
    }
}

// Entry 0 of the line combo means the route picked in the sidebar, the entries after it are lines.
// While a line is chosen the route list has no say in the diagram and is disabled.
TEST_F(RefreshHubTest, RouteListFollowsTheDiagramTarget) {
    Json data = project_data(2, 1);
    data["entities"]["lines"] = test_support::parse(R"([{"line_id": "L1", "line_name": "本線", "station_entries": []}])");
    auto window = new_window(data);
    // The second route is picked so that the later check for r2 can tell a kept selection from a
    // reset to the first row.
    window->route_list_widget->setCurrentRow(1);
    window->main_tab_bar->setCurrentIndex(2);
    ASSERT_EQ(window->diagram_line_combo->count(), 2);
    EXPECT_EQ(window->diagram_line_combo->itemText(0), "選択中の運行系統");
    EXPECT_EQ(window->diagram_line_combo->itemText(1), "本線");
    EXPECT_TRUE(window->route_list_widget->isEnabled());

    window->diagram_line_combo->setCurrentIndex(1);
    EXPECT_FALSE(window->route_list_widget->isEnabled());
    // The choice survives the refill of the next refresh.
    window->_on_timetable_settings_changed(false);
    EXPECT_EQ(window->diagram_line_combo->currentIndex(), 1);
    EXPECT_FALSE(window->route_list_widget->isEnabled());
    // Disabling the list must not clear its current row: the model still takes its route id from
    // there, and the choice is intact once entry 0 is picked again.
    EXPECT_EQ(window->timetable_model->route_id, std::optional<std::string>("r2")) << "still read while disabled";

    window->diagram_line_combo->setCurrentIndex(0);
    EXPECT_TRUE(window->route_list_widget->isEnabled());
}

// Index 1 of the routes is r2. With its name erased, the row has to fall back to the id, while r3
// keeps its name.
TEST_F(RefreshHubTest, SidebarListsFollowTheOrderWithNamesOrIds) {
    Json data = project_data(3, 2);
    data["entities"]["routes"][1].erase("route_name");
    auto window = new_window(data);
    // The order is replaced directly in the project, which the window does not notice by itself,
    // so the list is refilled by hand. The expected rows follow this array and not the order of
    // the entities.
    window->project->routes_order = Json::array({"r3", "r1", "r2"});
    window->_populate_route_list();
    EXPECT_EQ(list_ids(window->route_list_widget), (QStringList{"r3", "r1", "r2"}));
    EXPECT_EQ(window->route_list_widget->item(0)->text(), "系統3");
    EXPECT_EQ(window->route_list_widget->item(2)->text(), "r2");
    // Whoever calls the refill has to select a row afterwards; the earlier selection is not
    // restored here.
    EXPECT_EQ(window->route_list_widget->currentItem(), nullptr) << "a refill selects nothing";
    EXPECT_EQ(window->diagram_list_widget->item(1)->text(), "ダイヤ2");
}

// Moves the row through the list's model and sends no mouse events, so what is checked is the
// window's reaction to the model's move.
TEST_F(RefreshHubTest, DraggingARowRewritesTheOrderAndMarksModified) {
    auto window = new_window(project_data(1, 3));
    QAbstractItemModel* model = window->diagram_list_widget->model();
    // The last argument is the row before which the moved one lands: taking row 2 to 0 turns d1,
    // d2, d3 into d3, d1, d2. A refused move ends the test here, as the checks below would mean
    // nothing.
    ASSERT_TRUE(model->moveRow(QModelIndex(), 2, QModelIndex(), 0));
    EXPECT_EQ(order_ids(window->project->diagrams_order), (QStringList{"d3", "d1", "d2"}));
    EXPECT_TRUE(window->is_modified);
    EXPECT_TRUE(window->windowTitle().contains(u'*'));
}

// Each switch has to reach three places: the action's check mark, the model of the open window and
// the stored settings. The test needs a store in which automatic filling is still off.
TEST_F(RefreshHubTest, EditingSwitchesFollowAndStoreTheSettings) {
    {
        // The inner block destroys this window before the next one is built, so the second can
        // know the switches from the stored settings alone.
        auto window = new_window(project_data(1, 1));
        EXPECT_FALSE(window->auto_fill_action->isChecked());
        // trigger() acts as a click in the menu would: it toggles the checkable action and emits
        // its signals, which setChecked() would do only in part.
        window->auto_fill_action->trigger();
        EXPECT_TRUE(window->timetable_model->auto_fill_enabled);
        // A new AppSettings object is made for the reading, so the value comes from the store and
        // not from an object the window holds.
        EXPECT_TRUE(AppSettings().load_auto_fill_enabled());
        window->adjust_later_action->trigger();
        EXPECT_TRUE(window->timetable_model->adjust_later_enabled);
        EXPECT_TRUE(AppSettings().load_adjust_later_enabled());
    }
    auto next = new_window(project_data(1, 1));
    EXPECT_TRUE(next->auto_fill_action->isChecked());
    EXPECT_TRUE(next->adjust_later_action->isChecked());
    EXPECT_TRUE(next->timetable_model->auto_fill_enabled);
}

// The window has neither routes nor diagrams, so the menus are shown to be complete for an empty
// project too.
TEST_F(RefreshHubTest, MenusCarryTheirShortcuts) {
    auto window = new_window(project_data(0, 0));
    struct Case {
        QString text;
        QString shortcut;
    };
    const std::vector<Case> cases = {
        {"新規プロジェクト(&N)", "Ctrl+N"}, {"プロジェクトを開く(&O)", "Ctrl+O"},
        {"上書き保存(&S)", "Ctrl+S"},       {"名前を付けて保存(&A)", "Ctrl+Shift+S"},
        {"終了(&Q)", "Ctrl+Q"},             {"元に戻す(&U)", "Ctrl+Z"},
        {"やり直し(&R)", "Ctrl+Y"},         {"時刻表をCSVからインポート", ""},
        {"プロジェクトのプロパティ", ""},   {"環境設定", ""},
        {"オンラインマニュアル(&H)", ""},   {"Quorelについて(&A)", ""},
    };
    for (const Case& c : cases) {
        QAction* action = find_action(window->menuBar(), c.text);
        // Stops the test when the text is not found, because the next line dereferences the
        // action.
        ASSERT_NE(action, nullptr) << c.text.toStdString();
        // QKeySequence::toString() gives the portable form by default, so the expected texts do
        // not depend on the platform or its language.
        EXPECT_EQ(action->shortcut().toString(), c.shortcut) << c.text.toStdString();
    }
}

// Both lists start away from row 0, so the jump to the first row after each editor is visible. The
// dialog names are compared before the second editor runs, as it would add its own name to the
// list.
TEST_F(RefreshHubTest, RouteEditorCloseSelectsTheFirstRoute) {
    auto window = new_window(project_data(3, 2));
    window->route_list_widget->setCurrentRow(2);
    window->diagram_list_widget->setCurrentRow(1);
    window->_on_edit_routes();
    EXPECT_EQ(executed_dialogs, QStringList{"RouteEditorDialog"});
    EXPECT_EQ(window->route_list_widget->currentRow(), 0);

    window->_on_edit_diagrams();
    EXPECT_EQ(window->diagram_list_widget->currentRow(), 0);
    EXPECT_FALSE(window->is_modified) << "the editors mark changes themselves";
}

// Opening and cancelling must touch neither flag. The one for the automatic backup is kept apart
// from is_modified and is therefore checked by itself; the title must have no star.
TEST_F(RefreshHubTest, ProjectPropertiesCancelledFromAnUnchangedWindowMarkNothing) {
    auto window = new_window(project_data(1, 1, "旧"));
    window->_on_project_properties();
    EXPECT_EQ(executed_dialogs, QStringList{"ProjectPropertiesDialog"});
    EXPECT_FALSE(window->is_modified);
    EXPECT_FALSE(window->has_modified_since_last_autobackup);
    EXPECT_EQ(window->windowTitle(), "旧 - Quorel v26.10-1");
}

TEST_F(RefreshHubTest, ProjectPropertiesAcceptedUpdateTheTitle) {
    auto window = new_window(project_data(1, 1, "旧"));
    // Sets the star first, so that the cancelled dialog is seen to keep it: cancelling neither
    // marks nor unmarks the project.
    window->set_modified(true);
    window->_on_project_properties();  // cancelled
    EXPECT_EQ(window->windowTitle(), "旧* - Quorel v26.10-1");

    // Replaces running the dialog. The hook writes the metadata itself and reports acceptance, so
    // the new title can come only from what the window does after the dialog returns.
    dialog_hooks::hooks().exec_dialog = [&window](QDialog&) {
        window->project->metadata["railroad_name"] = "新";
        return int(QDialog::Accepted);
    };
    window->_on_project_properties();
    EXPECT_EQ(window->windowTitle(), "新* - Quorel v26.10-1");
}

// Cancel comes first because both rounds share the window: it has to leave the project unmodified
// and the title old, whereas OK changes both for good.
TEST_F(RefreshHubTest, ProjectPropertiesTypedIntoMarkTheWindowOnlyOnOk) {
    auto window = new_window(project_data(1, 1, "旧"));
    for (const char* button : {"キャンセル", "OK"}) {
        SCOPED_TRACE(button);
        // Runs in place of the modal loop and works the real dialog: it types, clicks and hands
        // back the result that the click produced. The cast to a reference throws if some other
        // dialog was opened.
        dialog_hooks::hooks().exec_dialog = [button](QDialog& dialog) {
            auto& properties = dynamic_cast<ProjectPropertiesDialog&>(dialog);
            properties.railroad_name_edit->setText("新");
            for (QPushButton* b : properties.findChildren<QPushButton*>())
                if (b->text() == QString::fromUtf8(button))
                    b->click();
            return dialog.result();
        };
        window->_on_project_properties();
        const bool ok = QString::fromUtf8(button) == "OK";
        EXPECT_EQ(window->is_modified, ok);
        EXPECT_EQ(window->windowTitle(), ok ? "新* - Quorel v26.10-1" : "旧 - Quorel v26.10-1");
    }
}

// The labels show rich text, so whatever the user typed has to be escaped or it would be read as
// markup. The JSON is completed before the window is built from it; diagram is a reference into
// data, so no copying back is needed.
TEST_F(RefreshHubTest, OperationRowsEscapeUserText) {
    Json data = project_data(1, 1);
    Json& diagram = data["entities"]["diagrams"][0];
    diagram["operations"]["op1"] = test_support::parse(R"({
        "operation_number": "<b>1</b>", "car_count": 4, "main_color": "#ffcc00",
        "start_location": "A&B", "start_track": "<i>2</i>", "start_time": "07:05:00",
        "end_location": "", "end_track": null, "end_time": null})");
    diagram["operation_groups"] =
        test_support::parse(R"([{"operation_group_id": "g1", "operation_group_name": "本線", "operations": ["op1"]}])");
    auto window = new_window(data);
    // Tab 3 shows the operations; its group combo picks the group whose operations are listed.
    window->main_tab_bar->setCurrentIndex(3);

    EXPECT_TRUE(window->op_group_combo->isEnabled());
    EXPECT_EQ(window->op_group_combo->currentText(), "本線");
    ASSERT_EQ(window->op_list_widget->count(), 1);
    QWidget* row = window->op_list_widget->itemWidget(window->op_list_widget->item(0));
    ASSERT_NE(row, nullptr);
    const QList<QLabel*> labels = row->findChildren<QLabel*>();
    // The two labels are told apart by their order as children of the row: the number first, the
    // place and times second. The size is asserted because they are indexed next.
    ASSERT_EQ(labels.size(), 2);
    const QString number = labels[0]->text();
    const QString place = labels[1]->text();
    EXPECT_TRUE(number.contains("&lt;b&gt;1&lt;/b&gt;")) << number.toStdString();
    // The car count 4 appears as (4両) next to the escaped number.
    EXPECT_TRUE(number.contains("(4両)"));
    EXPECT_FALSE(number.contains("<b>1</b>"));
    EXPECT_TRUE(place.contains("○A&amp;B")) << place.toStdString();
    EXPECT_TRUE(place.contains("(&lt;i&gt;2&lt;/i&gt;)"));
    EXPECT_TRUE(place.contains("△？"));
    // Times are cut to hours and minutes, 07:05:00 to 07:05, and a null time becomes --:--.
    EXPECT_TRUE(place.contains("07:05 - --:--"));
}

// With no group there is nothing to choose or list, yet the operation editor has to open all the
// same.
TEST_F(RefreshHubTest, DiagramWithoutGroupsDisablesTheGroupCombo) {
    auto window = new_window(project_data(1, 1));
    window->main_tab_bar->setCurrentIndex(3);
    EXPECT_FALSE(window->op_group_combo->isEnabled());
    EXPECT_EQ(window->op_group_combo->count(), 0);
    EXPECT_EQ(window->op_list_widget->count(), 0);
    window->_on_edit_operations_clicked();
    EXPECT_EQ(executed_dialogs, QStringList{"VehicleOperationEditorDialog"});
}

TEST_F(RefreshHubTest, MessagesBelongToTheWindowOfTheirContext) {
    auto window = new_window(project_data(1, 1));
    // The history manager and the list are different kinds of context, an object and a child
    // widget, and both have to lead to the window they belong to.
    EXPECT_EQ(dialog_hooks::message_parent_window(window->history_manager), window.get());
    EXPECT_EQ(dialog_hooks::message_parent_window(window->route_list_widget), window.get());
    QObject orphan;
    // An object that leads to no window falls back to the active one. The expected value is asked
    // from Qt at that moment, as it may be null here.
    EXPECT_EQ(dialog_hooks::message_parent_window(&orphan), QApplication::activeWindow());
    // A message for no context at all, such as the loader's, stays without a
    // parent even while a window is active.
    window->show();
    // Made active explicitly, so that the null parent below cannot simply come from there being no
    // active window.
    QApplication::setActiveWindow(window.get());
    EXPECT_EQ(dialog_hooks::message_parent_window(nullptr), nullptr);
}

// A name that is null and a name that is absent are treated alike. The first route has the one,
// the second the other, and both show their ids.
TEST_F(RefreshHubTest, RoutesDiagramsAndLinesWithoutANameAreListedByTheirIds) {
    Json data = project_data(2, 2);
    data["entities"]["routes"][0]["route_name"] = nullptr;
    data["entities"]["routes"][1].erase("route_name");
    data["entities"]["diagrams"][0]["diagram_name"] = nullptr;
    data["entities"]["lines"] = test_support::parse(R"([
        {"line_id": "L1", "line_name": null, "station_entries": []},
        {"line_id": "L2", "line_name": "本線", "station_entries": []}])");
    auto window = new_window(data);
    EXPECT_EQ(window->route_list_widget->item(0)->text(), "r1");
    EXPECT_EQ(window->route_list_widget->item(1)->text(), "r2");
    EXPECT_EQ(window->diagram_list_widget->item(0)->text(), "d1");
    EXPECT_EQ(window->diagram_list_widget->item(1)->text(), "ダイヤ2");
    window->main_tab_bar->setCurrentIndex(2);
    QStringList lines;
    for (int i = 0; i < window->diagram_line_combo->count(); ++i)
        lines << window->diagram_line_combo->itemText(i);
    // Checked with contains() because the combo also has its own first entry besides the lines.
    EXPECT_TRUE(lines.contains("L1")) << lines.join(", ").toStdString();
    EXPECT_TRUE(lines.contains("本線")) << lines.join(", ").toStdString();
}

// The text is the type's name, or its id in place of a missing one, followed by a space and the
// train name if there is one. So t1 gives "特急 はやて" and t5, with a train name but no type name,
// gives "t5 かもめ".
TEST_F(RefreshHubTest, TypeFilterListsEveryTypeWithItsTrainName) {
    Json data = project_data(1, 1);
    data["entities"]["train_types"] = test_support::parse(R"([
        {"train_type_id": "t1", "train_type_name": "特急", "train_name": "はやて"},
        {"train_type_id": "t2", "train_type_name": "普通", "train_name": ""},
        {"train_type_id": "t3", "train_type_name": "快速", "train_name": null},
        {"train_type_id": "t4", "train_type_name": null},
        {"train_type_id": "t5", "train_name": "かもめ"}])");
    auto window = new_window(data);
    window->main_tab_bar->setCurrentIndex(2);
    QStringList texts;
    for (int i = 0; i < window->diagram_type_combo->count(); ++i)
        texts << window->diagram_type_combo->itemText(i);
    // A type without a name is listed by its id.
    EXPECT_EQ(texts, (QStringList{"全ての種別", "特急 はやて", "普通", "快速", "t4", "t5 かもめ"}));
    // The first entry has no data, which marks it as no filter. It shifts the types by one, so
    // index 2 holds the second type, t2.
    EXPECT_FALSE(window->diagram_type_combo->itemData(0).isValid());
    EXPECT_EQ(window->diagram_type_combo->itemData(2).toString(), "t2");
}

// The signals are emitted by hand with invalid indexes: the window has to react to the signal
// itself, whatever cells it names. A reload through _on_timetable_settings_changed must not count
// as an edit.
TEST_F(RefreshHubTest, GridChangesMarkTheProjectModifiedButReloadsDoNot) {
    auto window = new_window(project_data(1, 1));
    window->_on_timetable_settings_changed(true);
    EXPECT_FALSE(window->is_modified);
    Q_EMIT window->timetable_model->dataChanged(QModelIndex(), QModelIndex());
    EXPECT_TRUE(window->is_modified);

    // Cleared again so that trainsReordered has to set the flag by itself.
    window->set_modified(false);
    Q_EMIT window->timetable_model->trainsReordered();
    EXPECT_TRUE(window->is_modified);
}

TEST_F(RefreshHubTest, DiagramScrollGoesTo0400OnEnteringAndOnADiagramChangeOnly) {
    // Stored before the window is built, because the expected position depends on it: 04:00 is 240
    // minutes after midnight, and 240 × 3 px = 720.
    AppSettings().save_diagram_width_scale("narrow");
    auto window = new_window(project_data(2, 2));
    // Room to scroll in, whatever the scene draws.
    window->diagram_view->setSceneRect(0, 0, 20000, 2000);
    window->diagram_header_view->setSceneRect(0, 0, 20000, 20);
    QScrollBar* bar = window->diagram_view->horizontalScrollBar();
    // The header scrolls in a view of its own and has to stay level with the diagram, otherwise
    // its hours would not stand above the right columns.
    QScrollBar* ruler = window->diagram_header_view->horizontalScrollBar();

    window->main_tab_bar->setCurrentIndex(2);
    // The position is read after the pending events have run, so a scroll that is put off until
    // then is counted as well.
    flush_events();
    EXPECT_EQ(bar->value(), 720) << "04:00 at 3 px per minute";
    EXPECT_EQ(ruler->value(), 720);

    // 100 is a position unlike 720, so a kept scroll and a jump back to 04:00 cannot be confused.
    bar->setValue(100);
    window->route_list_widget->setCurrentRow(1);
    flush_events();
    EXPECT_EQ(bar->value(), 100) << "another route keeps the scroll";
    EXPECT_EQ(ruler->value(), 100);

    window->diagram_list_widget->setCurrentRow(1);
    flush_events();
    EXPECT_EQ(bar->value(), 720) << "another diagram scrolls back";

    bar->setValue(100);
    // Leaves the tab and comes back with the same diagram, so this jump is caused by entering
    // alone.
    window->main_tab_bar->setCurrentIndex(0);
    window->main_tab_bar->setCurrentIndex(2);
    flush_events();
    EXPECT_EQ(bar->value(), 720) << "entering the tab again";
}

// Keys the window does not know must not leave a combo without a choice or a scale without a
// value; all three fall back to the standard entry and its number.
TEST_F(RefreshHubTest, UnknownStoredScaleKeysGiveStandard) {
    AppSettings settings;
    settings.save_timeline_width_scale("enormous");
    settings.save_diagram_width_scale("");
    settings.save_diagram_height_scale("WIDE");
    auto window = new_window(project_data(1, 1));
    EXPECT_EQ(window->timeline_width_combo->currentText(), "標準");
    EXPECT_EQ(window->diagram_width_combo->currentText(), "標準");
    EXPECT_EQ(window->diagram_height_combo->currentText(), "標準");
    EXPECT_EQ(window->_get_timeline_scale_x(), 2.0);
    EXPECT_EQ(window->_get_diagram_scale_x(), 6.0);
    // EXPECT_EQ compares doubles exactly. The division is written out to get the nearest double to
    // a third, which a rounded decimal would miss.
    EXPECT_EQ(window->_get_diagram_scale_y(), 1.0 / 3.0);
}
