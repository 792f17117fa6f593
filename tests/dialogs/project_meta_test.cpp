/*
 * Checks what the project properties dialog, its revision date editor and the time zone list show
 * and store. The dialog tests fill a QuorelProject from JSON, construct the dialog on it, work its
 * child widgets directly and click a button, then compare project.metadata with the expected JSON.
 * The metadata must stay as it was until OK is accepted, so the order is always load, edit, click,
 * compare. The date editor is tested alone together with its calendar popup, and the zone list
 * runs against a directory tree built in a temporary folder.
 */
#include <QCalendarWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/project_meta.h"
#include "dialogs/time_zones.h"
#include "test_support.h"

namespace {

using test_support::parse;

// The odd values are deliberate: the publishers cover a plain URL, a null URL, and a missing name
// with a padded URL, while "extra" is a key that has to survive saving. Changing a value here
// shifts the expectations of several tests below.
QuorelProject meta_project() {
    QuorelProject project;
    project.metadata = parse(R"({"project_schema_version": "2026.10.001", "railroad_id": "old", "railroad_name": "旧",
        "timetable_revision_date": "2026-03-14", "timezone": "UTC", "description": "<b>太字</b>", "license_text": "",
        "publishers": [{"publisher_name": "甲", "publisher_url": "https://a.example"},
                       {"publisher_name": "乙", "publisher_url": null},
                       {"publisher_url": " https://c.example "}], "extra": 1})");
    return project;
}

// Finds the button by its caption, so a new caption in the dialog has to be repeated here; nullptr
// comes back when no button matches.
QPushButton* cancel_button_of(QDialog& dialog) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == "キャンセル")
            return button;
    return nullptr;
}

TEST(ProjectProperties, LoadsTheStoredValuesAndKeepsAZoneTheListLacks) {
    QuorelProject project = meta_project();
    ProjectPropertiesDialog d(nullptr, project);
    EXPECT_EQ(d.windowTitle(), "プロジェクトのプロパティ");
    EXPECT_EQ(d.railroad_id_edit->text(), "old");
    EXPECT_EQ(d.revision_date_edit->date(), QDate(2026, 3, 14));
    EXPECT_EQ(d.description_edit->toPlainText(), "<b>太字</b>") << "markup stays text";
    ASSERT_EQ(d.publisher_list->count(), 3);
    EXPECT_EQ(d.publisher_at(1)->url_edit->text(), "") << "null shows empty";
    EXPECT_EQ(d.publisher_at(2)->name_edit->text(), "") << "missing shows empty";
    EXPECT_EQ(d.publisher_at(2)->title(), "作成者3");
    // UTC has no "/", so the list lacks it: it is added last and chosen.
    EXPECT_EQ(d.timezone_combo->currentText(), "UTC");
    EXPECT_EQ(d.timezone_combo->currentIndex(), d.timezone_combo->count() - 1);
    // findText gives the first match, so finding UTC at the last index also shows that it was not
    // entered twice.
    EXPECT_EQ(d.timezone_combo->findText("UTC"), d.timezone_combo->count() - 1);

    struct Case {
        const char* metadata;
        QDate date;  // shown
        const char* zone;
    };
    // The editor has no empty state: "unset" is one particular date that it displays as 未設定.
    const QDate unset = UnsetDateEdit::unset_date();
    // A date that is absent, null, empty, impossible (month 13), written with slashes, stored as a
    // number or as early as 1850 loads as unset, while 2200-12-31, the editor's maximum, is still
    // taken. A zone that is absent, null or empty falls back to Asia/Tokyo.
    const Case cases[] = {
        {R"({})", unset, "Asia/Tokyo"},
        {R"({"timetable_revision_date": null, "timezone": null})", unset, "Asia/Tokyo"},
        {R"({"timetable_revision_date": "", "timezone": ""})", unset, "Asia/Tokyo"},
        {R"({"timetable_revision_date": "2026-13-01", "timezone": "Europe/Paris"})", unset, "Europe/Paris"},
        {R"({"timetable_revision_date": "2026/03/14"})", unset, "Asia/Tokyo"},
        {R"({"timetable_revision_date": 20260314})", unset, "Asia/Tokyo"},
        {R"({"timetable_revision_date": "1850-01-01"})", unset, "Asia/Tokyo"},
        {R"({"timetable_revision_date": "2200-12-31"})", QDate(2200, 12, 31), "Asia/Tokyo"},
    };
    const int listed = int(available_time_zone_names().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metadata);
        QuorelProject other;
        other.metadata = parse(c.metadata);
        ProjectPropertiesDialog shown(nullptr, other);
        EXPECT_EQ(shown.revision_date_edit->date(), c.date);
        EXPECT_EQ(shown.revision_date_edit->text(), c.date == unset ? "未設定" : c.date.toString("yyyy-MM-dd"));
        EXPECT_EQ(shown.timezone_combo->currentText(), c.zone);
        // The count can only be compared when this machine knows the zone. Otherwise the dialog
        // would append it, as it does with UTC, and hold one entry more than the list.
        if (listed > 0 && QTimeZone::isTimeZoneIdAvailable(c.zone))
            EXPECT_EQ(shown.timezone_combo->count(), listed) << "a listed zone is not added again";
    }
}

