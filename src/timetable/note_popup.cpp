/*
 * Shows a small popup with a multi-line text field that starts with the given text, and closes
 * with accepted or rejected. It stores nothing itself: the caller runs it, looks at the result and
 * then fetches the text with get_text().
 */
#include "timetable/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

NotePopup::NotePopup(QWidget* parent, const QString& initial_text) : QDialog(parent, Qt::Popup) {
    setFixedSize(200, 200);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("NotePopup { background: white; border: 1px solid #dddddd; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 10, 5, 10);
    layout->setSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral("備考"), this));
    text_edit = new QPlainTextEdit(this);
    text_edit->setPlainText(initial_text);
    // The stretch of 1 gives the text field the height that the label and the buttons leave over.
    layout->addWidget(text_edit, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    ok_button = new QPushButton(QStringLiteral("OK"), this);
    ok_button->setProperty("class", "ok_button");
    cancel_button = new QPushButton(QStringLiteral("キャンセル"), this);
    // Enter in the text starts a new line; it must not press a default button.
    ok_button->setAutoDefault(false);
    cancel_button->setAutoDefault(false);
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    connect(ok_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    text_edit->setFocus();
}

// Gives the field's current text, also after a cancel, so the caller has to check the dialog's
// result first.
QString NotePopup::get_text() const {
    return text_edit->toPlainText();
}
