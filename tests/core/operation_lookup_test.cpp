// The operation lookup against a plain model of what it must hold: a map of
// diagram to a map of operation to a list of train references, in insertion
// order, each reference once, and no operation without a train.

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/operation_lookup.h"
#include "core/project.h"

namespace {

// A train written as "t1" (route r, outbound), "t1<" (inbound) or "q/t1"
// (route q): the same train id in another direction or route is another train.
TrainRef train_of(const std::string& token) {
    TrainRef ref{"r", "outbound", token};
    if (const auto slash = ref.train_id.find('/'); slash != std::string::npos) {
        ref.route_id = ref.train_id.substr(0, slash);
        ref.train_id.erase(0, slash + 1);
    }
    if (!ref.train_id.empty() && ref.train_id.back() == '<') {
        ref.direction = "inbound";
        ref.train_id.pop_back();
    }
    return ref;
}

// The same lookup built the plain way, as a document tree.
class Model {
public:
    void diagram(const std::string& d) {
        if (!m_json.contains(d))
            m_json[d] = Json::object();
    }
    void add(const std::string& d, const std::string& op, const TrainRef& t) {
        diagram(d);
        Json& list = m_json[d][op];
        if (!list.is_array())
            list = Json::array();
        const Json ref = make_train_ref(t.route_id, t.direction, t.train_id);
        for (const Json& r : list)
            if (r == ref)
                return;
        list.push_back(ref);
    }
    void remove(const std::string& d, const std::string& op, const TrainRef& t) {
        diagram(d);
        Json& ops = m_json[d];
        if (!ops.contains(op))
            return;
        Json kept = Json::array();
        for (const Json& r : ops[op])
            if (r != make_train_ref(t.route_id, t.direction, t.train_id))
                kept.push_back(r);
        if (kept.empty())
            ops.erase(op);
        else
            ops[op] = kept;
    }
    void erase(const std::string& d) { m_json.erase(d); }
    void clear() { m_json = Json::object(); }
    const Json& json() const { return m_json; }

private:
    Json m_json = Json::object();
};

// The lookup as seen through its reading side rather than to_json().
Json read_back(const OperationLookup& lookup, const Json& expected) {
    Json seen = Json::object();
    for (const auto& [d, ops] : expected.items()) {
        EXPECT_TRUE(lookup.contains(d)) << d;
        const OperationLookup::Operations operations = lookup.operations(d);
        EXPECT_EQ(operations.size(), ops.size()) << d;
        EXPECT_EQ(operations.empty(), ops.empty()) << d;
        Json& inner = seen[d] = Json::object();
        for (const auto& item : operations) {
            Json list = Json::array();
            for (const TrainRef& ref : lookup.refs(d, item.id))
                list.push_back(make_train_ref(ref.route_id, ref.direction, ref.train_id));
            EXPECT_EQ(list.size(), item.refs.size()) << d << "/" << item.id;
            inner[item.id] = list;
        }
    }
    return seen;
}

struct Both {
    OperationLookup lookup;
    Model model;

    // Steps as the project's patching makes them: "+ d op train" adds,
    // "> d op train" adds as a build does (a train's operations one after
    // another), "- d op train" removes, "n d" makes the diagram, "x d" erases
    // it, "c" clears.
    void step(const std::string& text) {
        std::istringstream in(text);
        std::string kind, d, op, train;
        in >> kind >> d >> op >> train;
        const TrainRef t = train_of(train);
        if (kind == "+") {
            lookup.add(lookup.diagram(d), op, lookup.intern(t.route_id, t.direction, t.train_id));
            model.add(d, op, t);
        } else if (kind == ">") {
            // A build takes a new place in the table for each train of each
            // diagram, and adds the train's operations one after another.
            const std::size_t place = lookup.diagram(d);
            if (d + " " + train != m_building)
                m_building_ref = lookup.add_train(t.route_id, t.direction, t.train_id);
            m_building = d + " " + train;
            bool new_operation = false;
            lookup.add_in_train_order(place, op, m_building_ref, &new_operation);
            model.add(d, op, t);
        } else if (kind == "-") {
            lookup.remove(lookup.diagram(d), op, t.route_id, t.direction, t.train_id);
            model.remove(d, op, t);
        } else if (kind == "n") {
            lookup.diagram(d);
            model.diagram(d);
        } else if (kind == "x") {
            lookup.erase(d);
            model.erase(d);
        } else if (kind == "c") {
            lookup.clear();
            model.clear();
        } else {
            FAIL() << "unknown step " << text;
        }
    }

