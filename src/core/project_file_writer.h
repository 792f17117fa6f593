#pragma once

#include <string>

#include <QObject>
#include <QString>

class QThread;

// Writes project files on a worker thread, one at a time, so that compressing
// a large project does not stop the window. The text is made by the caller on
// its own thread (the document must not change while it is read); this class
// only compresses and writes it (write_project_file).
class ProjectFileWriter : public QObject {
    Q_OBJECT
public:
    explicit ProjectFileWriter(QObject* parent = nullptr);
    // Waits for a write in progress; its `finished` is not delivered.
    ~ProjectFileWriter() override;

    // Starts writing `text` to `path`. Refused (false) while a write runs.
    bool start(const QString& path, std::string text);
    bool is_busy() const { return m_thread != nullptr; }
    // Blocks until the write in progress, if any, has ended and delivers its
    // `finished` before returning.
    void wait();

Q_SIGNALS:
    // On the thread of this object, once per started write. `error_text` is
    // the failure's own text (empty on success).
    void finished(const QString& path, bool ok, const QString& error_text);

private:
    void deliver();

    QThread* m_thread = nullptr;
    quint64 m_serial = 0;
    QString m_path;
    std::string m_text;
    // Written by the worker, read after it ended.
    bool m_ok = false;
    QString m_error;
};
