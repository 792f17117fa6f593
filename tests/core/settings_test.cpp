/*
 * Runs AppSettings against a real QSettings store that SetUp empties before a test. Raw helpers
 * put values under the same keys without going through AppSettings, and restart_store ages the
 * file so that the next store object parses it again and yields texts in place of typed values.
 * The read-rule tests store a value, call read_back for one of the two modes and then build an
 * AppSettings to load it. The save tests go the other way: they write through AppSettings, restart
 * and compare. A store object has to be gone, or synced, before the file is touched, since that is
 * when its writes reach the disk.
 */
#include <optional>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QVariant>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "version.h"

namespace {

// The read rules see typed values from writers in this process and texts after
// a restart; the read-rule tables run both ways.
enum class ReadBack { in_process, after_restart };
const ReadBack kReadBacks[] = {ReadBack::in_process, ReadBack::after_restart};

// Labels the failure trace, because the same table row runs once per mode.
std::string name_of(ReadBack how) {
    return how == ReadBack::in_process ? "in process" : "after a restart";
}

// A stored value for the trace: its type and its text.
std::string shown(const QVariant& value) {
    // An invalid variant has no type name to build a std::string from, so it is answered first.
    if (!value.isValid())
        return "nothing";
    // Joining shows the items of a longer list, which toString would not: {"a", "b, c", "d"} is
    // traced as "QStringList a|b, c|d".
    const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join("|") : value.toString();
    return std::string(value.typeName()) + " " + text.toStdString();
}

// The caller owns the result and wraps it in a unique_ptr, whose end also flushes pending writes.
// The two names must match those AppSettings opens, or the raw helpers would work on a different
// file.
QSettings* new_store() {
    return new QSettings(QString::fromUtf8(ORGANIZATION_NAME), QString::fromUtf8(APP_NAME));
}

class AppSettingsTest : public ::testing::Test {
protected:
    // The guards come before clear() because clearing would erase a user's real settings. A failed
    // ASSERT here leaves SetUp, and the test body is then not run.
    void SetUp() override {
        std::unique_ptr<QSettings> store(new_store());
        // The test main points the configuration home at a temporary directory;
        // refuse to run against anything else.
        const QString home = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).absolutePath();
        // An empty variable needs its own check: QDir turns an empty path into the current
        // directory, so the prefix test below could still pass.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
        // The added slash keeps a sibling such as /tmp/cfg2 from passing as being inside /tmp/cfg.
        ASSERT_TRUE(store->fileName().startsWith(home + "/")) << store->fileName().toStdString();
        store->clear();
        store->sync();
    }

    // Writes one raw value into the store the way any writer would.
    static void store_raw(const char* key, const QVariant& value) {
        // The store object dies at the end of the function, which hands the value on before the
        // caller reads it back.
        std::unique_ptr<QSettings> store(new_store());
        store->setValue(key, value);
    }

    // Writes the store to its file and makes the next settings object read the
    // file back, as the next run of the program would. Within one process the
    // toolkit otherwise keeps handing out the typed values it was given; it
    // re-reads a file whose time stamp changed.
    static void restart_store() {
        QString path;
        {
            // The sync comes before the ageing, since a later write would give the file a fresh
            // time stamp. The block ends the store object before the file is opened below.
            std::unique_ptr<QSettings> store(new_store());
            store->sync();
            path = store->fileName();
        }
        if (!QFile::exists(path))
            return; // nothing stored yet, nothing to read back
        // Static, so it grows across tests in the process: the first call sets the stamp 1001
        // seconds back, the second 1002. Two calls in the same instant thus still produce
        // different stamps, and the second one is noticed as a change too.
        static int shift = 0;
        QFile file(path);
        // ReadWrite keeps the contents, where WriteOnly would truncate the file. The file has to
        // be open for setFileTime to work.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-1000 - ++shift),
                                     QFileDevice::FileModificationTime));
    }

    static QVariant raw_after_restart(const char* key) {
        restart_store();
        return raw(key);
    }

    // Without a restart this sees the typed value held in the process. A key that is not stored
    // gives an invalid QVariant.
    static QVariant raw(const char* key) {
        std::unique_ptr<QSettings> store(new_store());
        return store->value(key);
    }

    // Makes the value just stored under `key` readable the way `how` says. In
    // the process the store must really hand back the typed value, else the
    // in-process rows would only repeat the restart rows.
    static void read_back(ReadBack how, const char* key, const QVariant& stored) {
        if (how == ReadBack::after_restart) {
            restart_store();
            return;
        }
        // For example, a stored int 15 must come back as an int and not as the text "15". An
        // invalid value has no type to compare.
        if (stored.isValid())
            EXPECT_EQ(raw(key).typeId(), stored.typeId()) << "the store gave back another type";
    }
};


