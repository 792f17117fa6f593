#include "dialogs/time_zones.h"

#include <algorithm>
#include <string>
#include <vector>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace {

// The database holds other files beside the zones (tables, leap seconds, the
// zone source): only a zone file begins with this magic.
bool is_tzif(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == "TZif";
}

QStringList names_under(const QString& root) {
    QStringList names;
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return names;
    const QDir base(root);
    // Linked directories are not followed: Debian's posix/ is made of them, and
    // a link back up would never end.
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = base.relativeFilePath(path);
        if (name.startsWith(QLatin1String("posix/")) || name.startsWith(QLatin1String("right/")))
            continue;
        if (is_tzif(path))
            names << name;
    }
    return names;
}

} // namespace

QStringList available_time_zone_names(const QString& root) {
    QStringList names = names_under(root);
    if (names.isEmpty())
        for (const QByteArray& id : QTimeZone::availableTimeZoneIds())
            names << QString::fromUtf8(id);
    std::vector<std::string> kept;
    for (const QString& name : names)
        if (name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1String("SystemV/")) &&
            !name.startsWith(QLatin1String("Etc/")))
            kept.push_back(name.toStdString());
    // UTF-8 bytes sort in code-point order; QString's UTF-16 comparison would not
    // past the surrogates.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    QStringList result;
    result.reserve(int(kept.size()));
    for (const std::string& name : kept)
        result << QString::fromStdString(name);
    return result;
}