    // The train a build is adding, and its place.
    std::string m_building;
    OperationLookup::RefId m_building_ref = 0;

    void check(const std::string& when) const {
        EXPECT_EQ(lookup.to_json(), model.json()) << when;
        EXPECT_EQ(read_back(lookup, model.json()), model.json()) << when;
    }
};

// {"d": {"a": [t1, t2]}} written as "d{a[t1 t2]}", diagrams and operations in order.
std::string text_of(const Json& lookup) {
    std::string text;
    for (const auto& [d, ops] : lookup.items()) {
        text += (text.empty() ? "" : " ") + d + "{";
        bool first_op = true;
        for (const auto& [op, refs] : ops.items()) {
            text += (first_op ? "" : " ") + op + "[";
            first_op = false;
            bool first_ref = true;
            for (const Json& ref : refs) {
                std::string token = ref.at("train_id").get<std::string>();
                if (ref.at("route_id") != "r")
                    token = ref.at("route_id").get<std::string>() + "/" + token;
                if (ref.at("direction") == "inbound")
                    token += "<";
                text += (first_ref ? "" : " ") + token;
                first_ref = false;
            }
            text += "]";
        }
        text += "}";
    }
    return text;
}

struct Case {
    const char* name;
    std::vector<std::string> steps;
    const char* expected;
};

TEST(OperationLookup, AgreesWithThePlainModelStepByStep) {
    const std::vector<Case> cases = {
        {"operations in the order of their first train, trains in the order added",
         {"+ d a t1", "+ d b t1", "+ d a t2", "+ d c t3", "+ d a t3"},
         "d{a[t1 t2 t3] b[t1] c[t3]}"},
        {"a train already listed is not listed again", {"+ d a t1", "+ d a t2", "+ d a t1", "+ d a t2"}, "d{a[t1 t2]}"},
        {"trains are equal only in route, direction and id alike",
         {"+ d a t1", "+ d a t1<", "+ d a q/t1", "+ d a q/t1<", "+ d a t1<"},
         "d{a[t1 t1< q/t1 q/t1<]}"},
        {"the last train removed takes the operation, which comes back last",
         {"+ d a t1", "+ d b t2", "+ d c t2", "- d a t1", "+ d a t3"},
         "d{b[t2] c[t2] a[t3]}"},
        {"removing keeps the others in order, past the room a list has in itself",
         {"+ d a t1", "+ d a t2", "+ d a t3", "+ d a t4", "+ d a t5", "- d a t2", "- d a t1", "+ d a t1", "- d a t5"},
         "d{a[t3 t4 t1]}"},
        {"removing what is not there changes nothing but makes the diagram",
         {"+ d a t1", "- d a t2", "- d z t1", "- d a t1<", "- e a t1"},
         "d{a[t1]} e{}"},
        {"a train leaves only the operations it is removed from",
         {"+ d a t1", "+ d b t1", "+ e a t1", "- d a t1"},
         "d{b[t1]} e{a[t1]}"},
        {"diagrams without trains are empty and keep their place",
         {"n d", "n e", "+ f a t1", "+ d a t2", "n e"},
         "d{a[t2]} e{} f{a[t1]}"},
        {"an erased diagram comes back last and empty",
         {"+ d a t1", "n e", "x d", "x ghost", "+ d b t2", "n d"},
         "e{} d{b[t2]}"},
        {"clearing starts afresh", {"+ d a t1", "+ e b t2", "c", "n e", "+ e b t3"}, "e{b[t3]}"},
        {"the build's way of adding lists each train once",
         {"> d a t1", "> d b t1", "> d a t1", "> d a t2", "> d b t2", "> d b t2", "> e a t2"},
         "d{a[t1 t2] b[t1 t2]} e{a[t2]}"},
        {"patches after a build find the trains it added, in any diagram",
         {"> d a t1", "> d b t1", "> e a t1", "> e a t2", "+ d a t1", "+ e b t1", "- d b t1", "- e a t2", "+ d c t2"},
         "d{a[t1] c[t2]} e{a[t1] b[t1]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Both both;
        for (const std::string& step : c.steps) {
            both.step(step);
            both.check(step);
        }
        EXPECT_EQ(text_of(both.lookup.to_json()), c.expected);
    }
}

TEST(OperationLookup, ManyOperationsEmptiedAndRefilledKeepTheirOrder) {
    // Emptied operations leave places behind that are reclaimed in bulk; the
    // order of the rest, and of those that come back, must not notice.
    for (int count : {10, 40, 300, 700}) {
        SCOPED_TRACE(count);
        Both both;
        for (int i = 0; i < count; ++i)
            both.step("+ d o" + std::to_string(i) + " t" + std::to_string(i % 3));
        for (int i = 0; i < count; ++i)
            if (i % 5 != 2)
                both.step("- d o" + std::to_string(i) + " t" + std::to_string(i % 3));
        both.check("after emptying");
        for (int i = count - 1; i >= 0; i -= 3)
            both.step("+ d o" + std::to_string(i) + " t9");
        both.check("after refilling");
        for (int i = 0; i < count; ++i)
            both.step("- d o" + std::to_string(i) + " t9");
        both.check("after emptying again");
    }
}

TEST(OperationLookup, AgreesWithThePlainModelThroughALongRandomRun) {
    std::mt19937 random(8);
    const std::vector<std::string> diagrams = {"d1", "d2", "d3"};
    const std::vector<std::string> trains = {"t1", "t2", "t3", "t1<", "q/t1", "t4", "t5"};
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    Both both;
    // Built first, as a load does, then patched; built again after a clear.
    auto build = [&] {
        for (const std::string& d : diagrams)
            for (const std::string& train : trains)
                for (unsigned k = random() % 4; k > 0; --k)
                    both.step("> " + d + " o" + std::to_string(random() % 40) + " " + train);
        both.check("after a build");
    };
    build();
    for (int i = 0; i < 1500; ++i) {
        const unsigned roll = random() % 100;
        const std::string op = "o" + std::to_string(random() % 40);
        std::string step;
        if (roll < 50)
            step = "+ " + pick(diagrams) + " " + op + " " + pick(trains);
        else if (roll < 97)
            step = "- " + pick(diagrams) + " " + op + " " + pick(trains);
        else if (roll < 99)
            step = "x " + pick(diagrams);
        else
            step = "c";
        both.step(step);
        both.check("step " + std::to_string(i) + ": " + step);
        if (step == "c")
            build();
        if (i % 400 == 0) {
            // Copies and moves carry everything over.
            OperationLookup copy = both.lookup;
            EXPECT_EQ(copy.to_json(), both.model.json());
            OperationLookup moved = std::move(copy);
            EXPECT_EQ(moved.to_json(), both.model.json());
            both.lookup = moved;
        }
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(OperationLookup, ReadsNothingForADiagramOrOperationItDoesNotHold) {
    OperationLookup lookup;
    EXPECT_FALSE(lookup.contains("d"));
    EXPECT_TRUE(lookup.operations("d").empty());
    EXPECT_EQ(lookup.operations("d").begin(), lookup.operations("d").end());
    EXPECT_TRUE(lookup.refs("d", "a").empty());
    const std::size_t d = lookup.diagram("d");
    lookup.add(d, "a", lookup.intern("r", "outbound", "t1"));
    EXPECT_TRUE(lookup.refs("d", "b").empty());
    EXPECT_TRUE(lookup.refs("e", "a").empty());
    EXPECT_FALSE(lookup.operations("d").contains("b"));
    ASSERT_EQ(lookup.refs("d", "a").size(), 1u);
    EXPECT_EQ(lookup.refs("d", "a")[0], (TrainRef{"r", "outbound", "t1"}));
}

} // namespace
