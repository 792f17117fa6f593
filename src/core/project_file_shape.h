#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

class QuorelProject;

// Receives the document in file shape as a stream of structure events, so that
// one walk over the document serves both to_dict() (which builds a tree) and
// saving (which writes text straight from the document, without copying it).
class FileShapeSink {
public:
    virtual ~FileShapeSink() = default;
    virtual void begin_object() = 0;
    virtual void end_object() = 0;
    virtual void begin_array() = 0;
    virtual void end_array() = 0;
    virtual void key(std::string_view key) = 0;
    // A whole value, written as it stands.
    virtual void value(const Json& value) = 0;
};

// Walks the document and emits it in file shape: order lists turned back into
// arrays, placeholder trains left out, stops cleaned, memory-only keys dropped.
void emit_file_shape(const QuorelProject& project, FileShapeSink& sink);

// Builds the file shape as a tree.
class JsonTreeSink : public FileShapeSink {
public:
    void begin_object() override;
    void end_object() override;
    void begin_array() override;
    void end_array() override;
    void key(std::string_view key) override;
    void value(const Json& value) override;

    Json take_result() { return std::move(m_result); }

private:
    Json& place();

    Json m_result;
    std::vector<Json*> m_stack;
    std::string m_key;
};

// Writes the file shape as JSON text: indented by four spaces, or compact, in
// the layout of nlohmann's dump(). Text is handed to `write` in chunks.
class JsonTextSink : public FileShapeSink {
public:
    using Writer = std::function<void(const char* data, std::size_t size)>;

    JsonTextSink(bool pretty, Writer write);
    ~JsonTextSink() override;

    void begin_object() override;
    void end_object() override;
    void begin_array() override;
    void end_array() override;
    void key(std::string_view key) override;
    void value(const Json& value) override;

    // Hands the rest of the buffered text to the writer.
    void flush();

private:
    struct Level {
        bool is_object;
        std::size_t count;
    };
    void before_element();
    void close(char bracket);
    void newline_and_indent(std::size_t depth);
    void maybe_flush();

    bool m_pretty;
    Writer m_write;
    std::string m_buffer;
    std::vector<Level> m_levels;
    struct SerializerHolder;
    std::unique_ptr<SerializerHolder> m_serializer;
};
