/*
 * Builds small projects with Builder, opens the train detail dialog on one train and compares what
 * its methods give back. The related-train tests check the list from _collect_related_trains; the
 * table tests load the HTML from _build_html into a QTextDocument and mostly inspect the parsed
 * tables, not the markup. Two tests show the dialog, because line breaks and scroll positions
 * depend on the real layout of its text browser. Edits to a Builder have to come before build().
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>

#include "core/project.h"
#include "preview_fixture.h"
#include "previews/train_detail.h"
#include "test_support.h"

namespace {

using preview_fixture::Builder;
using preview_fixture::departs_a;
using preview_fixture::stop;
using preview_fixture::TrainSpec;
using test_support::parse;

// Keeps the order of the list, so comparing the result checks display order as well as membership.
std::vector<std::string> ids_of(const std::vector<TrainDetailPreviewDialog::RelatedTrain>& trains) {
    std::vector<std::string> ids;
    for (const auto& t : trains)
        ids.push_back(t.key.train_id);
    return ids;
}

// Hours are not wrapped at 24, and both parts are padded to two digits: 430 gives 430 / 60 = 7 and
// 430 % 60 = 10, so "07:10:00".
QString time_of(int minutes) {
    return QStringLiteral("%1:%2:00").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The tables of a document: for each, its rows as cells' plain texts.
std::vector<QTextTable*> tables_of(QTextDocument& doc) {
    // The pointers belong to doc and are valid only while the caller keeps that document alive and
    // unchanged.
    std::vector<QTextTable*> tables;
    QTextCursor cursor(&doc);
    // Asks at each block which table it stands in. The blocks of a table follow one another, so
    // comparing with the last entry lists it once; a nested table could make the outer one appear
    // twice.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        cursor.setPosition(b.position());
        if (QTextTable* t = cursor.currentTable())
            if (tables.empty() || tables.back() != t)
                tables.push_back(t);
    }
    return tables;
}

TEST(TrainPreviewRelated, WalksLinksBothWaysUpToFiveLevels) {
    struct Link {
        const char* from;
        const char* to;
    };
    struct Case {
        const char* name;
        int trains;  // t0 .. t{n-1}, t{i} departing at 6:00 + 10 i minutes
        std::vector<Link> links;
        const char* open;
        std::vector<std::string> shown;
    };
    // Departures grow with the index, so each expected list is also in display order. Five links
    // is the limit in each direction: from t0 the long chain ends at t5, from t7 it reaches back
    // to t2, six trains counting the opened one. In the cycle, a train met again must be neither
    // listed twice nor followed for ever.
    const Case cases[] = {
        {"no links", 2, {}, "t0", {"t0"}},
        {"A-B-C opened on B", 3, {{"t0", "t1"}, {"t1", "t2"}}, "t1", {"t0", "t1", "t2"}},
        {"split", 3, {{"t0", "t1"}, {"t0", "t2"}}, "t0", {"t0", "t1", "t2"}},
        {"a split's other branch is not walked backward", 3, {{"t0", "t1"}, {"t0", "t2"}}, "t1", {"t0", "t1"}},
        {"cycle", 2, {{"t0", "t1"}, {"t1", "t0"}}, "t1", {"t0", "t1"}},
        {"eight forward", 8, {{"t0", "t1"}, {"t1", "t2"}, {"t2", "t3"}, {"t3", "t4"}, {"t4", "t5"}, {"t5", "t6"}, {"t6", "t7"}},
         "t0", {"t0", "t1", "t2", "t3", "t4", "t5"}},
        {"eight backward", 8, {{"t0", "t1"}, {"t1", "t2"}, {"t2", "t3"}, {"t3", "t4"}, {"t4", "t5"}, {"t5", "t6"}, {"t6", "t7"}},
         "t7", {"t2", "t3", "t4", "t5", "t6", "t7"}},
        // t0 <-> t1 and t2 -> t1: the forward walk reaches t1 first, the
        // backward walk must still expand it to find t2.
        {"backward through a train the forward walk reached", 3, {{"t0", "t1"}, {"t1", "t0"}, {"t2", "t1"}}, "t0",
         {"t0", "t1", "t2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        for (int i = 0; i < c.trains; ++i) {
            std::vector<std::string> subs;
            for (const Link& l : c.links)
                if (l.from == "t" + std::to_string(i))
                    subs.push_back(l.to);
            b.simple("t" + std::to_string(i), std::to_string(100 + i),
                     departs_a(time_of(360 + 10 * i).toUtf8().constData()), subs);
        }
        auto project = b.build();
        TrainDetailPreviewDialog dialog(nullptr, *project, "R1", "outbound", c.open);
        EXPECT_EQ(ids_of(dialog._collect_related_trains()), c.shown);
    }
}

TEST(TrainPreviewRelated, DisplayOrderByFirstTimeNumberThenIds) {
    Builder b;
    // 86401 s for the untimed train: after 23:59, before 24:30.
    b.simple("late", "1", departs_a("24:30:00"), {"untimed", "early", "tie_b", "tie_a", "bad"});
    // With no time at either end of the stop, the fallback of 86401 decides: 23:59:00 is 86340 and
    // 24:30:00 is 88200, so this train sorts between them.
    b.simple("untimed", "2", Json::array({stop("s1", "eA", "", "")}));
    b.simple("early", "3", departs_a("23:59:00"));
    // tie_b is linked before tie_a and both have number 9, so the train id must put tie_a first.
    // That also needs 10:00:00 and 10:00 to read as the same time.
    b.simple("tie_b", "9", departs_a("10:00:00"));
    b.simple("tie_a", "9", departs_a("10:00"));
    // A departure that does not read is passed over for the next stop's time;
    // an empty one falls back to the arrival.
    b.simple("bad", "4", Json::array({stop("s1", "eA", "09:00:00", "1:2:3:4"), stop("s1", "eB", "09:30:00", "")}));
    auto project = b.build();
    TrainDetailPreviewDialog dialog(nullptr, *project, "R1", "outbound", "late");
    const auto trains = dialog._collect_related_trains();
    EXPECT_EQ(ids_of(trains), (std::vector<std::string>{"bad", "tie_a", "tie_b", "early", "untimed", "late"}));
    // 34200 is the second stop's arrival. The first stop's arrival would give 32400, so an
    // unreadable departure does not fall back to the arrival beside it, unlike an empty one.
    EXPECT_EQ(trains[0].first_time, 9 * 3600 + 30 * 60);
    EXPECT_EQ(trains[4].first_time, 86401);
}

TEST(TrainPreviewTime, FormatTable) {
    struct Case {
        const char* stored;  // nullptr: null
        const char* without;
        const char* with;
    };
    // Hours may pass 24 and have three digits. Text that does not read as a time comes back as
    // stored, and null gives an empty string. The four-part 1:2:3:4 depends on the mode: without
    // seconds its first two parts become 01:02, with seconds the stored text is kept.
    const Case cases[] = {
        {"10:00:30", "10:00", "10:00:30"}, {"7:5", "07:05", "07:05:00"}, {"25:10:00", "25:10", "25:10:00"},
        {"100:05:00", "100:05", "100:05:00"}, {"1:2:3:4", "01:02", "1:2:3:4"}, {"0730", "0730", "0730"},
        {"<1>", "<1>", "<1>"}, {"a:b", "a:b", "a:b"}, {"", "", ""}, {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "null");
        // A null const char* cannot be made into a JSON string, so this case is built as a JSON
        // null.
        const Json value = c.stored ? Json(c.stored) : Json(nullptr);
        EXPECT_EQ(TrainDetailPreviewDialog::_format_time(&value, false), QString::fromUtf8(c.without));
        EXPECT_EQ(TrainDetailPreviewDialog::_format_time(&value, true), QString::fromUtf8(c.with));
    }
}

struct ShownRow {
    QString name;
    QString time;
    QString background;
    QString color;
};

// Name, time, background and text colour of each station group, read back
// from the document the way a reader sees it.
std::vector<ShownRow> rows_of(const QString& html) {
    QTextDocument doc;
    doc.setHtml(html);
    std::vector<ShownRow> rows;
    const auto tables = tables_of(doc);
    if (tables.empty())
        return rows;
    // Reads the first table only, which is enough for a project with one train. Row 0 is the
    // header; column 1 holds the station number, column 2 the time and column 3 the name.
    QTextTable* t = tables.front();
    for (int r = 1; r < t->rows(); ++r) {
        // Inside a row span, cellAt returns the spanning cell, whose row() is its top row. For a
        // junction in rows 2 and 3, r = 3 gives row() 2 and is skipped, so the group is listed
        // once.
        const QTextTableCell name = t->cellAt(r, 3);
        if (name.row() != r)
            continue;  // the lower half of a two-row group
        QString time;
        // Joins the time cells beside the name with a bar. A time cell that spans rows itself is
        // taken at its top row only, so its time is not added twice.
        for (int rr = r; rr < r + name.rowSpan(); ++rr) {
            const QTextTableCell tc = t->cellAt(rr, 2);
            if (tc.row() != rr)
                continue;
            const QString text = QTextCursor(tc.firstCursorPosition()).block().text();
            time += (time.isEmpty() ? "" : "|") + text;
        }
        QTextCursor c = name.firstCursorPosition();
        rows.push_back(ShownRow{c.block().text(), time, name.format().background().color().name(),
                                c.charFormat().foreground().color().name()});
    }
    return rows;
}

// Train 101M over a junction (s1 to s2): a stop, a passing point, the
// junction pair, an operational stop and the terminus.
std::unique_ptr<QuorelProject> junction_train_project() {
    // The last argument marks the kind of stop: 0 for the passing point, -1 for the operational
    // stop. The junction has its arrival on eJ1 in s1 and its departure on eJ2 in s2, so the two
    // entries must be merged to show both times under one name.
    Builder b;
    b.simple("t", "101M", Json::array({
        stop("s1", "eA", "10:00:00", "10:00:30"),
        stop("s1", "eB", "", "10:05:00", 0),
        stop("s1", "eJ1", "10:10:00", ""),
        stop("s2", "eJ2", "", "10:12:00"),
        stop("s2", "eX", "10:15:00", "10:16:00", -1),
        stop("s2", "eY", "10:20:00", ""),
    }));
    return b.build();
}

TEST(TrainPreviewTable, OptionsJunctionAndRowColours) {
    auto project = junction_train_project();
    TrainDetailPreviewDialog dialog(nullptr, *project, "R1", "outbound", "t");
    EXPECT_EQ(dialog.windowTitle(), "列車 101M の詳細");
    EXPECT_EQ(dialog.size(), QSize(480, 640));

    struct Case {
        bool seconds, pass;
        std::vector<std::vector<const char*>> rows;  // name, time, background, colour
    };
    // Without seconds, 10:00:00 and 10:00:30 both shorten to 10:00 and one time is shown; with
    // seconds both appear. Showing passing points also brings in the operational stop, grey as
    // well but without parentheses. Shading alternates over the groups shown, not over table rows:
    // the junction is second and shaded in the short list, third and white in the long one.
    const Case cases[] = {
        {false, false,
         {{"青山", "10:00", "#ffffff", "#000000"}, {"本町", "10:10|10:12", "#f7f7f7", "#000000"},
          {"山田", "10:20", "#ffffff", "#000000"}}},
        {true, false,
         {{"青山", "10:00:00|10:00:30", "#ffffff", "#000000"}, {"本町", "10:10:00|10:12:00", "#f7f7f7", "#000000"},
          {"山田", "10:20:00", "#ffffff", "#000000"}}},
        {false, true,
         {{"青山", "10:00", "#ffffff", "#000000"}, {"文京", "(10:05)", "#f7f7f7", "#888888"},
          {"本町", "10:10|10:12", "#ffffff", "#000000"}, {"川口", "10:15|10:16", "#f7f7f7", "#888888"},
          {"山田", "10:20", "#ffffff", "#000000"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + std::to_string(c.pass));
        dialog.chk_show_seconds->setChecked(c.seconds);
        dialog.chk_show_pass->setChecked(c.pass);
        const auto rows = rows_of(dialog._build_html());
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].name, QString::fromUtf8(c.rows[i][0]));
            EXPECT_EQ(rows[i].time, QString::fromUtf8(c.rows[i][1]));
            EXPECT_EQ(rows[i].background, c.rows[i][2]);
            // Grey is compared exactly. For the other rows the check is just that the name is not
            // grey, so #000000 in the table does not pin the colour to black.
            if (QString(c.rows[i][3]) == "#888888")
                EXPECT_EQ(rows[i].color, "#888888");
            else
                EXPECT_NE(rows[i].color, "#888888");
        }
    }

    // The junction: both station numbers, each on its line's colour.
    dialog.chk_show_pass->setChecked(false);
    QTextDocument doc;
    doc.setHtml(dialog._build_html());
    QTextTable* table = tables_of(doc).front();
    // With passing points off, the header is row 0 and the first stop row 1, so the junction takes
    // rows 2 and 3. Left on from the last case, they would push it down by one.
    const QTextTableCell upper = table->cellAt(2, 1), lower = table->cellAt(3, 1);
    EXPECT_EQ(QTextCursor(upper.firstCursorPosition()).block().text(), "K03");
    EXPECT_EQ(upper.format().background().color().name(), "#d04040");
    EXPECT_EQ(QTextCursor(lower.firstCursorPosition()).block().text(), "M03");
    EXPECT_EQ(lower.format().background().color().name(), "#4060d0");
    EXPECT_EQ(table->cellAt(2, 3).rowSpan(), 2) << "one name for the group";
}

// Times with seconds are wider than the time column leaves them; broken over
// two lines "10:00:0" above "0" reads as another time.
TEST(TrainPreviewTable, ATimeStaysOnOneLineWithSeconds) {
    auto project = junction_train_project();
    TrainDetailPreviewDialog dialog(nullptr, *project, "R1", "outbound", "t");
    // Line counts depend on the width the browser really has, so the window must be exposed first,
    // and pending events are processed after the options change and before the layout is read.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.chk_show_pass->setChecked(true);
    dialog.chk_show_seconds->setChecked(true);
    QApplication::processEvents();
    const QRegularExpression time(QStringLiteral("^\\(?\\d\\d:\\d\\d:\\d\\d\\)?$"));
    int times = 0;
    for (QTextBlock block = dialog.text_browser->document()->begin(); block.isValid(); block = block.next()) {
        if (!time.match(block.text()).hasMatch())
            continue;
        ++times;
        ASSERT_TRUE(block.layout());
        EXPECT_EQ(block.layout()->lineCount(), 1) << block.text().toStdString();
    }
    // Keeps the loop from passing when no block matches. The stops give 2 + 1 + 2 + 2 + 1 times,
    // the junction counting as one stop.
    EXPECT_EQ(times, 8) << "10:00:00, 10:00:30, (10:05:00), 10:10:00, 10:12:00, 10:15:00, 10:16:00, 10:20:00";
}

TEST(TrainPreviewTable, HeaderTable) {
    struct Case {
        const char* name;
        const char* master;  // over {train_number 10, stops at A}
        const char* d1;      // diagram train in d1, or nullptr for none
        const char* d2;
        const char* header;
    };
    // The header joins type, named number, train number, operation numbers and car count.
    // Operations may be objects or bare ids; an unknown id is shown as it stands and adds no cars,
    // and a null id is skipped. op2 alone gives 6 cars, so op1 brings the other 4 of the 10. A
    // stored car_count of 8 takes the place of such a sum.
    const Case cases[] = {
        {"named 0 not shown", R"({"train_type_id": "tL", "named_train_number": 0})", "{}", nullptr, "普通 10列車"},
        {"named 3", R"({"train_type_id": "tL", "named_train_number": 3})", "{}", nullptr, "普通 3号 10列車"},
        {"no type", R"({"train_type_id": null})", "{}", nullptr, "種別未設定 10列車"},
        {"ops sum to (10両), unknown id shown", R"({"train_type_id": "tR"})",
         R"({"car_count": null, "operations": [{"operation_id": "op1"}, "op2", "opX", {"operation_id": null}]})",
         nullptr, "快速 10列車 A101+A102+opX (10両)"},
        {"missing car count counts as null", R"({"train_type_id": "tR"})", R"({"operations": ["op2"]})", nullptr,
         "快速 10列車 A102 (6両)"},
        {"stored car count wins", R"({"train_type_id": "tR"})", R"({"car_count": 8, "operations": ["op2"]})", nullptr,
         "快速 10列車 A102 (8両)"},
        {"no cars without ops", R"({"train_type_id": "tR"})", R"({"car_count": null})", nullptr, "快速 10列車"},
        {"first diagram in order only", R"({"train_type_id": "tR"})", nullptr, R"({"operations": ["zz"], "car_count": 2})",
         "快速 10列車 zz (2両)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        TrainSpec spec;
        spec.train_id = "t";
        spec.master = parse(c.master);
        spec.master["train_number"] = "10";
        spec.master["stops"] = departs_a("08:00:00");
        spec.diagrams.clear();
        if (c.d1) {
            TrainSpec s1 = spec;
            s1.diagrams = {"d1"};
            s1.diagram_train = parse(c.d1);
            b.train(s1);
        }
        // When a case leaves d1 out, the record in d2 is the one that supplies operations and car
        // count.
        if (c.d2) {
            TrainSpec s2 = spec;
            s2.diagrams = {"d2"};
            s2.diagram_train = parse(c.d2);
            b.train(s2);
        }
        // A record in d1 that leaves car_count out entirely.
        if (c.d1 && !parse(c.d1).contains("car_count")) {
            // Index 0 relies on this train being the first outbound record of d1.
            Json& route = b.data["entities"]["routes"][0];
            route["trains_by_diagram"]["d1"]["outbound_trains"][0].erase("car_count");
        }
        auto project = b.build();
        TrainDetailPreviewDialog dialog(nullptr, *project, "R1", "outbound", "t");
        QTextDocument doc;
        doc.setHtml(dialog._build_html());
        QTextTable* table = tables_of(doc).front();
        EXPECT_EQ(QTextCursor(table->cellAt(0, 0).firstCursorPosition()).block().text(), QString::fromUtf8(c.header));
    }
}

TEST(TrainPreviewTable, ContinuingRowsFromBothDiagrams) {
    Builder b;
    // t1 continues into t2 in d1 and into t3 in d2; t3 has no number.
    TrainSpec t1;
    t1.train_id = "t1";
    t1.master = parse(R"({"train_number": "1", "train_type_id": "tL"})");
    t1.master["stops"] = departs_a("06:00:00");
    t1.diagrams = {"d1"};
    t1.diagram_train["subsequent_trains"] = Json::array({make_train_ref("R1", "outbound", "t2")});
    b.train(t1);
    t1.diagrams = {"d2"};
    // The same train goes in again with another diagram and link, so t1 has one successor in each
    // diagram and its row has to gather both.
    t1.diagram_train["subsequent_trains"] = Json::array({make_train_ref("R1", "outbound", "t3")});
    b.train(t1);
    b.simple("t2", "2", departs_a("07:00:00"));
    b.simple("t3", "", departs_a("08:00:00"));
    auto project = b.build();
    TrainDetailPreviewDialog dialog(nullptr, *project, "R1", "outbound", "t1");
    QTextDocument doc;
    doc.setHtml(dialog._build_html());
    const QString text = doc.toPlainText();
    EXPECT_TRUE(text.contains("連続する列車: 2 (番号なし)")) << text.toStdString();
    EXPECT_EQ(text.count("連続する列車"), 1) << "t2 and t3 have no continuing trains";
}

TEST(TrainPreviewTable, UserTextIsShownLiterally) {
    // These characters have a meaning in HTML text or in quoted attributes. Put in unescaped, a
    // value could be swallowed or altered by parsing, and the plain text would no longer contain
    // it.
    const std::string nasty = "<&>\"'";
    Builder b;
    b.station("A")["station_name"] = "A" + nasty;
    b.line("L1")["station_entries"][0]["station_number"] = "N" + nasty;
    // Would close a quoted attribute and open a tag. The word must not show up as text at all, so
    // printing the value fails the test just as breaking out of the attribute does.
    b.line("L1")["line_color"] = "\"><b>INJECTED</b>";
    b.data["entities"]["train_types"][0]["train_type_short_name"] = "T" + nasty;
    b.diagram("d1")["operations"]["op1"]["operation_number"] = "O" + nasty;
    TrainSpec spec;
    spec.train_id = "t" + nasty;
    spec.master["train_number"] = "#" + nasty;
    spec.master["train_type_id"] = "tL";
    spec.master["stops"] = Json::array({stop("s1", "eA", "", "<1>"), stop("s1", "eB", "", "09:00:00")});
    spec.diagram_train["operations"] = Json::array({"op1"});
    // No train with this id is added, so the link shows (番号なし) for its number while its target
    // still carries the full id.
    spec.diagram_train["subsequent_trains"] = Json::array({make_train_ref("R1", "outbound", "gone" + nasty)});
    b.train(spec);
    auto project = b.build();
    TrainDetailPreviewDialog dialog(nullptr, *project, "R1", "outbound", "t" + nasty);
    EXPECT_EQ(dialog.windowTitle(), QString::fromStdString("列車 #" + nasty + " の詳細"));
    QTextDocument doc;
    doc.setHtml(dialog._build_html());
    const QString text = doc.toPlainText();
    for (const std::string& shown : {"A" + nasty, "N" + nasty, "T" + nasty, "O" + nasty, "#" + nasty + "列車",
                                     std::string("<1>"), std::string("(番号なし)")}) {
        SCOPED_TRACE(shown);
        EXPECT_TRUE(text.contains(QString::fromStdString(shown))) << text.toStdString();
    }
    EXPECT_FALSE(text.contains("INJECTED"));
    // Anchor names and link targets come through as they are.
    QStringList names, hrefs;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            names << f.anchorNames();
            if (f.isAnchor() && !f.anchorHref().isEmpty())
                hrefs << f.anchorHref();
        }
    EXPECT_TRUE(names.contains(TrainDetailPreviewDialog::anchor_name(TrainKey{"R1", "outbound", "t" + nasty})))
        << names.join(",").toStdString();
    EXPECT_EQ(hrefs, QStringList{"#" + TrainDetailPreviewDialog::anchor_name(TrainKey{"R1", "outbound", "gone" + nasty})});
}

TEST(TrainPreviewLinks, ScrollToATableAndIgnoreOthers) {
    Builder b;
    // Each train but the last links to the next. Opened on t0 and followed five links deep, the
    // tables end at t5.
    for (int i = 0; i < 8; ++i)
        b.simple("t" + std::to_string(i), std::to_string(100 + i), preview_fixture::r1_outbound_stops(6 + i, 0),
                 i < 7 ? std::vector<std::string>{"t" + std::to_string(i + 1)} : std::vector<std::string>{});
    auto project = b.build();
    TrainDetailPreviewDialog dialog(nullptr, *project, "R1", "outbound", "t0");
    dialog.show();
    QScrollBar* bar = dialog.text_browser->verticalScrollBar();
    // With nothing to scroll, the position checks below would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    dialog._on_anchor_clicked(QUrl("#" + TrainDetailPreviewDialog::anchor_name(TrainKey{"R1", "outbound", "t4"})));
    // The baseline lies away from the top, so a stray jump to 0 would be noticed too.
    const int at_t4 = bar->value();
    EXPECT_GT(at_t4, 0);
    // The sixth table's link names t6, which has no table: nothing moves.
    const QString html = dialog._build_html();
    EXPECT_TRUE(html.contains("href=\"#train_R1_outbound_t6\""));
    for (const QString& link : {QStringLiteral("#train_R1_outbound_t6"), QStringLiteral("#"), QString()}) {
        dialog._on_anchor_clicked(QUrl(link));
        EXPECT_EQ(bar->value(), at_t4) << link.toStdString();
    }
    // A link without a fragment names the anchor by its whole text.
    dialog._on_anchor_clicked(QUrl(TrainDetailPreviewDialog::anchor_name(TrainKey{"R1", "outbound", "t1"})));
    // The table of t1 lies below that of t0 and above that of t4, so the bar must stop between the
    // two.
    EXPECT_GT(bar->value(), 0);
    EXPECT_LT(bar->value(), at_t4);
}

} // namespace
