#pragma once

#include <QFileDialog>
#include <QStringList>

// A save-file dialog whose filters each carry a file extension. A typed name
// that ends in none of the extensions gets the chosen filter's extension before
// the dialog accepts, so the dialog's own overwrite question is asked about the
// name that will really be written.
class SuffixFileDialog : public QFileDialog {
    Q_OBJECT
public:
    // `suffixes[i]` (with its leading dot, such as ".qrlz") belongs to `filters[i]`;
    // the first filter is preselected.
    SuffixFileDialog(QWidget* parent, const QString& title, const QStringList& filters, const QStringList& suffixes);

    int selected_filter_index() const;
    // `path` itself when it ends in one of the extensions (in any case), else
    // `path` with the chosen filter's extension appended.
    QString with_suffix(const QString& path) const;

    void accept() override;

private:
    void on_filter_selected(const QString& filter);
    // Makes `path` the name that the dialog checks and returns.
    void show_as_chosen(const QString& path);

    QStringList m_filters;
    QStringList m_suffixes;
};

// True when `path` ends in one of `suffixes`, compared case-insensitively.
bool has_one_of_suffixes(const QString& path, const QStringList& suffixes);
