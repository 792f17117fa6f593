/*
 * Loads the startup project from the command-line arguments, moves it into the main window and
 * runs the event loop.
 */
#include <memory>

#include <QApplication>

#include "quorel.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    configure_application(app);
    StartupProject start = load_startup_project(app.arguments());
    std::unique_ptr<MainWindow> window = create_main_window(std::move(start));
    window->show();
    return app.exec();
}