// Makes the same edits in both passes, so that the only difference is the button. On OK the ID
// loses its outer spaces but the name " 東京 " keeps them. A blank URL becomes null, whereas an
// empty or missing publisher name becomes an empty string.
TEST(ProjectProperties, OkWritesTheFieldsAndCancelNothing) {
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QuorelProject project = meta_project();
        // A copy taken before the dialog exists, so that it also catches a change made while
        // loading.
        const Json before = project.metadata;
        ProjectPropertiesDialog d(nullptr, project);
        d.railroad_id_edit->setText("  tokyo_metro ");
        d.railroad_name_edit->setText(" 東京 ");
        d.revision_date_edit->setDate(QDate(2027, 4, 1));
        d.description_edit->setPlainText("<i>説明</i>\n二行目");
        d.license_edit->setPlainText("CC BY 4.0");
        d.publisher_at(0)->url_edit->setText("   ");
        d.publisher_at(1)->name_edit->setText("");
        // Leaving the first tab runs the ID check. The padded ID passes it, so the click comes
        // from the second tab and must still save the fields of the first.
        d.tab_widget->setCurrentIndex(1);
        if (!ok) {
            cancel_button_of(d)->click();
            EXPECT_EQ(d.result(), QDialog::Rejected);
            EXPECT_EQ(project.metadata, before);
            continue;
        }
        d.ok_button->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_TRUE(jsonutil::equal_by_value(project.metadata, parse(R"({
            "project_schema_version": "2026.10.001", "railroad_id": "tokyo_metro", "railroad_name": " 東京 ",
            "timetable_revision_date": "2027-04-01", "timezone": "UTC", "description": "<i>説明</i>\n二行目",
            "license_text": "CC BY 4.0", "extra": 1,
            "publishers": [{"publisher_name": "甲", "publisher_url": null},
                           {"publisher_name": "", "publisher_url": null},
                           {"publisher_name": "", "publisher_url": "https://c.example"}]})")))
            << project.metadata.dump();
    }
}

// An ID made only of white space, including the ideographic space U+3000, counts as empty. Empty
// is allowed and stored as null, unlike an ID with forbidden characters, which is refused.
TEST(ProjectProperties, AnEmptyIdAndAnUnsetDateAreStoredAsNull) {
    struct Case {
        const char* id;
        bool clear_with_button;  // else the date stays unset from loading
    };
    for (const Case& c : {Case{"", true}, Case{"   ", false}, Case{"\u3000", true}}) {
        SCOPED_TRACE(c.id);
        QuorelProject project = meta_project();
        // Has to happen before the dialog is constructed, because the constructor is what reads
        // the metadata into the fields.
        if (!c.clear_with_button)
            project.metadata["timetable_revision_date"] = nullptr;
        ProjectPropertiesDialog d(nullptr, project);
        d.railroad_id_edit->setText(QString::fromUtf8(c.id));
        if (c.clear_with_button)
            d.clear_date_button->click();
        EXPECT_EQ(d.revision_date_edit->text(), "未設定");
        d.ok_button->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_TRUE(project.metadata["railroad_id"].is_null());
        EXPECT_TRUE(project.metadata["timetable_revision_date"].is_null());
    }
}

