/*
 * Builds a small dialog that shows the application's name and version in a centred column, with an
 * OK button that closes it.
 */
#include "dialogs/about.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "version.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    const QString name = QString::fromUtf8(APP_NAME);
    setWindowTitle(name + QStringLiteral(" について"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(name, this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold;"));
    layout->addWidget(title);
    auto* version = new QLabel(QStringLiteral("Version ") + QString::fromUtf8(APP_VERSION), this);
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    // Made without a parent because addLayout() below hands it to the column; the stretch pushes
    // the button to the right edge.
    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setProperty("class", "ok_button");
    // accept() closes the dialog with the result Accepted.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(ok);
    layout->addLayout(row);
}
