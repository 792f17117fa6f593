#pragma once

#include <QString>
#include <QStringList>

// The zone names the time-zone combo offers. Qt gives no list read from the
// system's zone database, so it is read here: the relative paths of the TZif
// files under `root`, leaving out the "posix/" and "right/" copies of the whole
// database. When the root gives none (missing, unreadable or empty), Qt's list
// of zone ids instead. Only names with a "/" that start neither with
// "SystemV/" nor with "Etc/" are kept, in code-point order.
QStringList available_time_zone_names(const QString& root = QStringLiteral("/usr/share/zoneinfo"));
