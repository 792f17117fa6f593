#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

// The loader's reading of JSON text, shared with the other readers of outside
// text (the clipboard's grid data), so that all of them take and refuse the same.
namespace json_text {

// The parser takes any depth, but copying and writing a value recurse: a file
// nested deeper than any project needs would load and then crash the next
// save. Every builder fed by the reader below refuses text nested deeper.
constexpr std::size_t kMaxNestingDepth = 512;

// Reads JSON text and reports it to a tree builder event by event, exactly as
// the JSON library's parser does, in a fraction of its time: the library
// reads and copies text a character at a time, which is half of what loading
// a large file costs. Whatever this reader is not sure of (any fault in the
// text, a number past the range of its type) it gives up with Unsure, and
// the file is read again by the library, which then also words the fault.
// Up to where it gives up it has reported what the library would have, in
// the same order, so a refusal by the builder (depth, memory, top level) is
// the library's as well.
class FastJsonReader {
public:
    struct Unsure {};

    FastJsonReader(const char* begin, const char* end) : m_at(begin), m_end(end) {}

    template <class Sax>
    void read(Sax& sax) {
        skip_blanks();
        value(sax);
        skip_blanks();
        if (m_at != m_end)
            throw Unsure();
    }

private:
    static constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);

    char peek() const { return m_at < m_end ? *m_at : '\0'; }
    char take() {
        if (m_at == m_end)
            throw Unsure();
        return *m_at++;
    }
    void expect(char c) {
        if (peek() != c)
            throw Unsure();
        ++m_at;
    }
    void skip_blanks() {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }
    // After a member or an element: true at a comma (blanks after it
    // skipped), false at `close`.
    bool more_before(char close) {
        skip_blanks();
        const char c = take();
        if (c == close)
            return false;
        if (c != ',')
            throw Unsure();
        skip_blanks();
        return true;
    }
    void literal(const char* word, std::size_t length) {
        if (static_cast<std::size_t>(m_end - m_at) < length || std::memcmp(m_at, word, length) != 0)
            throw Unsure();
        m_at += length;
    }

    template <class Sax>
    void value(Sax& sax) {
        switch (peek()) {
        case '{':
            ++m_at;
            sax.start_object(kUnknownSize);
            skip_blanks();
            if (peek() == '}') {
                ++m_at;
                sax.end_object();
                return;
            }
            do {
                expect('"');
                string(m_key);
                sax.key(m_key);
                skip_blanks();
                expect(':');
                skip_blanks();
                value(sax);
            } while (more_before('}'));
            sax.end_object();
            return;
        case '[':
            ++m_at;
            sax.start_array(kUnknownSize);
            skip_blanks();
            if (peek() == ']') {
                ++m_at;
                sax.end_array();
                return;
            }
            do
                value(sax);
            while (more_before(']'));
            sax.end_array();
            return;
        case '"':
            ++m_at;
            string(m_text);
            sax.string(m_text);
            return;
        case 't':
            literal("true", 4);
            sax.boolean(true);
            return;
        case 'f':
            literal("false", 5);
            sax.boolean(false);
            return;
        case 'n':
            literal("null", 4);
            sax.null();
            return;
        default:
            number(sax);
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, as the library takes
    // it: an integer with a sign is signed, one without unsigned, and one
    // that does not fit its type is read as a float.
    template <class Sax>
    void number(Sax& sax) {
        const char* start = m_at;
        auto digits = [this] {
            const char* from = m_at;
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            return m_at - from;
        };
        const bool negative = peek() == '-';
        if (negative)
            ++m_at;
        if (peek() == '0')
            ++m_at;
        else if (digits() == 0)
            throw Unsure();
        bool integer = true;
        if (peek() == '.') {
            ++m_at;
            if (digits() == 0)
                throw Unsure();
            integer = false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_at;
            if (peek() == '+' || peek() == '-')
                ++m_at;
            if (digits() == 0)
                throw Unsure();
            integer = false;
        }
        if (integer) {
            if (negative) {
                std::int64_t v = 0;
                if (const auto r = std::from_chars(start, m_at, v); r.ec == std::errc() && r.ptr == m_at) {
                    sax.number_integer(v);
                    return;
                }
            } else {
                std::uint64_t v = 0;
                if (const auto r = std::from_chars(start, m_at, v); r.ec == std::errc() && r.ptr == m_at) {
                    sax.number_unsigned(v);
                    return;
                }
            }
        }
        double v = 0;
        const auto r = std::from_chars(start, m_at, v);
        if (r.ec != std::errc() || r.ptr != m_at)
            throw Unsure();
        m_number.assign(start, m_at);
        sax.number_float(v, m_number);
    }

    // The text of a string whose opening quote is read, up to and past its
    // closing quote. Control characters, bad escapes and bytes that are not
    // UTF-8 (overlong forms and surrogates included) are faults.
    void string(std::string& out) {
        out.clear();
        for (;;) {
            const char* run = m_at;
            while (m_at < m_end) {
                const auto c = static_cast<unsigned char>(*m_at);
                if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80)
                    break;
                ++m_at;
            }
            out.append(run, m_at);
            if (m_at == m_end)
                throw Unsure();
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                return;
            }
            if (c == '\\')
                escape(out);
            else if (c >= 0x80)
                multibyte(out);
            else
                throw Unsure();
        }
    }

    void escape(std::string& out) {
        ++m_at;
        switch (take()) {
        case '"': out += '"'; return;
        case '\\': out += '\\'; return;
        case '/': out += '/'; return;
        case 'b': out += '\b'; return;
        case 'f': out += '\f'; return;
        case 'n': out += '\n'; return;
        case 'r': out += '\r'; return;
        case 't': out += '\t'; return;
        case 'u': break;
        default: throw Unsure();
        }
        std::uint32_t code = hex4();
        if (code >= 0xDC00 && code <= 0xDFFF)
            throw Unsure();
        if (code >= 0xD800 && code <= 0xDBFF) {
            expect('\\');
            expect('u');
            const std::uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF)
                throw Unsure();
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::uint32_t hex4() {
        if (m_end - m_at < 4)
            throw Unsure();
        std::uint32_t code = 0;
        for (int i = 0; i < 4; ++i, ++m_at) {
            const char c = *m_at;
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                throw Unsure();
            code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        return code;
    }

    // One UTF-8 sequence of two to four bytes, with the ranges of RFC 3629.
    void multibyte(std::string& out) {
        const auto lead = static_cast<unsigned char>(*m_at);
        int continuation = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            throw Unsure();
        }
        if (m_end - m_at <= continuation)
            throw Unsure();
        for (int i = 1; i <= continuation; ++i) {
            const auto c = static_cast<unsigned char>(m_at[i]);
            if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
                throw Unsure();
        }
        out.append(m_at, static_cast<std::size_t>(continuation + 1));
        m_at += continuation + 1;
    }

    const char* m_at;
    const char* m_end;
    std::string m_key, m_text, m_number;
};

} // namespace json_text