TEST_F(AppSettingsTest, TheStoreReallyHandsBackTextsAfterARestart) {
    // The read rules below exist for this; if the helper stopped reproducing it
    // the other tests would prove nothing.
    AppSettings settings;
    // One value per kind the store turns into text: a bool, a number and a list.
    settings.save_auto_fill_enabled(true);
    settings.save_autobackup_interval(15);
    settings.add_recent_file("/a.quorel");
    const QVariant flag = raw_after_restart("edit/auto_fill");
    EXPECT_EQ(flag.typeId(), QMetaType::QString);
    EXPECT_EQ(flag.toString(), "true");
    EXPECT_EQ(raw_after_restart("backup/autobackup_interval").typeId(), QMetaType::QString);
    const QVariant list = raw_after_restart("recent_files/list");
    // A list with one item is written as bare text, so it returns as a QString. This is why the
    // list loaders must accept a single text as one item.
    EXPECT_EQ(list.typeId(), QMetaType::QString);
    EXPECT_EQ(list.toString(), "/a.quorel");
}

TEST_F(AppSettingsTest, NothingStoredGivesTheDefaults) {
    restart_store();
    AppSettings settings;
    EXPECT_FALSE(settings.load_auto_fill_enabled());
    EXPECT_FALSE(settings.load_adjust_later_enabled());
    EXPECT_EQ(settings.load_timeline_width_scale(), "standard");
    EXPECT_EQ(settings.load_diagram_width_scale(), "standard");
    EXPECT_EQ(settings.load_diagram_height_scale(), "standard");
    EXPECT_TRUE(settings.load_recent_files().isEmpty());
    EXPECT_TRUE(settings.load_recent_colors().isEmpty());
    EXPECT_EQ(settings.load_autobackup_interval(), std::nullopt);
    // Counts calls from both callbacks; zero shows that a missing block does not lead to a call
    // with empty bytes.
    int restored = 0;
    settings.load_window_settings([&](const QByteArray&) { ++restored; }, [&](const QByteArray&) { ++restored; });
    EXPECT_EQ(restored, 0);
}

struct FlagCase {
    QVariant stored;
    bool expected;
};

// Text counts as true when it is "true" in any case or "1"; "yes" and the empty text are false. A
// row may test two paths: {1, true} is read as an int in the process and as the text "1" after a
// restart.
TEST_F(AppSettingsTest, EditingSwitchesReadTextsAndValues) {
    const std::vector<FlagCase> cases = {
        {QString("True"), true},  {QString("1"), true},      {QString("TRUE"), true},  {QString("true"), true},
        {QString("false"), false}, {QString("0"), false},    {QString("yes"), false},  {QString(""), false},
        {true, true},             {false, false},            {1, true},                {0, false},
        {0.0, false},             {QVariant(), false},
    };
    for (ReadBack how : kReadBacks) {
        for (const char* key : {"edit/auto_fill", "edit/adjust_later"}) {
            for (const FlagCase& c : cases) {
                SCOPED_TRACE(name_of(how) + ": " + key + " = " + shown(c.stored));
                store_raw(key, c.stored);
                read_back(how, key, c.stored);
                // Built after read_back, so that it opens the store with the new time stamp
                // already in place.
                AppSettings settings;
                const bool read = std::string(key) == "edit/auto_fill" ? settings.load_auto_fill_enabled()
                                                                        : settings.load_adjust_later_enabled();
                EXPECT_EQ(read, c.expected);
            }
        }
    }
}

TEST_F(AppSettingsTest, EditingSwitchesSurviveARestart) {
    // The two switches get opposite values, so swapped keys or a load that falls back to the
    // default false would show up.
    for (bool value : {true, false}) {
        {
            // The inner block ends the writing object before the store is restarted.
            AppSettings settings;
            settings.save_auto_fill_enabled(value);
            settings.save_adjust_later_enabled(!value);
        }
        restart_store();
        AppSettings settings;
        EXPECT_EQ(settings.load_auto_fill_enabled(), value);
        EXPECT_EQ(settings.load_adjust_later_enabled(), !value);
    }
}

