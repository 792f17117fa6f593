#pragma once

#include <optional>
#include <string>

#include <QDialog>

#include "core/json.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QuorelProject;

// The modal editor of the routes: the route list, a route's id and name, its
// segments and a preview of the stations in outbound order. Every change goes
// into the document at once and is reported to the project window.
class RouteEditorDialog : public QDialog {
    Q_OBJECT
public:
    RouteEditorDialog(QWidget* parent, QuorelProject& project,
                      const std::optional<std::string>& initial_route_id = std::nullopt);

    void _populate_route_list();
    void _on_route_selected();
    void _on_routes_reordered();
    void _on_route_name_changed(const QString& text);
    void _populate_segment_list(const Json& route);
    void _populate_station_preview(const Json& route);
    void _on_segments_reordered();
    void _on_add_route();
    void _on_add_segment();
    void _on_delete_route();
    void _on_edit_segment(const Json& segment, int index);
    void _on_split_segment(const Json& segment, int index);
    void _on_delete_segment(int index);

    const std::optional<std::string> initial_route_id;
    QListWidget* route_list_widget;
    QPushButton* add_route_button;
    QStackedWidget* right_stack;
    QWidget* placeholder_page;
    QWidget* edit_form_page;
    QLineEdit* route_id_edit;
    QLineEdit* route_name_edit;
    // Row item data: the segment's position in `line_segments` at the last rebuild.
    QListWidget* segment_list_widget;
    QPushButton* add_segment_button;
    QPushButton* delete_route_button;
    QLabel* direction_label;
    // The rows of the preview (below its title and the direction label).
    QVBoxLayout* preview_layout;

private:
    Json* selected_route();
    // Rebuilds the segment list and the preview on the next turn of the event
    // loop: the widget whose signal is running may be one they delete.
    void refresh_route_later();
    void refresh_route();
    void mark_modified();

    QuorelProject& m_project;
    int m_preview_fixed_rows = 0;
};

// The entry form of a new route.
class AddRouteDialog : public QDialog {
    Q_OBJECT
public:
    AddRouteDialog(QWidget* parent, const QuorelProject& project);

    void accept() override;

    QLineEdit* id_edit;
    QLabel* warning_label;
    QLineEdit* name_edit;
    QPushButton* add_button;
    QPushButton* cancel_button;

private:
    const QuorelProject& m_project;
};
