/*
 * Gives tests message recording, JSON parsing, whole-file access and gzip compression. File
 * failures are thrown as std::runtime_error, so a test stops there instead of going on with
 * incomplete data.
 */
#include "test_support.h"

#include <stdexcept>

#include <QFile>

#include <zlib.h>

namespace test_support {

MessageRecorder::MessageRecorder() {
    // The hook holds this object's address, so the recorder must stay where it is until the
    // destructor has put the previous hook back.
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

QByteArray gzip(const QByteArray& data) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer.
    deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the worst-case size, so one Z_FINISH call can complete the stream.
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size()))) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

} // namespace test_support
