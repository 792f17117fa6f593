#pragma once

#include <string>

#include <QString>

// The document keeps UTF-8 std::string; widgets speak QString. These two are
// the whole crossing, so that no file carries its own copy.
inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

inline std::string ss(const QString& text) {
    return text.toStdString();
}
