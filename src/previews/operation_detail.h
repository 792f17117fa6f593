#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "core/json.h"
#include "previews/train_key.h"

class QScrollArea;
class QuorelProject;

namespace operation_detail {

// A stored time as HH:MM (at least two digits each, so 100:05 stays 100:05);
// "--:--" when unset or when the hour or minute is no number; a text without a
// colon as it is. Not escaped.
QString _format_time_hhmm(const Json* time_text);
// Seconds of a time of two or three whole numbers; none for anything else.
std::optional<long long> _time_to_seconds(const Json* time_text);

} // namespace operation_detail

// The read-only summary of one vehicle operation's duty in one diagram: depot
// departure, its trains and temporary stablings in time order, depot return.
class OperationDetailPreviewDialog : public QDialog {
    Q_OBJECT
public:
    OperationDetailPreviewDialog(QWidget* parent, QuorelProject& project, const std::string& diagram_id,
                                 const Json& operation, const std::optional<std::string>& operation_id = std::nullopt,
                                 const std::optional<std::string>& group_id = std::nullopt);

    // One line of the duty: rich text, and the train a press opens (none for
    // a stabling).
    struct Row {
        QString html;
        std::optional<TrainKey> target;
    };
    struct Collected {
        std::vector<Row> rows;
        // Kilometres; none when a needed value is missing.
        std::optional<double> distance;
    };

    void _build_content();
    void _open_editor();
    Collected _collect_assigned_trains() const;
    QString _get_station_initial_or_first_char(const std::string& station_entry_id,
                                               const std::string& fallback_station_id) const;

    // The start and end labels' rich text.
    QString start_label_html() const;
    QString end_label_html() const;
    // The car-count label's rich text for a distance.
    QString car_count_html(const std::optional<double>& distance) const;

    // The record shown, as last read from the diagram.
    const Json& operation() const { return m_operation; }

private:
    void open_train(const TrainKey& key);
    QString depot_html(const char* mark, const char* location, const char* track, const char* time,
                       const char* word) const;

    QuorelProject& m_project;
    std::string m_diagram_id;
    // A copy: the editor may delete the record in the document.
    Json m_operation;
    std::optional<std::string> m_operation_id;
    std::optional<std::string> m_group_id;
    QScrollArea* m_scroll = nullptr;
};