// An empty optional means that no interval is set, which differs from an interval of 0.
struct IntervalCase {
    QVariant stored;
    std::optional<int> expected;
};

// The whole text must be a number that fits an int: " 15 " gives 15 because outer spaces are
// ignored, while "15min" gives nothing and 99999999999 is too large for 32 bits.
TEST_F(AppSettingsTest, BackupIntervalReadRule) {
    const std::vector<IntervalCase> cases = {
        {QString("disabled"), std::nullopt}, {QString("Disabled"), std::nullopt}, {QString("NONE"), std::nullopt},
        {QString(""), std::nullopt},         {QString("abc"), std::nullopt},      {QString("15min"), std::nullopt},
        {QString("99999999999"), std::nullopt},
        {QVariant(), std::nullopt},          {15, 15},                            {QString("15"), 15},
        {QString(" 15 "), 15},               {0, 0},                              {QString("0"), 0},
        {0.0, 0},
    };
    for (ReadBack how : kReadBacks) {
        for (const IntervalCase& c : cases) {
            SCOPED_TRACE(name_of(how) + ": stored " + shown(c.stored));
            store_raw("backup/autobackup_interval", c.stored);
            read_back(how, "backup/autobackup_interval", c.stored);
            AppSettings settings;
            EXPECT_EQ(settings.load_autobackup_interval(), c.expected);
        }
    }
}

TEST_F(AppSettingsTest, BackupIntervalSurvivesARestart) {
    // The 0 checks that it is not folded into "no interval" on the way to the file and back.
    for (std::optional<int> value : {std::optional<int>(30), std::optional<int>(), std::optional<int>(0)}) {
        // The temporary ends with this statement, so its write is complete before the restart.
        AppSettings().save_autobackup_interval(value);
        restart_store();
        EXPECT_EQ(AppSettings().load_autobackup_interval(), value);
    }
    AppSettings().save_autobackup_interval(std::nullopt);
    // A missing interval is saved as an explicit word; removing the key would give an empty text
    // here.
    EXPECT_EQ(raw_after_restart("backup/autobackup_interval").toString(), "disabled");
}

// The two lists share their rules; each case runs on both.
struct ListAccess {
    const char* key;
    // Member pointers let one test body drive both lists; the calls take the form
    // (object.*list.add)(text).
    void (AppSettings::*add)(const QString&);
    QStringList (AppSettings::*load)() const;
};
const ListAccess kLists[] = {
    {"recent_files/list", &AppSettings::add_recent_file, &AppSettings::load_recent_files},
    {"color_history/list", &AppSettings::add_recent_color, &AppSettings::load_recent_colors},
};

TEST_F(AppSettingsTest, ListsReadOneTextAsOneItemAndNothingAsEmpty) {
    struct Case {
        QVariant stored;
        QStringList expected;
    };
    // The item "b, c" contains the separator the file format uses between list items and must
    // still come back as one item.
    const std::vector<Case> cases = {
        {QStringList{"#112233"}, {"#112233"}},
        {QString("#112233"), {"#112233"}},
        {QStringList{}, {}},
        {QVariant(), {}},
        {QStringList{"a", "b, c", "d"}, {"a", "b, c", "d"}},
    };
    for (ReadBack how : kReadBacks) {
        for (const ListAccess& list : kLists) {
            for (const Case& c : cases) {
                SCOPED_TRACE(name_of(how) + ": " + list.key + " = " + shown(c.stored));
                store_raw(list.key, c.stored);
                read_back(how, list.key, c.stored);
                EXPECT_EQ((AppSettings().*list.load)(), c.expected);
            }
        }
    }
}

TEST_F(AppSettingsTest, AddingToAListAfterARestartKeepsTheSingleEntryWhole) {
    for (const ListAccess& list : kLists) {
        SCOPED_TRACE(list.key);
        // Starts from a key that exists but holds an invalid value, which must count as an empty
        // list.
        store_raw(list.key, QVariant());
        (AppSettings().*list.add)("first entry");
        // After this restart the single entry is plain text, and the next add has to turn it back
        // into a one-item list before putting "second" in front.
        restart_store();
        (AppSettings().*list.add)("second");
        restart_store();
        EXPECT_EQ((AppSettings().*list.load)(), (QStringList{"second", "first entry"}));
    }
}

