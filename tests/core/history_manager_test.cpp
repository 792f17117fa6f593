/*
 * Exercises the undo and redo stacks of HistoryManager by pushing steps, running them, and
 * comparing what was written to one shared log. Fake events, the manager's signals and the warning
 * hook all append to that log, so a single comparison checks both what happened and in which
 * order. Reading the log through take_log also empties it, so each test discards the entries of
 * its setup before the call it wants to examine. The later tests push real edit events against a
 * project from the fixtures and compare whole documents instead.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QObject>

#include <gtest/gtest.h>

#include "core/events.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/message_hooks.h"
#include "event_fixtures.h"
#include "test_support.h"

using namespace event_fixtures;
using test_support::parse;

namespace {

// Writes what happens to it into a shared log; can be told to fail.
struct LoggedEvent : EditEvent {
    // Check throws HistoryExecutionError, whose own text reaches the user. Other and
    // NotAnException carry no text meant for the user, so the tests expect a fixed message for the
    // direction instead.
    enum class Failure { None, Check, Other, NotAnException };

    LoggedEvent(std::vector<std::string>& log, std::string name, Failure fail_undo = Failure::None,
                Failure fail_redo = Failure::None)
        : log(log), name(std::move(name)), fail_undo(fail_undo), fail_redo(fail_redo) {}

    // The entry is logged before the failure is raised, so a refused check still shows up in the
    // log, without an "undo" entry after it.
    void validate_undo(QuorelProject&) override {
        log.push_back("validate_undo " + name);
        fail(fail_undo, "undo check " + name);
    }
    void validate_redo(QuorelProject&) override {
        log.push_back("validate_redo " + name);
        fail(fail_redo, "redo check " + name);
    }
    void undo(QuorelProject&) override {
        log.push_back("undo " + name);
        if (throws_when_applied)
            throw std::runtime_error("half-way");
    }
    void redo(QuorelProject&) override {
        log.push_back("redo " + name);
        if (throws_when_applied)
            throw std::runtime_error("half-way");
    }

    // Thrown from the validate methods only. The int in the last case does not derive from
    // std::exception, so nothing but a catch-all handler stops it.
    static void fail(Failure failure, const std::string& text) {
        switch (failure) {
        case Failure::None:
            return;
        case Failure::Check:
            throw HistoryExecutionError(text);
        case Failure::Other:
            throw std::out_of_range("index");
        case Failure::NotAnException:
            throw 42;
        }
    }

    // A reference, not a copy: events held by the history keep writing to the fixture's vector
    // even after take_log has emptied it.
    std::vector<std::string>& log;
    std::string name;
    Failure fail_undo, fail_redo;
    // Set after construction rather than through the constructor, because a redo case first needs
    // the same event to be undone without trouble.
    bool throws_when_applied = false;
};

// Records the signals and the messages in one log, so their order shows.
class HistoryTest : public ::testing::Test {
protected:
    // Routes messages and signals into the log. The hook captures this fixture, so TearDown must
    // put the previous hook back before the fixture is destroyed.
    void SetUp() override {
        m_previous = message_hooks::set_message_hook(
            [this](message_hooks::Icon icon, QObject* context, const QString& title, const QString& text) {
                EXPECT_EQ(icon, message_hooks::Icon::Warning);
                EXPECT_EQ(title, "エラー");
                contexts.push_back(context);
                log.push_back("message " + text.toStdString());
            });
        // Connected without a receiver object, these lambdas run directly inside the emit, so the
        // log order is the order of emission.
        QObject::connect(&history, &HistoryManager::historyChanged, [this] { log.push_back("historyChanged"); });
        QObject::connect(&history, &HistoryManager::undone, [this](const EventList& step) {
            log.push_back("undone");
            // Copies the list of shared pointers. Comparing it with a pushed step therefore asks
            // for the same event objects in the same order, not for equal contents.
            signalled.push_back(step);
        });
        QObject::connect(&history, &HistoryManager::redone, [this](const EventList& step) {
            log.push_back("redone");
            signalled.push_back(step);
        });
    }
    void TearDown() override { message_hooks::set_message_hook(std::move(m_previous)); }

    std::shared_ptr<EditEvent> event(const std::string& name, LoggedEvent::Failure fail_undo = LoggedEvent::Failure::None,
                                     LoggedEvent::Failure fail_redo = LoggedEvent::Failure::None) {
        return std::make_shared<LoggedEvent>(log, name, fail_undo, fail_redo);
    }
    std::vector<std::string> take_log() { return std::exchange(log, {}); }

    QObject owner;
    // Declared after owner so that it is destroyed first and leaves its parent's list of children.
    // In the reverse order the owner would try to delete a member that was not allocated with new.
    HistoryManager history{&owner};
    QuorelProject project;
    std::vector<std::string> log;
    std::vector<EventList> signalled;
    std::vector<QObject*> contexts;

private:
    message_hooks::MessageHook m_previous;
};

using Log = std::vector<std::string>;
using F = LoggedEvent::Failure;

// Undo and redo on an empty stack are ordinary refusals: they return false with no signal and no
// message, unlike a step that fails.
TEST_F(HistoryTest, StartsEmptyAndAnEmptyStackGivesFalseSilently) {
    EXPECT_FALSE(history.can_undo());
    EXPECT_FALSE(history.can_redo());
    EXPECT_FALSE(history.undo(project));
    EXPECT_FALSE(history.redo(project));
    EXPECT_EQ(log, Log{});
    HistoryManager orphan;
    EXPECT_EQ(orphan.parent(), nullptr);
}

TEST_F(HistoryTest, PushingAnEmptyListChangesNothing) {
    // Pushing "a" and undoing it leaves the undo stack empty and one step on the redo stack, which
    // a non-empty push would have discarded.
    history.push_events({event("a")});
    history.undo(project);
    take_log();
    history.push_events({});
    EXPECT_EQ(log, Log{});
    EXPECT_TRUE(history.can_redo()) << "the redo stack is kept too";
    EXPECT_EQ(history.undo_stack().size(), 0u);
}

TEST_F(HistoryTest, AStepIsUndoneLastEventFirstAndRedoneFirstEventFirst) {
    const EventList step = {event("1"), event("2"), event("3")};
    history.push_events(step);
    // Pushing only records the step: no redo entry appears, so callers must already have applied
    // the events themselves.
    EXPECT_EQ(take_log(), Log{"historyChanged"});
    ASSERT_TRUE(history.can_undo());

    EXPECT_TRUE(history.undo(project));
    // Each event is checked immediately before it is applied, not all of them up front. The check
    // of event 2 thus sees the project as undoing event 3 left it. The signal for the step comes
    // once, after its last event, followed by historyChanged.
    EXPECT_EQ(take_log(), (Log{"validate_undo 3", "undo 3", "validate_undo 2", "undo 2", "validate_undo 1", "undo 1",
                               "undone", "historyChanged"}));
    EXPECT_FALSE(history.can_undo());
    EXPECT_TRUE(history.can_redo());

    EXPECT_TRUE(history.redo(project));
    EXPECT_EQ(take_log(), (Log{"validate_redo 1", "redo 1", "validate_redo 2", "redo 2", "validate_redo 3", "redo 3",
                               "redone", "historyChanged"}));
    ASSERT_EQ(signalled.size(), 2u);
    EXPECT_EQ(signalled[0], step) << "the signals carry the step as pushed";
    EXPECT_EQ(signalled[1], step);
    EXPECT_EQ(history.undo_stack(), std::vector<EventList>{step});
    EXPECT_TRUE(history.redo_stack().empty());
}

TEST_F(HistoryTest, EachStackKeepsTheLatestHundredSteps) {
    std::vector<EventList> steps;
    // 101 steps numbered 0 to 100 go in, one more than the limit, so step 0 falls off the front
    // and steps 1 to 100 remain.
    for (int i = 0; i < 101; ++i) {
        steps.push_back({event(std::to_string(i))});
        history.push_events(steps.back());
    }
    ASSERT_EQ(history.undo_stack().size(), 100u);
    EXPECT_EQ(history.undo_stack().front(), steps[1]);
    EXPECT_EQ(history.undo_stack().back(), steps[100]);
    take_log();
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(history.undo(project));
    EXPECT_FALSE(history.undo(project)) << "the first step can no longer be undone";
    EXPECT_EQ(history.redo_stack().size(), 100u);
    // Step 100 is undone first and so lies at the bottom of the redo stack, while step 1 is on
    // top. Redoing from the top brings the undo stack back to its old order.
    EXPECT_EQ(history.redo_stack().front(), steps[100]);
    EXPECT_EQ(history.redo_stack().back(), steps[1]);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(history.redo(project));
    EXPECT_EQ(history.undo_stack().front(), steps[1]);
    EXPECT_EQ(HistoryManager::MAX_STEPS, 100u);
}

TEST_F(HistoryTest, APushAfterAnUndoEmptiesTheRedoStack) {
    history.push_events({event("a")});
    history.push_events({event("b")});
    history.undo(project);
    ASSERT_TRUE(history.can_redo());
    // After "b" is undone the stacks hold "a" and "b". Pushing "c" drops "b" for good and leaves
    // "a" and "c" to undo.
    history.push_events({event("c")});
    EXPECT_FALSE(history.can_redo());
    EXPECT_EQ(history.undo_stack().size(), 2u);
}

// Unlike pushing an empty list, clearing signals without regard to whether there was anything to
// remove, and it empties both stacks.
TEST_F(HistoryTest, ClearingEmitsEvenWhenEmpty) {
    history.clear();
    EXPECT_EQ(take_log(), Log{"historyChanged"});
    history.push_events({event("a")});
    history.push_events({event("b")});
    history.undo(project);
    take_log();
    history.clear();
    EXPECT_EQ(take_log(), Log{"historyChanged"});
    EXPECT_FALSE(history.can_undo());
    EXPECT_FALSE(history.can_redo());
}

struct FailureCase {
    const char* name;
    bool undo;
    F failure;
    const char* message;
};

// Event 2 of three refuses its check. On undo, 3 is already undone and stays so, 2 is checked but
// not undone, and 1 is not even checked. historyChanged precedes the message, so listeners hear of
// the emptied history before the warning is shown.
TEST_F(HistoryTest, AFailedStepDropsTheWholeHistoryShowsTheMessageAndReturnsFalse) {
    const FailureCase cases[] = {
        {"check on undo", true, F::Check, "undo check 2"},
        {"other error on undo", true, F::Other, "プロジェクトデータが変更されたためこれ以上操作を元に戻すことができません"},
        {"not an exception on undo", true, F::NotAnException,
         "プロジェクトデータが変更されたためこれ以上操作を元に戻すことができません"},
        {"check on redo", false, F::Check, "redo check 2"},
        {"other error on redo", false, F::Other, "プロジェクトデータが変更されたためこれ以上操作をやり直すことができません"},
        {"not an exception on redo", false, F::NotAnException,
         "プロジェクトデータが変更されたためこれ以上操作をやり直すことができません"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        history.clear();
        signalled.clear();
        contexts.clear();
        // A step that has nothing to do with the failure. It must disappear as well, which the
        // can_undo check below confirms.
        history.push_events({event("older")});
        // For redo cases the failure is attached to the redo check only, since the step must first
        // be undone successfully to reach the redo stack.
        const EventList step = {event("1"), c.undo ? event("2", c.failure) : event("2", F::None, c.failure),
                                event("3")};
        history.push_events(step);
        if (!c.undo)
            ASSERT_TRUE(history.undo(project));
        // Drops the undone signal that preparing a redo case produces, so that the later emptiness
        // check covers the failing call alone.
        signalled.clear();
        take_log();

        EXPECT_FALSE(c.undo ? history.undo(project) : history.redo(project));
        const Log expected = c.undo ? Log{"validate_undo 3", "undo 3", "validate_undo 2", "historyChanged",
                                          std::string("message ") + c.message}
                                    : Log{"validate_redo 1", "redo 1", "validate_redo 2", "historyChanged",
                                          std::string("message ") + c.message};
        EXPECT_EQ(take_log(), expected) << "the event before the failing one stays applied; no undone/redone";
        EXPECT_FALSE(history.can_undo());
        EXPECT_FALSE(history.can_redo());
        EXPECT_TRUE(signalled.empty());
        EXPECT_EQ(contexts, std::vector<QObject*>{&owner}) << "the message is shown on behalf of the owner";
    }
}

// An event that throws while being applied counts as applied, because it may have changed part of
// the project; one that fails its check does not. When redo breaks inside event 2 the count is 2,
// and when undo fails the check of event 2 only event 3 counts, giving 1.
TEST_F(HistoryTest, AFailedStepTellsHowManyOfItsEventsWereApplied) {
    struct Case {
        const char* name;
        bool undo;
        int failing;      // 1-based position in the step
        bool in_apply;    // else in its check
        int applied;
    };
    const Case cases[] = {
        {"undo: the first one undone fails its check", true, 3, false, 0},
        {"undo: the second one undone fails its check", true, 2, false, 1},
        {"undo: the first one undone fails while applied", true, 3, true, 1},
        {"redo: the first one fails its check", false, 1, false, 0},
        {"redo: the last one fails its check", false, 3, false, 2},
        {"redo: the second one fails while applied", false, 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        history.clear();
        EventList step;
        for (int i = 1; i <= 3; ++i) {
            // The check fails only for the chosen position and only when the case is not about
            // applying; the direction is picked when the event is built.
            const F check = i == c.failing && !c.in_apply ? F::Check : F::None;
            auto e = std::make_shared<LoggedEvent>(log, std::to_string(i), c.undo ? check : F::None,
                                                   c.undo ? F::None : check);
            step.push_back(e);
        }
        history.push_events(step);
        if (!c.undo)
            ASSERT_TRUE(history.undo(project));
        EXPECT_EQ(history.last_failed_applied_count(), 0);
        // Must wait until the preparatory undo is over, as the flag makes undo throw as well as
        // redo. The position is 1-based, hence the subtraction.
        if (c.in_apply)
            static_cast<LoggedEvent&>(*step[c.failing - 1]).throws_when_applied = true;

        EXPECT_FALSE(c.undo ? history.undo(project) : history.redo(project));
        EXPECT_EQ(history.last_failed_applied_count(), c.applied);
        // Undoing on the now empty stack also resets the count, so the next case starts from 0.
        EXPECT_FALSE(history.undo(project)) << "nothing left";
        EXPECT_EQ(history.last_failed_applied_count(), 0) << "each call tells of itself";
    }
}

TEST_F(HistoryTest, AReceiverThatPushesWhileTheStepIsSignalledIsSafe) {
    history.push_events({event("a")});
    // The push runs inside the undo call. For the redo stack to end up empty, the undone step must
    // already be on it when the signal is sent; a step moved there afterwards would survive the
    // push.
    QObject::connect(&history, &HistoryManager::undone, &owner, [this](const EventList&) {
        history.push_events({event("pushed by a receiver")});
    });
    EXPECT_TRUE(history.undo(project));
    EXPECT_FALSE(history.can_redo()) << "the receiver's push emptied the redo stack";
    EXPECT_EQ(history.undo_stack().size(), 1u);
}

TEST_F(HistoryTest, AFailedCheckOfARealEventLeavesTheEventsBeforeItUndone) {
    // A step that moved a train from op1 to op3; then the operation editor
    // deleted op1. Undo puts op3 back out of the train, then refuses to write
    // the dangling op1 into it.
    auto p = make_project();
    Json& ops = diagram_train(*p, "d1", "outbound", "t1")["operations"];
    // A copy, taken before the next line overwrites the array that ops refers to. Later, ops[0] is
    // the op3 entry.
    const Json op1 = ops[0];
    ops = parse(R"([{"operation_id": "op3", "formation_is_reversed": false}])");
    // The operations were replaced directly instead of through events, so the lookup from
    // operations to trains has to be rebuilt before an event relies on it.
    p->_build_operation_train_lookup();
    // Listed in the order they were done: op1 removed, then op3 added. Undo therefore takes op3
    // out first, and only then meets the check that op1 still exists.
    history.push_events({std::make_shared<RemoveTrainOperationEvent>("r1", "outbound", "t1", "d1", 0, op1),
                         std::make_shared<AddTrainOperationEvent>("r1", "outbound", "t1", "d1", 0,
                                                                  ops[0])});
    p->diagrams["d1"]["operations"].erase("op1");
    take_log();

    EXPECT_FALSE(history.undo(*p));
    EXPECT_EQ(take_log(), (Log{"historyChanged",
                               "message 車両運用情報が変更されたためこれ以上操作を元に戻すことができません"}));
    EXPECT_EQ(diagram_train(*p, "d1", "outbound", "t1")["operations"], Json::array()) << "no dangling id written";
    // The event that was undone before the failure also took the train out of the lookup, so array
    // and lookup agree although the step stopped midway.
    EXPECT_EQ(lookup(*p, "d1", "op3"), Json::array());
    EXPECT_FALSE(history.can_undo());
    EXPECT_FALSE(history.can_redo());
}

TEST_F(HistoryTest, AMixedStepOfRealEventsUndoesAndRedoesToTheSameDocument) {
    // A train moved onto an operation and the operation's stabling shortened,
    // in one action, as the timeline would push it.
    auto p = make_project();
    const Json before = state_of(*p);
    const Json stabling = p->diagrams["d1"]["operations"]["op1"]["temporary_stabling_events"][1];
    Json shorter = stabling;
    shorter["end_time"] = "15:30:00";
    EventList step = {
        std::make_shared<AddTrainOperationEvent>("r1", "outbound", "t2", "d1", 0, "op1"),
        std::make_shared<ChangeTemporaryStablingEvent>("d1", "op1", 1, stabling, shorter),
    };
    // Applied by hand first, because the history expects a step that has already taken effect.
    for (auto& e : step)
        e->redo(*p);
    const Json after = state_of(*p);
    history.push_events(step);
    // The second round starts from a state that was itself reached by redo, so anything undo or
    // redo failed to restore in the first round would show.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(history.undo(*p));
        EXPECT_EQ(state_of(*p), before);
        ASSERT_TRUE(history.redo(*p));
        EXPECT_EQ(state_of(*p), after);
    }
    EXPECT_EQ(p->to_dict(), QuorelProject(p->to_dict()).to_dict()) << "the file reads back as written";
}

} // namespace

TEST_F(HistoryTest, StopChecksOfAStepTellDirectionsApartAndSeeTheLayoutAsItIsWhenTheStepRuns) {
    // One step puts inbound t3's first stop at e3 and takes outbound t1's last
    // stop, also at e3: the same segment and entry at positions 0 and 2.
    auto p = make_project();
    const Json before = state_of(*p);
    const Json inbound_stop = parse(R"({"segment_id": "s1", "station_entry_id": "e3", "stop_idx": 0})");
    const Json outbound_stop = master(*p, "outbound", "t1")["stops"][2];
    // In the outbound direction e3 is at position 2, in the inbound direction at position 0. A
    // check that ignored the direction would measure one of these two stops against the wrong
    // position.
    EventList step = {std::make_shared<AddTrainStopEvent>("r1", "inbound", "t3", 0, inbound_stop),
                      std::make_shared<RemoveTrainStopEvent>("r1", "outbound", "t1", 2, outbound_stop)};
    for (auto& e : step)
        e->redo(*p);
    const Json after = state_of(*p);
    history.push_events(step);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(history.undo(*p));
        EXPECT_EQ(state_of(*p), before);
        ASSERT_TRUE(history.redo(*p));
        EXPECT_EQ(state_of(*p), after);
    }
    // Removes the undone, redone and historyChanged entries of both rounds, leaving the log to the
    // failing undo below.
    take_log();

    // Between two steps the route editor starts the segment at e2: e3 is now
    // outbound position 1, so the step no longer fits.
    p->routes["r1"]["line_segments"][0]["start_station_entry"] = "e2";
    EXPECT_FALSE(history.undo(*p));
    EXPECT_EQ(take_log(), (Log{"historyChanged",
                               "message 運行系統情報が変更されたためこれ以上操作を元に戻すことができません"}));
}
