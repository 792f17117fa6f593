// The CSV export: records of the shown grid, the file's bytes, the window's entry.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/message_hooks.h"
#include "csv_fixture.h"
#include "test_support.h"
#include "timetable/csv_export.h"

using grid_fixture::Grid;

namespace {

// The records as lines of fields joined by "|" ("<LF>" for a line feed).
QStringList lines(const CsvRecords& records) {
    // The broken bar ¦ stays distinct from the plain | that starts a passing time, as in 丙¦|08:15.
    // Replacing line feeds keeps a record on one line of the comparison.
    QStringList out;
    for (const QStringList& record : records)
        out << record.join(u'¦').replace(u'\n', QStringLiteral("<LF>"));
    return out;
}

// Builds a fresh grid per call, so one option set cannot affect the next. The grid is shown first
// because the records are taken from its model.
QStringList exported(const CsvExportOptions& options) {
    Grid g(csv_fixture::file());
    g.show();
    return lines(build_csv_export_records(*g.model, options));
}

TEST(CsvExport, DefaultsGiveTheseBytes) {
    Grid g(csv_fixture::file());
    g.show();
    // The expected records have a label and three fields, so more than three model columns are
    // needed to prove that the placeholders are left out.
    ASSERT_GT(g.model->columnCount(), 3) << "placeholders follow the trains";
    const QByteArray bytes = encode_csv(build_csv_export_records(*g.model, CsvExportOptions()));
    // Starts with the UTF-8 byte order mark and ends every record, the last included, with CR LF.
    // A field holding commas or quotes is wrapped and its quotes doubled: a,b "q" line becomes
    // "a,b ""q"" line".
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "列車番号,101,202,\r\n"
        "運転日,平,平,平\r\n"
        "運用番号,A1,,\r\n"
        "両数,6両,,\r\n"
        "種別・愛称,普,快速,\r\n"
        "号数,12号,,\r\n"
        "行き先,終点行きの長い行き先名です,終点行きの長い行き先名です,\r\n"
        "甲 [発],08:00,10:00,\r\n"
        "乙 [着],08:10,,\r\n"
        "乙 [発],08:11,,\r\n"
        "丙,|08:15,,\r\n"
        "丁 [着],08:20,,\r\n"
        "丁 [発],08:22,,\r\n"
        "戊,25:10,,\r\n"
        "己己己己己己己己己己 [着],9:30,11:00,\r\n"
        "連続する列車,202 (番号なし),,\r\n"
        "備考,\"a,b \"\"q\"\" line\",,\r\n";
    EXPECT_EQ(bytes, expected);
}

TEST(CsvExport, EachOptionChangesItsRecords) {
    const QStringList defaults = exported(CsvExportOptions());
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*set)(CsvExportOptions&);
        QStringList expected_changes;  // records that differ, in order; the others stay
        QStringList removed;           // labels of records no longer written
    };
    const std::vector<Case> cases = {
        {"only in-service trains", [](CsvExportOptions& o) { o.all_trains = false; },
         {"列車番号¦202", "運転日¦平", "運用番号¦", "両数¦", "種別・愛称¦快速", "号数¦", "行き先¦終点行きの長い行き先名です",
          "甲 [発]¦10:00", "乙 [着]¦", "乙 [発]¦", "丙¦", "丁 [着]¦", "丁 [発]¦", "戊¦", "己己己己己己己己己己 [着]¦11:00",
          "連続する列車¦", "備考¦"},
         {}},
        {"passing times left out", [](CsvExportOptions& o) { o.include_pass = false; }, {"丙¦¦¦"}, {}},
        {"seconds", [](CsvExportOptions& o) { o.show_seconds = true; },
         {"甲 [発]¦08:00:00¦10:00:00¦", "乙 [着]¦08:10:00¦¦", "乙 [発]¦08:11:00¦¦", "丙¦|08:15:30¦¦",
          "丁 [着]¦08:20:00¦¦", "丁 [発]¦08:22:00¦¦", "戊¦25:10:00¦¦", "己己己己己己己己己己 [着]¦9:30¦11:00:00¦"},
         {}},
        {"no hours past 24", [](CsvExportOptions& o) { o.over24 = false; }, {"戊¦01:10¦¦"}, {}},
        {"destinations as shown", [](CsvExportOptions& o) { o.resolve_destination = false; },
         {"行き先¦(連続)¦終点行きの長い行..¦"}, {}},
        {"no headers or footers",
         [](CsvExportOptions& o) {
             o.train_number = o.operation_day = o.operation_number = o.car_count = false;
             o.train_type = o.named_number = o.destination = o.subsequent = o.note = false;
         },
         {},
         {"列車番号", "運転日", "運用番号", "両数", "種別・愛称", "号数", "行き先", "連続する列車", "備考"}},
    };
    // The expected result is derived from the default export. A removed label is skipped, a line
    // whose label equals that of the next pending change is swapped for it, and other lines are
    // copied. With over24 off, 戊¦25:10¦¦ is swapped for 戊¦01:10¦¦ and the other sixteen lines
    // stay.
    for (const Case& c : cases) {
        CsvExportOptions options;
        c.set(options);
        const QStringList got = exported(options);
        QStringList expected;
        // Moves forward only, so expected_changes must follow the record order; an entry out of
        // order would block those after it.
        qsizetype next_change = 0;
        for (const QString& line : defaults) {
            const QString label = line.section(u'¦', 0, 0);
            if (c.removed.contains(label))
                continue;
            // The bound is tested first, since at() must not be called past the end.
            if (next_change < c.expected_changes.size() &&
                c.expected_changes.at(next_change).section(u'¦', 0, 0) == label) {
                expected << c.expected_changes.at(next_change++);
                continue;
            }
            expected << line;
        }
        EXPECT_EQ(got, expected) << c.what;
    }
}