// Follows one bad ID through both places where it is checked, leaving the first tab and pressing
// OK, and then corrects it. The full-width letters are there because they are letters to Unicode
// but not half-width ASCII.
TEST(ProjectProperties, ARefusedIdKeepsTheFirstTabAndBlocksOk) {
    for (const char* refused : {"tokyo-metro", "東京", "tokyo metro", "ｔｏｋｙｏ"}) {
        SCOPED_TRACE(refused);
        QuorelProject project = meta_project();
        const Json before = project.metadata;
        ProjectPropertiesDialog d(nullptr, project);
        int tab_events = 0;
        // Counts the tab changes that listeners see. The requested switch gives one, and the
        // dialog's own return to tab 0 has to stay silent, or the count would be 2.
        QObject::connect(d.tab_widget, &QTabWidget::currentChanged, [&] { ++tab_events; });
        d.railroad_id_edit->setText(QString::fromUtf8(refused));
        EXPECT_EQ(d.id_warning_label->text(), "") << "the check waits for leaving the tab";
        d.tab_widget->setCurrentIndex(1);
        EXPECT_EQ(tab_events, 1) << "going back raises no second event";
        EXPECT_EQ(d.tab_widget->currentIndex(), 0);
        // The dialog's own record of the tab has to agree with the tab widget after a refused
        // switch, just as it does after the allowed one further down.
        EXPECT_EQ(d._current_tab_index, 0);
        EXPECT_EQ(d.id_warning_label->text(), "IDには半角英数字とアンダーバーのみが使用可能です");
        EXPECT_TRUE(d.railroad_id_edit->styleSheet().contains("#ffeeee"));

        // The longer text is still invalid: "tokyo-metrox" keeps its hyphen. The warning therefore
        // goes because the text changed, not because a new check passed, and OK has to find the
        // error again.
        d.railroad_id_edit->setText(d.railroad_id_edit->text() + "x");
        EXPECT_EQ(d.id_warning_label->text(), "") << "typing clears the warning at once";
        EXPECT_FALSE(d.railroad_id_edit->styleSheet().contains("#ffeeee"));
        d.ok_button->click();
        // A dialog that was never closed already has the result 0, which equals Rejected, so the
        // only meaningful check is that it was not accepted.
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.tab_widget->currentIndex(), 0);
        EXPECT_FALSE(d.id_warning_label->text().isEmpty());
        EXPECT_EQ(project.metadata, before);

        // The same dialog is used on, which shows that a refusal leaves it usable. The outer
        // spaces are trimmed before the check, so they do not count as forbidden characters.
        d.railroad_id_edit->setText(" fixed_1 ");
        d.tab_widget->setCurrentIndex(1);
        EXPECT_EQ(d.tab_widget->currentIndex(), 1);
        EXPECT_EQ(d._current_tab_index, 1);
        d.ok_button->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(project.metadata["railroad_id"], "fixed_1");
    }
}

// In a QDialog, Return in a line edit clicks the default button, and any auto-default push button
// can take that role. The buttons that clear the date or add and delete publishers must not be the
// ones that react.
TEST(ProjectProperties, EnterInAFieldIsOkAndNoOtherButton) {
    struct Case {
        const char* field;
        int tab;
    };
    for (const Case& c : {Case{"railroad_name", 0}, Case{"railroad_id", 0}, Case{"publisher_name", 1},
                          Case{"publisher_url", 1}}) {
        SCOPED_TRACE(c.field);
        QuorelProject project = meta_project();
        const Json before = project.metadata;
        ProjectPropertiesDialog d(nullptr, project);
        // QDialog settles its default button when it is shown, so the key press would prove little
        // on a hidden dialog.
        d.show();
        d.tab_widget->setCurrentIndex(c.tab);
        // Made a std::string so that the comparisons below look at the characters and not at
        // pointers.
        const std::string field = c.field;
        QLineEdit* edit = field == "railroad_name"    ? d.railroad_name_edit
                          : field == "railroad_id"    ? d.railroad_id_edit
                          : field == "publisher_name" ? d.publisher_at(1)->name_edit
                                                      : d.publisher_at(1)->url_edit;
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        // An unchanged date rules out the clear button, and three remaining rows rule out the add
        // and delete buttons.
        EXPECT_EQ(d.revision_date_edit->date(), QDate(2026, 3, 14));
        EXPECT_EQ(d.publisher_list->count(), 3);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(project.metadata["timetable_revision_date"], "2026-03-14");
    }
}

