#pragma once

#include <vector>

#include <QString>

#include "core/json.h"
#include "core/message_hooks.h"

namespace test_support {

// Records the messages the program would show while it is alive, and puts the
// previous hook back afterwards.
class MessageRecorder {
public:
    struct Message {
        message_hooks::Icon icon;
        QString title;
        QString text;
    };

    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<Message> messages;

private:
    message_hooks::MessageHook m_previous;
};

// Parses a JSON literal written in a test.
Json parse(const char* text);

// The file at `path`, read as bytes.
QByteArray read_file(const QString& path);
void write_file(const QString& path, const QByteArray& bytes);

// `data` as one gzip stream at maximum compression.
QByteArray gzip(const QByteArray& data);

} // namespace test_support
