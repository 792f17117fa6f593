#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class QPushButton;

// One component the program is built on, as the About dialog lists it.
struct AboutComponent {
    QString button_text;   // name and major version
    QString name;          // for the title of its window
    // The runtime's window shows its full version, legal notice and licence
    // text; a library's window shows only its licence name.
    bool is_runtime = false;
    QString version_text;
    QString legal_notice;
    QString license_text;
};

// The components this build links, from the compiler's and the libraries'
// own version macros: the language runtime, Qt, then the libraries.
std::vector<AboutComponent> about_components();

// The About dialog: the application's name, icon and version, a copy button,
// and the components with their licences.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    // The text the copy button puts on the clipboard: "Quorel v26.10-1".
    static QString copy_text();

    QPushButton* btn_copy = nullptr;
    QPushButton* btn_ok = nullptr;
    // One per component, in the order of about_components(); the Qt button
    // is the second.
    std::vector<QPushButton*> component_buttons;

    void _on_copy_clicked();
    void _show_component(const AboutComponent& component);
    void _show_about_qt();
};
