// The operation tab: group combo, operation rows, editor and preview launchers,
// and the margins that keep the list level with the timeline.

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>

#include "timeline/scene.h"
#include "timeline/view.h"
#include "window_fixture.h"

namespace {

// Collects, in row order, the text of the QLabel at index `label` in each row widget. A row
// without a widget adds an empty string, so the result has as many entries as the list has rows.
// The index must exist in each row widget, because value() yields a null pointer beyond the end.
QStringList row_texts(const QListWidget* list, int label) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        QWidget* widget = list->itemWidget(list->item(row));
        texts << (widget ? widget->findChildren<QLabel*>().value(label)->text() : QString());
    }
    return texts;
}

// Sends only the press, without a release. sendEvent delivers it before returning, so callers can
// check the effect at once and the event may live on the stack.
void press(QWidget* widget, Qt::MouseButton button) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), button, button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// Builds a window on the operation tab from a small project whose second group can be sized per
// test, which sets how many rows the list and the timeline have to show.
class OperationTabTest : public WindowTest {
protected:
// Diagram d1 with group g1 (one operation) and g2 (`g2_size` operations).
    static Json grouped_project(int g2_size) {
    Json data = project_data(1, 1);
    // A reference into `data`, so the edits below end up in the returned document.
    Json& diagram = data["entities"]["diagrams"][0];
    // Leaves out the car count and the end values, and has an empty location and a null track, so
    // that the row has to fall back to defaults.
    diagram["operations"]["op0"] = test_support::parse(R"({"operation_number": "A1", "start_location": "",
        "start_track": null, "start_time": "07:05:00"})");
    Json g2 = Json::array();
    // Starts at 1 because op0 belongs to g1. A size of 3 gives op1 to op3, numbered B1 to B3 with
    // 1 to 3 cars.
    for (int i = 1; i <= g2_size; ++i) {
        const std::string id = "op" + std::to_string(i);
        diagram["operations"][id] = Json{{"operation_number", "B" + std::to_string(i)}, {"car_count", i}};
        g2.push_back(id);
    }
    // The array order sets the combo order: g1 is at index 0 and shown first, g2 is at index 1.
    diagram["operation_groups"] = Json::array({
        Json{{"operation_group_id", "g1"}, {"operation_group_name", "一"}, {"operations", Json::array({"op0"})}},
        Json{{"operation_group_id", "g2"}, {"operation_group_name", "二"}, {"operations", g2}},
    });
    return data;
}

    std::unique_ptr<MainWindow> operation_window(int g2_size = 3) {
        auto window = new_window(grouped_project(g2_size));
        // The height decides whether the timeline overflows, which the ruler test relies on.
        window->resize(1200, 700);
        window->show();
        window->main_tab_bar->setCurrentIndex(3);
        // Lets the pending layout and the deferred timeline rebuild finish, so tests start from a
        // settled window.
        QCoreApplication::processEvents();
        return window;
    }
    static double timeline_height(MainWindow& window) { return window.timeline_view->scene()->sceneRect().height(); }
};

TEST_F(OperationTabTest, RowsShowDefaultsForMissingValues) {
    auto window = operation_window();
    ASSERT_EQ(window->op_group_combo->currentData().toString(), "g1");
    ASSERT_EQ(window->op_list_widget->count(), 1);
    const QString number = row_texts(window->op_list_widget, 0).value(0);
    const QString place = row_texts(window->op_list_widget, 1).value(0);
    // The absent car count is shown as 0, not left blank.
    EXPECT_TRUE(number.contains("(0両)")) << number.toStdString();
    EXPECT_TRUE(place.startsWith("○？<br>△？<br>")) << place.toStdString();
    // The start 07:05:00 loses its seconds, and the absent end time becomes dashes.
    EXPECT_TRUE(place.endsWith("07:05 - --:--")) << place.toStdString();
}

TEST_F(OperationTabTest, ChoosingAGroupRebuildsListAndTimelineAlike) {
    auto window = operation_window();
    EXPECT_EQ(timeline_height(*window), 70);
    window->op_group_combo->setCurrentIndex(1);
    // Checked before events are processed: the list is rebuilt within the index change, unlike the
    // timeline.
    EXPECT_EQ(row_texts(window->op_list_widget, 0).size(), 3);
    EXPECT_TRUE(row_texts(window->op_list_widget, 0).value(2).contains("B3"));
    // The timeline follows at the next turn of the event loop, once for all triggers of this one.
    QCoreApplication::processEvents();
    // Each operation takes 70 units of height, so the three rows of g2 make 210.
    EXPECT_EQ(timeline_height(*window), 3 * 70);
    EXPECT_EQ(window->timeline_view->scene()->operation_group_id, "g2");
}

