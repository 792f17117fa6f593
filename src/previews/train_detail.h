#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>
#include <QStringList>

#include "core/json.h"
#include "previews/train_key.h"

class QCheckBox;
class QTextBrowser;
class QUrl;
class QuorelProject;

// A read-only view of a train's journey with the trains it continues from and
// into, one table per train in running order. It only reads the project.
class TrainDetailPreviewDialog : public QDialog {
    Q_OBJECT
public:
    TrainDetailPreviewDialog(QWidget* parent, const QuorelProject& project, std::string route_id,
                             std::string direction, std::string train_id);

    // One table of the preview.
    struct RelatedTrain {
        TrainKey key;
        long long first_time = 0;
        std::string train_number;
        std::string train_type_id;
        std::optional<long long> named_train_number;
    };

    // Where a stop lies: its segment's line (none when unknown), that line's
    // colour and the stop's station number on it.
    struct SegmentStationInfo {
        std::optional<std::string> line_id;
        QString line_color;
        QString station_number;
    };

    // The opened train and the trains up to five links before and after it,
    // in display order.
    std::vector<RelatedTrain> _collect_related_trains() const;
    // Rebuilds the whole document from the project.
    void _update_content();
    // The document _update_content shows.
    QString _build_html() const;
    // A stop time as shown: hours and minutes, or with seconds; as stored when
    // it has too few parts or a part is no number. Not escaped.
    static QString _format_time(const Json* time_text, bool show_seconds);
    SegmentStationInfo _get_segment_station_info(const std::string& route_id, const std::string& segment_id,
                                                 const std::string& station_entry_id) const;
    void _on_anchor_clicked(const QUrl& url);

    // The anchor name of a train's table.
    static QString anchor_name(const TrainKey& key);

    const std::string route_id;
    const std::string direction;
    const std::string train_id;

    QCheckBox* chk_show_seconds = nullptr;
    QCheckBox* chk_show_pass = nullptr;
    QTextBrowser* text_browser = nullptr;

private:
    // The trains that continue `key`, over every diagram, first seen first.
    std::vector<TrainKey> continuing_trains(const TrainKey& key) const;
    std::vector<TrainKey> preceding_trains(const TrainKey& key) const;
    QString html_of(const std::vector<RelatedTrain>& trains) const;
    QString table_html(const RelatedTrain& train, const std::optional<TrainKey>& next_table) const;
    QString header_html(const RelatedTrain& train) const;
    QString station_rows_html(const RelatedTrain& train, const Json& m_train) const;

    const QuorelProject& m_project;
    // The anchors of the shown document: the browser would scroll to the top
    // for any other name.
    QStringList m_anchors;
};
