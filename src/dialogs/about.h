#pragma once

#include <QDialog>

// The About dialog. Placeholder until the full dialog is built: the
// application's name and version with an OK button.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};