TEST_F(OperationTabTest, TheEditorKeepsTheShownGroupWhileItExists) {
    auto window = operation_window();
    window->op_group_combo->setCurrentIndex(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(timeline_height(*window), 3 * 70);
    std::vector<std::optional<std::string>> opened_with;
    // The hook captures this by reference, so one hook serves both rounds. It must be assigned
    // before each click, since calling an empty std::function throws.
    std::function<void(QuorelProject&)> edit;
    dialog_hooks::hooks().exec_dialog = [&](QDialog&) {
        edit(*window->project);
        return int(QDialog::Accepted);
    };

    edit = [](QuorelProject& project) {
        // Only the name changes. The group must stay selected by its id while the combo shows the
        // new text.
        project.diagrams["d1"]["operation_groups"]["g2"]["operation_group_name"] = "二改";
    };
    window->btn_edit_operations->click();
    EXPECT_EQ(window->op_group_combo->currentData().toString(), "g2");
    EXPECT_EQ(window->op_group_combo->currentText(), "二改");

    edit = [](QuorelProject& project) {
        Json& diagram = project.diagrams["d1"];
        diagram["operation_groups"].erase("g2");
        // The order list names the groups too, so it has to drop g2 together with the erased
        // entry.
        diagram["operation_groups_order"] = Json::array({"g1"});
    };
    window->btn_edit_operations->click();
    // With g2 gone the selection falls back to the remaining g1, whose single operation gives one
    // row at once and a height of 70 after the event loop has run.
    EXPECT_EQ(window->op_group_combo->currentData().toString(), "g1");
    EXPECT_EQ(window->op_list_widget->count(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(timeline_height(*window), 70);
}

TEST_F(OperationTabTest, WithoutDiagramTheEditButtonDoesNothing) {
    auto window = operation_window();
    window->diagram_list_widget->setCurrentItem(nullptr);
    // Makes sure the selection is really gone, as the click would otherwise test the ordinary
    // case.
    ASSERT_FALSE(MainWindow::current_item_id(window->diagram_list_widget));
    window->btn_edit_operations->click();
    EXPECT_TRUE(executed_dialogs.isEmpty());
}

TEST_F(OperationTabTest, OnlyALeftPressOnTheNumberOpensThePreview) {
    auto window = operation_window();
    QWidget* row = window->op_list_widget->itemWidget(window->op_list_widget->item(0));
    ASSERT_NE(row, nullptr);
    QLabel* number = row->findChildren<QLabel*>().value(0);
    EXPECT_EQ(number->cursor().shape(), Qt::PointingHandCursor);
    // The other buttons come first, while no dialog has been recorded, so the exact comparison at
    // the end also shows that the left press opened just one.
    press(number, Qt::RightButton);
    press(number, Qt::MiddleButton);
    EXPECT_TRUE(executed_dialogs.isEmpty());
    press(number, Qt::LeftButton);
    EXPECT_EQ(executed_dialogs, QStringList{"OperationDetailPreviewDialog"});
}

TEST_F(OperationTabTest, RulerWidensByTheScrollBarOnlyWhileTheTimelineOverflows) {
    // Eight rows of 70 make 560, which has to exceed the viewport of the 700 high window. The
    // assertion below checks this before the widths are compared.
    auto window = operation_window(8);
    window->op_group_combo->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const double plain_width = 2160 * 2.0;
    const int bar_width = window->timeline_view->verticalScrollBar()->sizeHint().width();
    ASSERT_GT(timeline_height(*window), window->timeline_view->viewport()->height());
    EXPECT_EQ(window->timeline_header_view->scene()->sceneRect().width(), plain_width + bar_width);

    // Scrolled to the end, both show their last rows level.
    QScrollBar* timeline_bar = window->timeline_view->verticalScrollBar();
    QScrollBar* list_bar = window->op_list_widget->verticalScrollBar();
    // Equal ranges are needed for level rows: with a smaller maximum the list would stop short
    // while the timeline scrolled on.
    EXPECT_EQ(list_bar->maximum(), timeline_bar->maximum());
    timeline_bar->setValue(timeline_bar->maximum());
    EXPECT_EQ(list_bar->value(), timeline_bar->maximum());
    // A position near the top shows that the list follows the exact value, not just the end of the
    // range.
    timeline_bar->setValue(3);
    EXPECT_EQ(list_bar->value(), 3);

    // Tall enough for the 560 to fit, so the vertical bar is no longer needed and the ruler must
    // return to its plain width of 4320.
    window->resize(1200, 1100);
    QCoreApplication::processEvents();
    ASSERT_LE(timeline_height(*window), window->timeline_view->viewport()->height());
    EXPECT_EQ(window->timeline_header_view->scene()->sceneRect().width(), plain_width);
}
