#include <QApplication>

#include "quorel.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    configure_application(app);
    StartupProject start = load_startup_project(app.arguments());
    MainWindow window(std::move(start.project), start.filepath);
    if (start.restored)
        window.set_modified(true);
    window.show();
    return app.exec();
}