TEST(CsvExport, SplitStationColumnTakesTheSuffix) {
    CsvExportOptions options;
    options.split_station = true;
    const QStringList got = exported(options);
    // The extra column exists in every record, so those that are not stations carry an empty
    // second field.
    EXPECT_EQ(got.at(0), "列車番号¦¦101¦202¦");
    // Indexes 7 to 14 are the eight station records after the seven headers. 丙 and 戊 have no [発]
    // or [着] in the default export, so their second field is empty.
    EXPECT_EQ(got.mid(7, 8), (QStringList{"甲¦発¦08:00¦10:00¦", "乙¦着¦08:10¦¦", "乙¦発¦08:11¦¦", "丙¦¦|08:15¦¦",
                                          "丁¦着¦08:20¦¦", "丁¦発¦08:22¦¦", "戊¦¦25:10¦¦",
                                          "己己己己己己己己己己¦着¦9:30¦11:00¦"}));
    EXPECT_EQ(got.at(15), "連続する列車¦¦202 (番号なし)¦¦");
}

TEST(CsvExport, DestinationsFollowTheLinksOfTheExportedDiagram) {
    Json f = csv_fixture::file();
    Grid g(std::move(f));
    g.show();
    // T2 loses its destination: T1 and T2 end at T2's terminal; a link to a
    // train the diagram does not run ends the chain at T1's own terminal.
    g.d_train("T2")["destination"] = nullptr;
    // The edit is made after show() and the grid is not shown again, so the export has to follow
    // the links as they are now.
    g.d_train("T1")["subsequent_trains"] =
        Json::array({Json{{"route_id", "r1"}, {"direction", "outbound"}, {"train_id", "T2"}}});
    QStringList got = lines(build_csv_export_records(*g.model, CsvExportOptions()));
    // Record 6 is the destination line. T1 takes its value through the link to T2, hence the same
    // name twice.
    EXPECT_EQ(got.at(6), "行き先¦己己己己己己己己己己¦己己己己己己己己己己¦");
    g.d_train("T1")["subsequent_trains"] =
        Json::array({Json{{"route_id", "r1"}, {"direction", "outbound"}, {"train_id", "gone"}}});
    got = lines(build_csv_export_records(*g.model, CsvExportOptions()));
    EXPECT_EQ(got.at(6), "行き先¦己己己己己己己己己己¦己己己己己己己己己己¦");
    EXPECT_EQ(got.at(15), "連続する列車¦¦¦") << "a link to a deleted train is skipped";
}

TEST(CsvExport, TimesAreFormattedFromThreeWholeNumbers) {
    struct Case {
        const char* stored;
        bool seconds;
        bool over24;
        const char* written;
    };
    // Seconds are cut, not rounded: 08:15:59 gives 08:15. With over24 off, 25:10:00 becomes 01:10.
    // Text with two or four parts, or with an hour too large for an int, is returned unchanged,
    // even when seconds are asked for.
    const std::vector<Case> cases = {
        {"08:15:30", false, true, "08:15"}, {"08:15:59", false, true, "08:15"}, {"25:10:00", false, false, "01:10"},
        {"25:10:00", true, true, "25:10:00"}, {"100:00:00", false, true, "100:00"}, {"9:30", false, true, "9:30"},
        {"1:2:3:4", true, true, "1:2:3:4"}, {"99999999999:00:00", false, true, "99999999999:00:00"},
        {"x", false, true, "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_export_time(QString::fromUtf8(c.stored), c.seconds, c.over24), QString::fromUtf8(c.written))
            << c.stored;
}

TEST(CsvExport, AFailedWriteKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    test_support::write_file(path, "old");
    // The parent directory does not exist, so there is nowhere to create the new file.
    EXPECT_THROW(write_file_atomically(dir.filePath("missing/out.csv"), "new"), std::runtime_error);
    EXPECT_THROW(write_file_atomically(dir.path(), "new"), std::runtime_error) << "a directory is no file";
    // The failed calls must leave the neighbouring file as it was.
    EXPECT_EQ(test_support::read_file(path), "old");
    // An existing target is no error: its contents are replaced as a whole.
    write_file_atomically(path, "new");
    EXPECT_EQ(test_support::read_file(path), "new");
}

} // namespace
