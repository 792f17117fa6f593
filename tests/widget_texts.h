#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QStringList>

// What a list or a combo shows, row by row from the top, for comparing with
// the rows a test expects.
namespace widget_texts {

inline QStringList list_texts(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

inline QStringList combo_texts(const QComboBox* combo) {
    QStringList texts;
    for (int row = 0; row < combo->count(); ++row)
        texts << combo->itemText(row);
    return texts;
}

} // namespace widget_texts