TEST(ProjectProperties, DeletedPublishersGoAtOnceAndTheRestAreRenumbered) {
    QuorelProject project = meta_project();
    ProjectPropertiesDialog d(nullptr, project);
    // QPointer becomes null when its object is destroyed, which lets the test watch the box's
    // lifetime without touching a dangling pointer.
    QPointer<PublisherItemWidget> second = d.publisher_at(1);
    second->delete_button->click();
    // The row goes at once; the box, whose button is still being handled, only
    // after the handler has returned.
    ASSERT_EQ(d.publisher_list->count(), 2);
    EXPECT_FALSE(second.isNull());
    EXPECT_EQ(d.publisher_at(0)->name_edit->text(), "甲");
    EXPECT_EQ(d.publisher_at(0)->title(), "作成者1");
    EXPECT_EQ(d.publisher_at(1)->url_edit->text(), " https://c.example ");
    EXPECT_EQ(d.publisher_at(1)->title(), "作成者2");
    // No event loop runs here, and processEvents would leave deferred deletions waiting, so they
    // are requested by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull()) << "the removed box is disposed of";

    // Both clicks aim at row 0, because the second box moves up as soon as the first is gone.
    d.publisher_at(0)->delete_button->click();
    d.publisher_at(0)->delete_button->click();
    EXPECT_EQ(d.publisher_list->count(), 0);
    d.add_publisher_button->click();
    // The number comes from the row and not from a running counter, so after three deletions a new
    // box starts at 1 again.
    EXPECT_EQ(d.publisher_at(0)->title(), "作成者1");
    d.ok_button->click();
    // A box that was added but never filled in is saved as an entry and not dropped.
    EXPECT_EQ(project.metadata["publishers"], parse(R"([{"publisher_name": "", "publisher_url": null}])"));
}

TEST(ProjectProperties, ReorderedPublishersKeepTheirTextsAndAreRenumbered) {
    QuorelProject project = meta_project();
    ProjectPropertiesDialog d(nullptr, project);
    // Typed but not yet saved, so the text exists only in the widget and has to travel with its
    // row.
    d.publisher_at(2)->name_edit->setText("丙");
    // What a drop inside the list does with the rows.
    d.publisher_list->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0);
    // The target of moveRow is the row to insert before, counted before the move. 甲乙丙 becomes 丙甲乙
    // after the first call, and moving row 1 before position 3 then gives 丙乙甲.
    d.publisher_list->model()->moveRow(QModelIndex(), 1, QModelIndex(), 3);
    ASSERT_EQ(d.publisher_list->count(), 3);
    const char* names[] = {"丙", "乙", "甲"};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(d.publisher_at(row)->name_edit->text(), names[row]);
        EXPECT_EQ(d.publisher_at(row)->title(), QStringLiteral("作成者%1").arg(row + 1));
    }
    d.add_publisher_button->click();
    EXPECT_EQ(d.publisher_at(3)->title(), "作成者4");
    d.ok_button->click();
    EXPECT_EQ(project.metadata["publishers"], parse(R"([
        {"publisher_name": "丙", "publisher_url": "https://c.example"}, {"publisher_name": "乙", "publisher_url": null},
        {"publisher_name": "甲", "publisher_url": "https://a.example"}, {"publisher_name": "", "publisher_url": null}])"));
}

// The unset state is itself a date, on which the calendar would naturally open. It has to show
// today instead, without that selection flowing back into the editor as if the user had picked it.
TEST(RevisionDateEdit, ThePopupShowsTodayWithoutSettingTheDate) {
    RevisionDateEdit edit;
    edit.show();
    ASSERT_TRUE(edit.is_unset());
    EXPECT_EQ(edit.text(), "未設定");
    EXPECT_EQ(edit.maximumDate(), QDate(2200, 12, 31));
    int changes = 0;
    QObject::connect(&edit, &QDateEdit::dateChanged, [&] { ++changes; });
    QCalendarWidget* calendar = edit.calendarWidget();
    // Shows the popup window directly in place of a click on the editor's arrow. The events are
    // then processed so that work queued by the opening is done before the checks.
    calendar->window()->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
    EXPECT_EQ(calendar->monthShown(), QDate::currentDate().month());
    EXPECT_EQ(calendar->yearShown(), QDate::currentDate().year());
    calendar->window()->hide();  // closed with Esc
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(edit.is_unset());
    EXPECT_TRUE(edit.stored_value().is_null());

    // A date the user picks still reaches the editor.
    calendar->window()->show();
    QCoreApplication::processEvents();
    // Three days ahead, so that the pick differs from the day the popup already selects.
    const QDate picked = QDate::currentDate().addDays(3);
    Q_EMIT calendar->clicked(picked);
    EXPECT_EQ(edit.date(), picked);
    EXPECT_EQ(edit.stored_value(), picked.toString("yyyy-MM-dd").toStdString());
}

