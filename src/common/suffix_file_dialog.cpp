#include "common/suffix_file_dialog.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>

bool has_one_of_suffixes(const QString& path, const QStringList& suffixes) {
    for (const QString& suffix : suffixes)
        if (path.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    return false;
}

SuffixFileDialog::SuffixFileDialog(QWidget* parent, const QString& title, const QStringList& filters,
                                   const QStringList& suffixes)
    : QFileDialog(parent, title), m_filters(filters), m_suffixes(suffixes) {
    // The extension has to be added before the overwrite question; a platform
    // dialog would ask about the name as typed.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters(filters);
    if (!filters.isEmpty()) {
        selectNameFilter(filters.first());
        on_filter_selected(filters.first());
    }
    connect(this, &QFileDialog::filterSelected, this, &SuffixFileDialog::on_filter_selected);
}

int SuffixFileDialog::selected_filter_index() const {
    const qsizetype index = m_filters.indexOf(selectedNameFilter());
    return index < 0 ? 0 : int(index);
}

QString SuffixFileDialog::with_suffix(const QString& path) const {
    const int index = selected_filter_index();
    if (has_one_of_suffixes(path, m_suffixes) || index >= m_suffixes.size())
        return path;
    return path + m_suffixes.at(index);
}

void SuffixFileDialog::on_filter_selected(const QString& filter) {
    const qsizetype index = m_filters.indexOf(filter);
    if (index >= 0 && index < m_suffixes.size()) {
        QString suffix = m_suffixes.at(index);
        if (suffix.startsWith(u'.'))
            suffix.remove(0, 1);
        setDefaultSuffix(suffix);
    }
}

void SuffixFileDialog::accept() {
    // The default suffix covers names without any dot (and follows the filter
    // shown, however it was chosen); a name like "plan.v2" still needs the
    // extension.
    on_filter_selected(selectedNameFilter());
    const QStringList files = selectedFiles();
    if (files.size() == 1 && !files.first().isEmpty() && !QFileInfo(files.first()).isDir()) {
        const QString fixed = with_suffix(files.first());
        if (fixed != files.first())
            show_as_chosen(fixed);
    }
    QFileDialog::accept();
}

void SuffixFileDialog::show_as_chosen(const QString& path) {
    // selectFile() leaves the name box alone while it has the focus, which it
    // has when the name was typed and Enter pressed. The dialog takes the
    // selected rows of its list before the box's text, so both are set here.
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!edit || !list || !list->selectionModel()) {
        selectFile(path);
        return;
    }
    const QFileInfo info(path);
    const bool here = info.absolutePath() == directory().absolutePath();
    edit->setText(here ? info.fileName() : info.absoluteFilePath());
    list->selectionModel()->clear();
}
