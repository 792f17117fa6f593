/*
 * Tests the operation detail preview: the rows it collects, its distance sum, its labels, its time
 * parsing and the dialogs it opens. Most tests fill a Builder, build a project from it, construct
 * the dialog on that project and then read the collected rows or the child widgets. Html is passed
 * through a QTextDocument where the visible text matters, so a test compares what a reader would
 * see. The opening tests set the exec_dialog hook, which records the dialog it is handed and can
 * change the project as an editor would.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>

#include "common/dialog_hooks.h"
#include "common/project_window.h"
#include "common/widgets.h"
#include "core/project.h"
#include "preview_fixture.h"
#include "previews/operation_detail.h"
#include "previews/train_detail.h"
#include "test_support.h"

namespace {

using preview_fixture::Builder;
using preview_fixture::stop;
using preview_fixture::TrainSpec;
using test_support::parse;

// A train of R1 on operation op1 in d1, from A to B (s1) and on (s2).
void op_train(Builder& b, const std::string& id, const std::string& number, const std::string& type, Json stops,
              const std::vector<std::string>& subsequent = {}, const std::string& op = "op1") {
    // Route, direction and diagram keep the TrainSpec defaults R1, outbound and d1, so the train
    // is stored where the dialogs below look for it.
    TrainSpec spec;
    spec.train_id = id;
    spec.master["train_number"] = number;
    spec.master["train_type_id"] = type;
    spec.master["stops"] = std::move(stops);
    // The diagram record, not the master train, ties the train to its operation. These keys
    // replace the empty lists that Builder::train puts in first.
    spec.diagram_train["operations"] = Json::array({Json{{"operation_id", op}, {"formation_is_reversed", false}}});
    Json subs = Json::array();
    for (const std::string& s : subsequent)
        subs.push_back(make_train_ref("R1", "outbound", s));
    spec.diagram_train["subsequent_trains"] = subs;
    b.train(std::move(spec));
}

// The times are stored as given, without a check, so a test can pass text such as "<1>" as an
// arrival. An empty string becomes null in stop().
Json a_to_b(const char* dep, const char* arr) {
    return Json::array({stop("s1", "eA", "", dep), stop("s1", "eB", arr, "")});
}

// The rows' plain texts, "→ train id" appended to a clickable one.
std::vector<std::string> row_texts(const OperationDetailPreviewDialog::Collected& collected) {
    std::vector<std::string> out;
    for (const auto& row : collected.rows) {
        // Parsing the html and reading it back turns entities into the characters they stand for,
        // so escaped text compares as it was typed, while real tags vanish from the result.
        QTextDocument doc;
        doc.setHtml(row.html);
        std::string text = doc.toPlainText().toStdString();
        // The suffix is a space, an at sign and the id, as in "@t1". A row without it has no train
        // to open, as with the stabling rows.
        if (row.target)
            text += " @" + row.target->train_id;
        out.push_back(text);
    }
    return out;
}

// The exchange flag is what decides the colour of the 待機 mark in StablingColoursAndInitials; the
// row's plain text does not show it.
Json stabling(const char* location, const char* start, const char* end, bool exchange = false) {
    return Json{{"stabled_location", location}, {"start_time", start}, {"end_time", end},
                {"formations_can_changed", exchange}, {"note", ""}};
}

// Each case has its own Builder and compares the complete list, so a missing, extra or misplaced
// row fails as well as a wrong text.
TEST(OperationPreviewRows, MergesStablingsAndOrderTable) {
    struct Case {
        const char* name;
        std::function<void(Builder&)> setup;
        std::vector<std::string> rows;
    };
    const std::string nb = "  ";  // two non-breaking spaces, plain in the text
    const Case cases[] = {
        {"linked trains of one number and type merge",
         [](Builder& b) {
             // t1 names t2 as its continuation and both share number and type. The result is one
             // row from t1's departure at 06:00 to t2's last arrival at 07:10, ending at J (本),
             // and it opens t1, the first train of the chain.
             op_train(b, "t1", "1001M", "tL", a_to_b("06:00:00", "06:30:00"), {"t2"});
             op_train(b, "t2", "1001M", "tL",
                      Json::array({stop("s1", "eB", "", "06:35:00"), stop("s1", "eJ1", "07:10:00", "")}));
         },
         {"普通 1001M" + nb + "青 06:00 → 07:10 本 @t1"}},
        {"a stabling between keeps them apart",
         [](Builder& b) {
             // The trains are linked as in the case before, but the stabling from 06:31 to 06:34
             // falls between t1's arrival at 06:30 and t2's departure at 06:35, so three rows are
             // expected.
             op_train(b, "t1", "1001M", "tL", a_to_b("06:00:00", "06:30:00"), {"t2"});
             op_train(b, "t2", "1001M", "tL", a_to_b("06:35:00", "07:10:00"));
             b.diagram("d1")["operations"]["op1"]["temporary_stabling_events"] =
                 Json::array({stabling("2番線", "06:31:00", "06:34:00")});
         },
         {"普通 1001M" + nb + "青 06:00 → 06:30 文 @t1", "2番線待機" + nb + "06:31 〜 06:34",
          "普通 1001M" + nb + "青 06:35 → 07:10 文 @t2"}},
        {"same number without the link, or linked with another number",
         [](Builder& b) {
             // Each neighbouring pair lacks something needed for a merge: t1 and t2 have no link,
             // t2 and t3 are linked but numbered 5 and 6, and t3 and t4 share a number but have
             // neither a link nor the same type.
             op_train(b, "t1", "5", "tL", a_to_b("06:00:00", "06:30:00"));
             op_train(b, "t2", "5", "tL", a_to_b("07:00:00", "07:30:00"), {"t3"});
             op_train(b, "t3", "6", "tL", a_to_b("08:00:00", "08:30:00"));
             op_train(b, "t4", "6", "tR", a_to_b("09:00:00", "09:30:00"));
         },
         {"普通 5" + nb + "青 06:00 → 06:30 文 @t1", "普通 5" + nb + "青 07:00 → 07:30 文 @t2",
          "普通 6" + nb + "青 08:00 → 08:30 文 @t3", "快速 6" + nb + "青 09:00 → 09:30 文 @t4"}},
        {"a stabling at a train's start time comes first; untimed last; 25:00 after untimed",
         [](Builder& b) {
             // Times past midnight count on from 24, so 25:00 sorts after 06:00 rather than as one
             // in the morning.
             op_train(b, "late", "9", "tL", a_to_b("25:00:00", "25:10:00"));
             op_train(b, "t1", "1", "tL", a_to_b("06:00:00", "06:30:00"));
             // Neither stop has a time, so both show as --:--. The empty type leaves no name
             // before the number 2, and the entry zz belongs to no line, which gives ？ for the
             // end.
             op_train(b, "none", "2", "", Json::array({stop("s1", "eA", "", ""), stop("s1", "zz", "", "")}));
             b.diagram("d1")["operations"]["op1"]["temporary_stabling_events"] =
                 Json::array({stabling("車庫", "06:00:00", "06:10:00", true)});
         },
         {"車庫待機" + nb + "06:00 〜 06:10", "普通 1" + nb + "青 06:00 → 06:30 文 @t1",
          "2" + nb + "青 --:-- → --:-- ？ @none", "普通 9" + nb + "青 25:00 → 25:10 文 @late"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        c.setup(b);
        auto project = b.build();
        // This is a copy of the stored operation, so the id is passed along with it. The last test
        // of this file shows that a copy without the id finds no trains.
        const Json record = project->diagrams["d1"]["operations"]["op1"];
        OperationDetailPreviewDialog dialog(nullptr, *project, "d1", record, std::string("op1"));
        EXPECT_EQ(row_texts(dialog._collect_assigned_trains()), c.rows);
    }
}

TEST(OperationPreviewRows, StablingColoursAndInitials) {
    Builder b;
    b.diagram("d1")["operations"]["op1"]["temporary_stabling_events"] =
        Json::array({stabling("A", "10:00:00", "10:30:00", true), stabling("B", "11:00:00", "11:30:00", false)});
    b.station("B")["station_initial"] = nullptr;
    auto project = b.build();
    OperationDetailPreviewDialog dialog(nullptr, *project, "d1", Json::object(), std::string("op1"));
    const auto rows = dialog._collect_assigned_trains().rows;
    ASSERT_EQ(rows.size(), 2u);
    // The first stabling allows a formation exchange and is marked red; the second does not and is
    // marked grey. The html itself is searched because the colour is lost in plain text.
    EXPECT_TRUE(rows[0].html.contains("<span style=\"color:#cc3333\">待機</span>"));
    EXPECT_TRUE(rows[1].html.contains("<span style=\"color:#666666\">待機</span>"));
    struct Case {
        const char* entry;
        const char* fallback;
        const char* initial;
    };
    // The stored initial wins (eA). If it is null (eB) or empty (eY), the first character of the
    // station name is used: 文京 gives 文 and 山田 gives 山. An unknown entry falls back to the station
    // id in the second column, so X gives 川 from 川口, and ？ is left when that does not resolve
    // either.
    const Case cases[] = {{"eA", "", "青"}, {"eB", "", "文"}, {"eY", "", "山"}, {"zz", "X", "川"},
                          {"zz", "", "？"}, {"zz", "gone", "？"}, {"", "", "？"}};
    for (const Case& c : cases)
        EXPECT_EQ(dialog._get_station_initial_or_first_char(c.entry, c.fallback), QString::fromUtf8(c.initial))
            << c.entry << "/" << c.fallback;
}

TEST(OperationPreviewDistance, SumsSegmentsAndNeedsEveryValue) {
    struct Case {
        const char* name;
        bool drop_km;
        bool with_train;
        const char* shown;
    };
    // The run covers 12.3 - 0.0 on s1 and 7.7 - 0.0 on s2, together 20.0. On s2 the kilometres
    // fall along the way, so the size of the difference has to count and not its sign. No trains
    // is a known distance of zero, unlike a missing value.
    const Case cases[] = {
        // s1: A 0.0 .. J 12.3, s2: J 7.7 .. Y 0.0 (against the line).
        {"two segments", false, true, "20.0km"},
        {"one entry without kilometres", true, true, "---.-km"},
        {"no trains", false, false, "0.0km"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        // Entry 0 of L2 is eY, where the run ends. Its missing value makes the whole distance
        // unknown; the 12.3 km of s1 are not shown as a partial sum.
        if (c.drop_km)
            b.line("L2")["station_entries"][0]["operating_kilometers"] = nullptr;
        if (c.with_train)
            op_train(b, "t", "1", "tL", preview_fixture::r1_outbound_stops(6, 0));
        auto project = b.build();
        OperationDetailPreviewDialog dialog(nullptr, *project, "d1", Json::object(), std::string("op1"));
        const auto collected = dialog._collect_assigned_trains();
        QTextDocument doc;
        doc.setHtml(dialog.car_count_html(collected.distance));
        // The car counts stand before the distance, so only the end is compared. The leading space
        // matters: without it "120.0km" would also pass as "20.0km".
        EXPECT_TRUE(doc.toPlainText().endsWith(" " + QString::fromUtf8(c.shown))) << doc.toPlainText().toStdString();
    }
}

TEST(OperationPreviewLabels, CarCountStartEndAndTitle) {
    Builder b;
    Json& op = b.diagram("d1")["operations"]["op1"];
    // The reference points into the builder's data, so the record must be replaced before build()
    // copies that data. The ampersand and the tag-like texts show whether the labels treat them as
    // markup.
    op = parse(R"({"operation_number": "A&1", "car_count": 6, "min_car_count": 4, "max_car_count": 8,
                   "main_color": "#ffcc00", "start_location": "車庫", "start_track": "3", "start_time": "05:10:00",
                   "end_location": "<B>車庫", "end_track": "<i>", "end_time": null})");
    auto project = b.build();
    const Json record = project->diagrams["d1"]["operations"]["op1"];
    OperationDetailPreviewDialog dialog(nullptr, *project, "d1", record, std::string("op1"));
    EXPECT_EQ(dialog.windowTitle(), "A&1 運用の詳細情報");
    auto* title = dialog.findChild<QLabel*>("title_label");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "A&1 運用");
    // The title is set as plain text, so it needs no escaping, whereas the start and end labels
    // are html and do.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_TRUE(title->styleSheet().contains("#ffcc00"));

    auto plain = [](const QString& html) {
        QTextDocument doc;
        doc.setHtml(html);
        return doc.toPlainText();
    };
    EXPECT_EQ(plain(dialog.start_label_html()), "○ 車庫(3)出庫 05:10");
    EXPECT_TRUE(dialog.start_label_html().contains("<b>車庫(3)出庫</b>"));
    EXPECT_EQ(plain(dialog.end_label_html()), "△ <B>車庫(<i>)入庫 --:--") << "escaped, so shown as typed";
    EXPECT_EQ(plain(dialog.car_count_html(123.4)), "6両 (最小4 〜 最大8両)  走行距離 123.4km");

    Builder bare;
    // A null location and an empty track must leave no trace, not even empty parentheses, and
    // missing car counts read as 0.
    bare.diagram("d1")["operations"]["op1"] = parse(R"({"start_location": null, "start_track": ""})");
    auto p2 = bare.build();
    OperationDetailPreviewDialog empty(nullptr, *p2, "d1", Json::object(), std::string("op1"));
    EXPECT_EQ(plain(empty.start_label_html()), "○ 出庫 --:--");
    EXPECT_EQ(plain(empty.car_count_html(std::nullopt)), "0両 (最小0 〜 最大0両)  走行距離 ---.-km");
    // Without trains and stablings: start, one arrow, end.
    QStringList texts;
    // The arrows are recognised by their text and the two ends by object name. The first character
    // is enough to tell them apart, and the list keeps the order in which the labels are found.
    for (QLabel* label : empty.findChildren<QLabel*>())
        if (label->objectName() == "start_label" || label->objectName() == "end_label" || label->text() == "▼")
            texts << label->text().left(1);
    EXPECT_EQ(texts, (QStringList{"○", "▼", "△"}));
}

TEST(OperationPreviewTime, HhmmAndSeconds) {
    struct Case {
        const char* text;  // nullptr: null
        const char* hhmm;
        std::optional<long long> seconds;
    };
    // Seconds are hours * 3600 + minutes * 60 + seconds: 05:10:00 gives 18000 + 600 = 18600, and
    // 7:5, with no seconds part, gives 25200 + 300 = 25500. Hours may go past 99. The two
    // functions differ on odd input: 1:2:3:4 still shows its first two parts and 0510 is shown as
    // it stands, yet neither has a value in seconds.
    const Case cases[] = {
        {"05:10:00", "05:10", 18600}, {"7:5", "07:05", 25500}, {"100:05:00", "100:05", 360300},
        {"1:2:3:4", "01:02", std::nullopt}, {"0510", "0510", std::nullopt}, {"a:10", "--:--", std::nullopt},
        {"", "--:--", std::nullopt}, {nullptr, "--:--", std::nullopt},
    };
    for (const Case& c : cases) {
        // A C++ null pointer is turned into a JSON null first, so that row tests a null value and
        // not an absent one.
        const Json v = c.text ? Json(c.text) : Json(nullptr);
        EXPECT_EQ(operation_detail::_format_time_hhmm(&v), QString::fromUtf8(c.hhmm)) << (c.text ? c.text : "null");
        EXPECT_EQ(operation_detail::_time_to_seconds(&v), c.seconds) << (c.text ? c.text : "null");
    }
}

TEST(OperationPreviewRows, EscapesEveryUserText) {
    const std::string nasty = "<&>\"'";
    Builder b;
    // Index 0 is type tL, the one given to the train below, so its changed name and colour do
    // reach the row.
    b.data["entities"]["train_types"][0]["train_type_short_name"] = "T" + nasty;
    // This text closes a quoted attribute and opens a tag. Were it copied unchanged into a style,
    // the word INJECTED would turn up in the row's plain text and the comparison below would fail.
    b.data["entities"]["train_types"][0]["main_color"] = "\"><b>INJECTED</b>";
    b.station("A")["station_initial"] = "<";
    // The arrival has no colon, so it is shown as typed, like 0510 in the time table above, and
    // must be escaped like the other texts.
    op_train(b, "t", "N" + nasty, "tL", a_to_b("06:00:00", "<1>"));
    b.diagram("d1")["operations"]["op1"]["temporary_stabling_events"] =
        Json::array({stabling(("S" + nasty).c_str(), "07:00:00", "07:10:00")});
    auto project = b.build();
    OperationDetailPreviewDialog dialog(nullptr, *project, "d1", Json::object(), std::string("op1"));
    const auto rows = row_texts(dialog._collect_assigned_trains());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "T" + nasty + " N" + nasty + "  < 06:00 → <1> 文 @t");
    EXPECT_EQ(rows[1], "S" + nasty + "待機  07:00 〜 07:10");
}

// Serves both as the widget parent of the dialogs and as the ProjectWindow they report to. It
// counts the refresh calls, which the rebuild test checks after one visit to the editor.
class FakeWindow : public QMainWindow, public ProjectWindow {
public:
    void set_modified(bool) override {}
    TimetableModel* shown_timetable_model() override { return nullptr; }
    void _update_op_group_combo() override { ++refreshes; }
    int refreshes = 0;
};

TEST(OperationPreviewOpening, TrainRowPressOpensThatTrainsPreview) {
    Builder b;
    op_train(b, "t1", "1", "tL", a_to_b("06:00:00", "06:30:00"));
    op_train(b, "t2", "2", "tL", a_to_b("08:00:00", "08:30:00"));
    auto project = b.build();
    OperationDetailPreviewDialog dialog(nullptr, *project, "d1", Json::object(), std::string("op1"));
    dialog_hooks::ScopedHooks scoped;
    std::vector<std::string> opened;
    // Called where a dialog would be run, so nothing waits for input. It notes which train the
    // preview was made for; a dialog of another class leaves no entry.
    dialog_hooks::hooks().exec_dialog = [&opened](QDialog& d) {
        if (auto* preview = qobject_cast<TrainDetailPreviewDialog*>(&d))
            opened.push_back(preview->route_id + "/" + preview->direction + "/" + preview->train_id);
        return int(QDialog::Rejected);
    };
    // The rows are ordered by time, so index 1 is t2, which leaves at 08:00.
    const auto labels = dialog.findChildren<ClickableColorLabel*>("train_row");
    ASSERT_EQ(labels.size(), 2);
    // The right button goes first and must open nothing; the left one then adds the single entry.
    // A press without a release is enough.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(labels[1], &press);
    }
    EXPECT_EQ(opened, std::vector<std::string>{"R1/outbound/t2"}) << "left button only";
}

TEST(OperationPreviewOpening, RebuildsAfterTheEditorFromTheDocument) {
    Builder b;
    op_train(b, "t1", "1", "tL", a_to_b("06:00:00", "06:30:00"));
    b.diagram("d1")["operations"]["op1"]["temporary_stabling_events"] =
        Json::array({stabling("留置線", "07:00:00", "07:10:00")});
    auto project = b.build();
    FakeWindow window;
    const Json record = project->diagrams["d1"]["operations"]["op1"];
    // The operation id lets the dialog read the record again after an edit. The record passed in
    // is a copy and would not see the change.
    OperationDetailPreviewDialog dialog(&window, *project, "d1", record, std::string("op1"), std::string("g1"));
    auto* edit = dialog.findChild<QPushButton*>("edit_button");
    ASSERT_TRUE(edit);

    dialog_hooks::ScopedHooks scoped;
    std::vector<QString> opened;
    // Plays the editor by changing the project before it returns. It returns Rejected on purpose:
    // the preview must rebuild from the project whatever the result of the dialog is.
    dialog_hooks::hooks().exec_dialog = [&](QDialog& d) {
        opened.push_back(QString::fromUtf8(d.metaObject()->className()));
        EXPECT_EQ(d.parentWidget(), &window) << "the editor opens on the window";
        Json& op = project->diagrams["d1"]["operations"]["op1"];
        op["operation_number"] = "B202";
        op["main_color"] = "#00ff00";
        return int(QDialog::Rejected);
    };
    edit->click();
    EXPECT_EQ(opened, std::vector<QString>{"VehicleOperationEditorDialog"});
    EXPECT_EQ(window.refreshes, 1);
    EXPECT_EQ(dialog.windowTitle(), "B202 運用の詳細情報");
    // The title label is looked up again because a rebuild may have replaced the widgets found
    // earlier. The edit button is fetched anew below for the same reason.
    auto* title = dialog.findChild<QLabel*>("title_label");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "B202 運用");
    EXPECT_TRUE(title->styleSheet().contains("#00ff00"));

    // The editor deletes the operation: the held record stays, the trains go.
    dialog_hooks::hooks().exec_dialog = [&](QDialog&) {
        project->diagrams["d1"]["operations"].erase("op1");
        // The train is taken off the operation and the lookup is then rebuilt, in that order,
        // since the lookup is derived from the trains' operation lists.
        project->find_diagram_train("R1", "d1", "outbound", "t1")->at("operations") = Json::array();
        project->_build_operation_train_lookup();
        return int(QDialog::Rejected);
    };
    dialog.findChild<QPushButton*>("edit_button")->click();
    // Widgets released with deleteLater stay children until their deferred delete is handled. No
    // event loop runs here, so without this call the old train rows could still be found below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With op1 erased there is nothing left to read again, so the dialog goes on with the record
    // it took over after the first edit. That record is the source of the B202 title and the
    // stabling row.
    EXPECT_EQ(dialog.windowTitle(), "B202 運用の詳細情報");
    EXPECT_TRUE(dialog.findChildren<ClickableColorLabel*>("train_row").isEmpty());
    EXPECT_EQ(dialog.findChildren<QLabel*>("stabling_row").size(), 1);
}

TEST(OperationPreviewOpening, WithoutAnIdFindsTheRecordItWasGiven) {
    Builder b;
    op_train(b, "t1", "1", "tL", a_to_b("06:00:00", "06:30:00"));
    auto project = b.build();
    // A reference into the project, not a copy. Without an id the dialog finds the operation by
    // the identity of this object, so own is found, while the equal copy below is not.
    const Json& own = project->diagrams["d1"]["operations"]["op1"];
    OperationDetailPreviewDialog found(nullptr, *project, "d1", own);
    EXPECT_EQ(found._collect_assigned_trains().rows.size(), 1u);
    const Json copy = own;
    OperationDetailPreviewDialog not_found(nullptr, *project, "d1", copy);
    const auto collected = not_found._collect_assigned_trains();
    EXPECT_TRUE(collected.rows.empty()) << "an equal record is not the record";
    // An operation that cannot be found has an unknown distance, in contrast to a known operation
    // without trains, which shows 0.0km.
    EXPECT_FALSE(collected.distance);
}

} // namespace
