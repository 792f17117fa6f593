#include "core/project_file_writer.h"

#include <exception>
#include <utility>

#include <QThread>

#include "core/project.h"

ProjectFileWriter::ProjectFileWriter(QObject* parent) : QObject(parent) {}

ProjectFileWriter::~ProjectFileWriter() {
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

bool ProjectFileWriter::start(const QString& path, std::string text) {
    if (m_thread)
        return false;
    m_path = path;
    m_text = std::move(text);
    m_ok = false;
    m_error.clear();
    m_thread = QThread::create([this] {
        try {
            write_project_file(m_path, m_text);
            m_ok = true;
        } catch (const std::exception& error) {
            m_error = QString::fromUtf8(error.what());
        } catch (...) {
            m_error = QStringLiteral("Unknown failure while writing the project file");
        }
        // The text is not needed once written; a large one goes at once.
        std::string().swap(m_text);
    });
    // Queued to this object's thread. By then a wait() may have delivered
    // this write, and another may have started: the number tells.
    const quint64 serial = ++m_serial;
    connect(
        m_thread, &QThread::finished, this,
        [this, serial] {
            if (m_serial == serial)
                deliver();
        },
        Qt::QueuedConnection);
    m_thread->start();
    return true;
}

void ProjectFileWriter::wait() {
    if (!m_thread)
        return;
    m_thread->wait();
    deliver();
}

void ProjectFileWriter::deliver() {
    if (!m_thread)
        return;
    // The thread says it has finished just before it ends.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    const QString path = std::exchange(m_path, QString());
    Q_EMIT finished(path, m_ok, m_error);
}