// Creates the missing parent directories first, since names such as America/Argentina/Buenos_Aires
// lie several levels deep.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    test_support::write_file(path, bytes);
}

TEST(TimeZoneNames, TakesTheZoneFilesOfTheRootInCodePointOrder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path() + "/";
    // Names without a slash and those under posix, right, Etc and SystemV must be left out. The
    // rest test the order: "-" sorts before "_", and "Tokyo" before "aaa". U+FF21 comes before
    // U+1F600 by code point, although UTF-16 units would put the surrogate 0xD83D first.
    for (const char* name : {"Asia/Tokyo", "America/Argentina/Buenos_Aires", "America/Port_of_Spain",
                             "America/Port-au-Prince", "Asia/aaa", "Europe/Zürich", "Europe/Zurich",
                             "Test/\uFF21", "Test/\U0001F600", "posix/Asia/Tokyo", "right/Asia/Tokyo",
                             "Etc/GMT+1", "SystemV/EST5", "UTC", "posixrules"})
        write(base + QString::fromUtf8(name), "TZif2 fixture");
    write(base + "zone.tab", "# not a zone file");
    write(base + "Asia/notes.txt", "plain text");
    // Begins like the "TZif" signature but ends too early, so a short read must not count as a
    // match.
    write(base + "Asia/short", "TZ");
    // The links of a real database: a zone under another name, and whole
    // directories (one leading back up).
    ASSERT_TRUE(QFile::link(base + "Asia/Tokyo", base + "Asia/Linked"));
    ASSERT_TRUE(QFile::link(base + "Asia", base + "posix/Japan"));
    ASSERT_TRUE(QFile::link(base, base + "Asia/loop"));
    // The linked file appears under its own name, while nothing below a linked directory does.
    // Following Asia/loop would lead back to the root and list the same zones again under longer
    // names.
    EXPECT_EQ(available_time_zone_names(root.path()),
              (QStringList{"America/Argentina/Buenos_Aires", "America/Port-au-Prince", "America/Port_of_Spain",
                           "Asia/Linked", "Asia/Tokyo", "Asia/aaa", "Europe/Zurich", "Europe/Zürich",
                           QString::fromUtf8("Test/\uFF21"), QString::fromUtf8("Test/\U0001F600")}));
}

TEST(TimeZoneNames, FallBackToQtsListWhenTheRootGivesNone) {
    QStringList expected;
    // Qt's list passes through the same name filter as the files, so UTC and the Etc zones are
    // missing from the fallback too.
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
        const QString name = QString::fromUtf8(id);
        if (name.contains('/') && !name.startsWith("Etc/") && !name.startsWith("SystemV/"))
            expected << name;
    }
    QTemporaryDir empty;
    QTemporaryDir only_tables;
    write(only_tables.path() + "/Asia/zone.tab", "# no zone here");
    for (const QString& root : {empty.path(), empty.path() + "/missing", only_tables.path(), QString()}) {
        SCOPED_TRACE(root.toStdString());
        const QStringList fallback = available_time_zone_names(root);
        // The order of Qt's list is not relied on: equal sizes and membership compare the
        // contents, and the loop below checks the order separately.
        EXPECT_EQ(fallback.size(), expected.size());
        for (const QString& name : expected)
            EXPECT_TRUE(fallback.contains(name)) << name.toStdString();
        // Strictly less, so a duplicate fails as well. Comparing the UTF-8 bytes as std::string
        // gives code point order, which comparing QStrings would not do beyond U+FFFF.
        for (int i = 1; i < fallback.size(); ++i)
            EXPECT_LT(fallback[i - 1].toStdString(), fallback[i].toStdString());
    }
}

} // namespace
