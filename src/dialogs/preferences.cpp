#include "dialogs/preferences.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

PreferencesDialog::PreferencesDialog(QWidget* parent, AppSettings* app_settings)
    : QDialog(parent), m_app_settings(app_settings) {
    setWindowTitle(QStringLiteral("環境設定"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setProperty("class", "ok_button");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(ok);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    layout->addLayout(row);
}
