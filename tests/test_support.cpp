#include "test_support.h"

#include <stdexcept>

#include <QFile>

namespace test_support {

MessageRecorder::MessageRecorder() {
    m_previous = message_hooks::set_message_hook(
        [this](message_hooks::Icon icon, QObject*, const QString& title, const QString& text) {
            messages.push_back({icon, title, text});
        });
}

MessageRecorder::~MessageRecorder() {
    message_hooks::set_message_hook(std::move(m_previous));
}

Json parse(const char* text) {
    return Json::parse(text);
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace test_support
