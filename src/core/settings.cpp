/*
 * Keeps user preferences in a QSettings store and turns whatever form the store hands back into
 * the type the caller expects. Saves write the value straight under a fixed key. Loads of lists,
 * flags and the backup interval pass through the read helpers, which accept both the type that was
 * written and its text form. The two recent lists are changed by loading, reordering and writing
 * back the whole list.
 */
#include "core/settings.h"

#include <limits>

#include <QSettings>
#include <QVariant>

#include "core/json_util.h"
#include "version.h"

namespace {

// These names are the stored format: after a rename, values saved under the old key are no longer
// found and the loads fall back to their defaults.
const char kGeometryKey[] = "main_window/geometry";
const char kWindowStateKey[] = "main_window/windowState";
const char kRecentFilesKey[] = "recent_files/list";
const char kAutoFillKey[] = "edit/auto_fill";
const char kAdjustLaterKey[] = "edit/adjust_later";
const char kColorHistoryKey[] = "color_history/list";
const char kTimelineWidthScaleKey[] = "timeline/width_scale";
const char kDiagramWidthScaleKey[] = "diagram/width_scale";
const char kDiagramHeightScaleKey[] = "diagram/height_scale";
const char kAutobackupIntervalKey[] = "backup/autobackup_interval";
const char kDefaultScale[] = "standard";
// Must stay one of the words read_interval takes as "no interval", which it compares in lower
// case.
const char kBackupDisabled[] = "disabled";

bool is_text(const QVariant& value) {
    return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray;
}

// A stored list: one text stands for a one-item list, nothing for an empty one.
QStringList read_list(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    if (is_text(value))
        return {value.toString()};
    return value.toStringList();
}

// A missing value is false. Among texts only "true", in any case, and "1" count as true, so "yes"
// or "2" is false; a list is true when it has an item.
bool read_flag(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return false;
    if (is_text(value)) {
        const QString text = value.toString().toLower();
        return text == u"true" || text == u"1";
    }
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList)
        return !value.toList().isEmpty();
    return value.toBool();
}

// Integer types are taken directly; the rest go through their text, so a stored 15 and a stored
// "15" take different branches here.
std::optional<int> read_interval(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    std::optional<long long> minutes;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        minutes = value.toLongLong();
        break;
    default: {
        const QString text = value.toString();
        const QString lower = text.toLower();
        if (lower == u"disabled" || lower == u"none" || lower.isEmpty())
            return std::nullopt;
        minutes = jsonutil::parse_int(text);
    }
    }
    // Checked while still a long long, because narrowing first would hide an overflow: 2147483648
    // gives no value instead of a wrapped one.
    if (!minutes || *minutes < std::numeric_limits<int>::min() || *minutes > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*minutes);
}

// Moves `value` to the front of `list`, keeping at most `limit` entries.
QStringList moved_to_front(QStringList list, const QString& value, int limit) {
    // Removing the old entry first keeps a repeated value from appearing twice: adding b to a, b,
    // c gives b, a, c. The comparison is exact, so texts differing only in case are separate
    // entries.
    list.removeOne(value);
    list.prepend(value);
    // With a limit of 10, an eleventh distinct value pushes out the oldest.
    while (list.size() > limit)
        list.removeLast();
    return list;
}

} // namespace

AppSettings::AppSettings()
    : m_settings(std::make_unique<QSettings>(QString::fromUtf8(ORGANIZATION_NAME), QString::fromUtf8(APP_NAME))) {}

// Defined here, where QSettings is a complete type; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
AppSettings::~AppSettings() = default;

void AppSettings::save_window_settings(const QByteArray& geometry, const QByteArray& state) {
    m_settings->setValue(kGeometryKey, geometry);
    m_settings->setValue(kWindowStateKey, state);
}

void AppSettings::load_window_settings(const std::function<void(const QByteArray&)>& restore_geometry,
                                       const std::function<void(const QByteArray&)>& restore_state) const {
    const QByteArray geometry = m_settings->value(kGeometryKey).toByteArray();
    // The two blocks are independent, so a missing geometry does not stop the state. An empty
    // std::function is skipped, since calling it would throw.
    if (!geometry.isEmpty() && restore_geometry)
        restore_geometry(geometry);
    const QByteArray state = m_settings->value(kWindowStateKey).toByteArray();
    if (!state.isEmpty() && restore_state)
        restore_state(state);
}

void AppSettings::add_recent_file(const QString& filepath) {
    m_settings->setValue(kRecentFilesKey, moved_to_front(load_recent_files(), filepath, MAX_RECENT_FILES));
}

QStringList AppSettings::load_recent_files() const {
    return read_list(m_settings->value(kRecentFilesKey));
}

void AppSettings::save_auto_fill_enabled(bool enabled) {
    m_settings->setValue(kAutoFillKey, enabled);
}

bool AppSettings::load_auto_fill_enabled() const {
    return read_flag(m_settings->value(kAutoFillKey));
}

void AppSettings::save_adjust_later_enabled(bool enabled) {
    m_settings->setValue(kAdjustLaterKey, enabled);
}

bool AppSettings::load_adjust_later_enabled() const {
    return read_flag(m_settings->value(kAdjustLaterKey));
}

void AppSettings::add_recent_color(const QString& color_hex) {
    m_settings->setValue(kColorHistoryKey, moved_to_front(load_recent_colors(), color_hex, MAX_RECENT_COLORS));
}

QStringList AppSettings::load_recent_colors() const {
    return read_list(m_settings->value(kColorHistoryKey));
}

void AppSettings::save_timeline_width_scale(const QString& scale_key) {
    m_settings->setValue(kTimelineWidthScaleKey, scale_key);
}

QString AppSettings::load_timeline_width_scale() const {
    // The default applies only while the key is absent; a stored text comes back as it stands.
    return m_settings->value(kTimelineWidthScaleKey, QString::fromUtf8(kDefaultScale)).toString();
}

void AppSettings::save_diagram_width_scale(const QString& scale_key) {
    m_settings->setValue(kDiagramWidthScaleKey, scale_key);
}

QString AppSettings::load_diagram_width_scale() const {
    return m_settings->value(kDiagramWidthScaleKey, QString::fromUtf8(kDefaultScale)).toString();
}

void AppSettings::save_diagram_height_scale(const QString& scale_key) {
    m_settings->setValue(kDiagramHeightScaleKey, scale_key);
}

QString AppSettings::load_diagram_height_scale() const {
    return m_settings->value(kDiagramHeightScaleKey, QString::fromUtf8(kDefaultScale)).toString();
}

void AppSettings::save_autobackup_interval(std::optional<int> interval) {
    if (interval)
        m_settings->setValue(kAutobackupIntervalKey, *interval);
    else
        m_settings->setValue(kAutobackupIntervalKey, QString::fromUtf8(kBackupDisabled));
}

std::optional<int> AppSettings::load_autobackup_interval() const {
    return read_interval(m_settings->value(kAutobackupIntervalKey));
}