TEST_F(AppSettingsTest, AddingMovesToTheFrontAndKeepsTenEntries) {
    for (const ListAccess& list : kLists) {
        SCOPED_TRACE(list.key);
        store_raw(list.key, QVariant());
        AppSettings settings;
        // Added from last to first, because an add puts its value at the front.
        for (const char* v : {"e", "d", "c", "b", "a"})
            (settings.*list.add)(v);
        ASSERT_EQ((settings.*list.load)(), (QStringList{"a", "b", "c", "d", "e"}));

        (settings.*list.add)("c");
        EXPECT_EQ((settings.*list.load)(), (QStringList{"c", "a", "b", "d", "e"})) << "moved, length kept";

        (settings.*list.add)("C");
        EXPECT_EQ((settings.*list.load)(), (QStringList{"C", "c", "a", "b", "d", "e"})) << "exact comparison";

        // The list holds six entries at this point, so these four fill it to exactly ten without
        // dropping one.
        for (const char* v : {"f", "g", "h", "i"})
            (settings.*list.add)(v);
        EXPECT_EQ((settings.*list.load)().size(), 10);
        (settings.*list.add)("j");
        restart_store();
        // Before "j" the order is i, h, g, f, C, c, a, b, d, e; the eleventh entry pushes out "e"
        // at the end.
        EXPECT_EQ((AppSettings().*list.load)(), (QStringList{"j", "i", "h", "g", "f", "C", "c", "a", "b", "d"}))
            << "the oldest entry is dropped";
    }
    EXPECT_EQ(AppSettings::MAX_RECENT_FILES, 10);
    EXPECT_EQ(AppSettings::MAX_RECENT_COLORS, 10);
}

TEST_F(AppSettingsTest, ScalesAreReadAsStored) {
    {
        AppSettings settings;
        settings.save_timeline_width_scale("wide");
        settings.save_diagram_width_scale("narrow");
        // An unknown name comes back unchanged, so the loader does not check it against a list of
        // known scales.
        settings.save_diagram_height_scale("something_else");
    }
    restart_store();
    AppSettings settings;
    EXPECT_EQ(settings.load_timeline_width_scale(), "wide");
    EXPECT_EQ(settings.load_diagram_width_scale(), "narrow");
    EXPECT_EQ(settings.load_diagram_height_scale(), "something_else");
}

TEST_F(AppSettingsTest, WindowBlocksAreRestoredOnlyWhenStoredAndNotEmpty) {
    // The length is given because the data contains zero bytes: without it geometry would stop
    // after one byte and state would be empty.
    const QByteArray geometry("\x01\x00\xffgeo", 6);
    const QByteArray state("\x00state", 6);
    AppSettings().save_window_settings(geometry, state);
    restart_store();
    // Vectors record how often a callback ran as well as the bytes it was given.
    std::vector<QByteArray> restored_geometry, restored_state;
    AppSettings().load_window_settings([&](const QByteArray& b) { restored_geometry.push_back(b); },
                                       [&](const QByteArray& b) { restored_state.push_back(b); });
    EXPECT_EQ(restored_geometry, std::vector<QByteArray>{geometry});
    EXPECT_EQ(restored_state, std::vector<QByteArray>{state});

    // Empty geometry overwrites the stored block; its callback must then stay silent while the
    // state is still restored.
    AppSettings().save_window_settings(QByteArray(), state);
    restart_store();
    restored_geometry.clear();
    restored_state.clear();
    AppSettings().load_window_settings([&](const QByteArray& b) { restored_geometry.push_back(b); },
                                       [&](const QByteArray& b) { restored_state.push_back(b); });
    EXPECT_TRUE(restored_geometry.empty());
    EXPECT_EQ(restored_state, std::vector<QByteArray>{state});
}

TEST_F(AppSettingsTest, ObjectsInOneProcessSeeEachOthersWritesAtOnce) {
    // Both objects exist before the first write, so the reader passes only if it looks values up
    // at load time and does not keep a copy from its construction.
    AppSettings writer;
    AppSettings reader;
    writer.save_auto_fill_enabled(true);
    writer.add_recent_color("#aabbcc");
    EXPECT_TRUE(reader.load_auto_fill_enabled());
    EXPECT_EQ(reader.load_recent_colors(), QStringList{"#aabbcc"});
}

} // namespace
