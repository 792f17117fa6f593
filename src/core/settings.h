#pragma once

#include <functional>
#include <optional>
#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSettings;

// Typed access to the per-user settings store. Every object opens the same
// store; values written through one are seen at once by the others in this
// process. The store is never synchronised by hand: the toolkit does it.
//
// After a restart the store hands back texts for booleans and numbers, a single
// text for a one-element list and nothing for an empty list; the load functions
// read all of these forms.
class AppSettings {
public:
    static constexpr int MAX_RECENT_FILES = 10;
    static constexpr int MAX_RECENT_COLORS = 10;

    AppSettings();
    ~AppSettings();
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    // The window is passed as its two byte blocks so that the core needs no
    // QtWidgets; src/common/window_settings.h adapts a QMainWindow.
    void save_window_settings(const QByteArray& geometry, const QByteArray& state);
    // Calls each restore function only when its block is stored and not empty.
    void load_window_settings(const std::function<void(const QByteArray&)>& restore_geometry,
                              const std::function<void(const QByteArray&)>& restore_state) const;

    void add_recent_file(const QString& filepath);
    QStringList load_recent_files() const;

    void save_auto_fill_enabled(bool enabled);
    bool load_auto_fill_enabled() const;
    void save_adjust_later_enabled(bool enabled);
    bool load_adjust_later_enabled() const;

    void add_recent_color(const QString& color_hex);
    QStringList load_recent_colors() const;

    void save_timeline_width_scale(const QString& scale_key);
    QString load_timeline_width_scale() const;
    void save_diagram_width_scale(const QString& scale_key);
    QString load_diagram_width_scale() const;
    void save_diagram_height_scale(const QString& scale_key);
    QString load_diagram_height_scale() const;

    // Whole minutes; no value means automatic backup is off.
    void save_autobackup_interval(std::optional<int> interval);
    std::optional<int> load_autobackup_interval() const;

private:
    std::unique_ptr<QSettings> m_settings;
};
