#pragma once

#include <string>

#include <QDialog>

class QuorelProject;

// Placeholder until the train preview is built: the window is made, exec()
// shows nothing and returns at once.
class TrainDetailPreviewDialog : public QDialog {
    Q_OBJECT
public:
    TrainDetailPreviewDialog(QWidget* parent, const QuorelProject& project, std::string route_id,
                             std::string direction, std::string train_id);

    int exec() override;

    const std::string route_id;
    const std::string direction;
    const std::string train_id;
};
