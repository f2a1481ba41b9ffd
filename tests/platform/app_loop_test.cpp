// The frame loop: key names and the held-key table, the mouse, delayed calls, quit and the
// exit hook.

#include "headless_fixture.hpp"

#include "platform/stop_signals.hpp"

#include <csignal>
#include <functional>
#include <iterator>

#include <signal.h>

#include <string>
#include <tuple>
#include <vector>

using namespace tv::platform;

TEST(KeyNames, EventNamesFollowTheActionAndTheKeyKind) {
    struct Case {
        const char* key;
        KeyAction action;
        const char* want;
    };
    const Case cases[] = {
        {"w", KeyAction::Press, "w"},
        {"w", KeyAction::Release, "w up"},
        {"w", KeyAction::Repeat, "w hold"},
        {"escape", KeyAction::Press, "escape"},
        {"left mouse", KeyAction::Press, "left mouse down"},
        {"left mouse", KeyAction::Release, "left mouse up"},
        {"right mouse", KeyAction::Press, "right mouse down"},
        {"scroll up", KeyAction::Press, "scroll up"},
        {"scroll down", KeyAction::Release, ""},
        {"space", KeyAction::Repeat, "space hold"},
    };
    for (const Case& c : cases) EXPECT_EQ(event_name({c.key, c.action}), c.want) << c.key;
}

TEST(KeyNames, HeldTableTracksKeysButtonsAndEitherModifier) {
    HeldKeys held;
    held.apply({"left control", KeyAction::Press});
    held.apply({"w", KeyAction::Press});
    held.apply({"w", KeyAction::Repeat});
    held.apply({"right mouse", KeyAction::Press});
    held.apply({"scroll up", KeyAction::Press});
    EXPECT_TRUE(held["w"]);
    EXPECT_TRUE(held["control"]);
    EXPECT_TRUE(held["left control"]);
    EXPECT_FALSE(held["right control"]);
    EXPECT_FALSE(held["shift"]);
    EXPECT_TRUE(held["right mouse"]);
    EXPECT_FALSE(held["scroll up"]);
    held.apply({"left control", KeyAction::Release});
    held.apply({"right shift", KeyAction::Press});
    EXPECT_FALSE(held["control"]);
    EXPECT_TRUE(held["shift"]);
}

using AppLoop = HeadlessTest;

TEST_F(AppLoop, HooksSeeEventsBeforeTheFrameAndHeldKeysDuringIt) {
    std::vector<std::string> order;
    app->set_input_hook([&](std::string_view k) { order.push_back("input " + std::string(k)); });
    app->set_frame_hook([&] { order.push_back(app->held("d") ? "frame d held" : "frame"); });
    backend->press("d");
    app->step();
    backend->release("d");
    app->step();
    EXPECT_EQ(order, (std::vector<std::string>{"input d", "frame d held", "input d up", "frame"}));
}

// On a slow frame a double click and the pointer's move away after it arrive together: each click
// is handled where the pointer was when the button went down or up, never where it went later.
TEST_F(AppLoop, AClickIsHandledWhereThePointerWasWhenItHappened) {
    std::vector<std::pair<std::string, glm::vec2>> seen;
    app->set_input_hook([&](std::string_view k) { seen.emplace_back(std::string(k), app->mouse().position); });
    backend->set_pointer({0.4f, 0.3f});
    backend->press("left mouse");
    backend->release("left mouse");
    backend->set_pointer({-0.2f, 0.1f});
    backend->press("w");
    backend->press("left mouse");
    backend->set_pointer({0.0f, -0.4f});
    app->step();
    const std::vector<std::pair<std::string, glm::vec2>> want = {{"left mouse down", {0.4f, 0.3f}},
                                                                 {"left mouse up", {0.4f, 0.3f}},
                                                                 {"w", {0.0f, -0.4f}},
                                                                 {"left mouse down", {-0.2f, 0.1f}}};
    ASSERT_EQ(seen.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(seen[i].first, want[i].first);
        EXPECT_NEAR(seen[i].second.x, want[i].second.x, 1e-6) << i;
        EXPECT_NEAR(seen[i].second.y, want[i].second.y, 1e-6) << i;
    }
    // After the events the pointer is where it is now (hovering follows it).
    EXPECT_NEAR(app->mouse().position.x, 0.0f, 1e-6);
    EXPECT_NEAR(app->mouse().position.y, -0.4f, 1e-6);
}

// Presses of the mouse's buttons make runs of clicks: a press within a double click's time of the
// mouse's last press continues the run (whichever button, however long it was held), any other
// begins one; keys play no part. An event pushed without a time happens at the clock's time then.
TEST_F(AppLoop, MouseButtonPressesCloseTogetherMakeOneRunOfClicks) {
    std::vector<std::tuple<std::string, double, double>> seen;  // name, when, run start
    app->set_input_hook([&](std::string_view k) { seen.emplace_back(std::string(k), app->event_time(), app->press_run_start()); });
    app->step();               // the clock: 0.1
    backend->pass_time(0.25);  // 0.35
    backend->press("left mouse");
    app->step();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_DOUBLE_EQ(std::get<1>(seen[0]), 0.35);
    EXPECT_DOUBLE_EQ(std::get<2>(seen[0]), 0.35);
    EXPECT_DOUBLE_EQ(backend->now(), 0.45);

    struct Step {
        const char* key;
        KeyAction action;
        double at;
        double run_start;  // presses of mouse buttons only
    };
    const Step steps[] = {
        {"left mouse", KeyAction::Release, 0.4, 0},
        {"left mouse", KeyAction::Press, 1.0, 1.0},    // long after: a new run
        {"left mouse", KeyAction::Release, 1.05, 0},
        {"left mouse", KeyAction::Press, 1.13, 1.0},   // a double click's second
        {"left mouse", KeyAction::Release, 1.15, 0},
        {"w", KeyAction::Press, 1.3, 0},
        {"right mouse", KeyAction::Press, 1.4, 1.0},   // another button, 0.27 s after the last press
        {"right mouse", KeyAction::Release, 3.0, 0},   // held 1.6 s
        {"left mouse", KeyAction::Press, 3.1, 3.1},    // soon after letting go, long after pressing: a new run
        {"left mouse", KeyAction::Release, 3.15, 0},
        {"w", KeyAction::Press, 3.3, 0},               // a key in the pause does not bridge it
        {"left mouse", KeyAction::Press, 3.41, 3.41},  // just past a double click's time: a new run
        {"left mouse", KeyAction::Release, 3.61, 0},   // held 0.2 s
        {"left mouse", KeyAction::Press, 3.7, 3.41},   // just within it, counted from the press
        {"left mouse", KeyAction::Press, 3.95, 3.41},  // a fight's clicking carries the run on
    };
    seen.clear();
    for (const Step& st : steps) {
        KeyEvent e(st.key, st.action);
        e.time = st.at;
        backend->push(e);
    }
    app->step();
    ASSERT_EQ(seen.size(), std::size(steps));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const Step& st = steps[i];
        SCOPED_TRACE(std::get<0>(seen[i]) + " at " + std::to_string(st.at));
        EXPECT_DOUBLE_EQ(std::get<1>(seen[i]), st.at);
        if (st.action == KeyAction::Press && is_mouse_button(st.key)) {
            EXPECT_DOUBLE_EQ(std::get<2>(seen[i]), st.run_start);
        }
    }
}

// Where the window system stamps the presses, the stamps tell how far apart they were: two presses
// whose times were mapped at different frames (the later one by a clock learnt better in between)
// make runs by their stamps, and a press without a stamp by its time.
TEST_F(AppLoop, StampedPressesMakeRunsByTheirStamps) {
    std::vector<double> run_starts;
    app->set_input_hook([&](std::string_view k) {
        if (k == "left mouse down") run_starts.push_back(app->press_run_start());
    });
    struct Press {
        double at;
        std::optional<std::int64_t> stamp;
        double run_start;
    };
    const Press presses[] = {
        {10.06, 5'000, 10.06},  // read late after a long rest: mapped 50 ms late
        {10.36, 5'350, 10.36},  // 0.35 s on by the stamps, 0.3 s by the times: a new run
        {10.62, 5'610, 10.36},  // 0.26 s on by the stamps, 0.3 s by the times: the same run
        {11.0, std::nullopt, 11.0},  // no stamp: 0.38 s on by the times
        {11.25, 5'900, 11.0},   // one of the two without a stamp: by the times, 0.25 s on
    };
    for (const Press& p : presses) {
        KeyEvent down("left mouse", KeyAction::Press);
        down.time = p.at;
        down.stamp_ms = p.stamp;
        backend->push(down);
        KeyEvent up("left mouse", KeyAction::Release);
        up.time = p.at + 0.05;
        backend->push(up);
        app->step();
    }
    ASSERT_EQ(run_starts.size(), std::size(presses));
    for (std::size_t i = 0; i < run_starts.size(); ++i) EXPECT_DOUBLE_EQ(run_starts[i], presses[i].run_start) << i;
}

// The input hook may drop a press: no entity's input gets it, and its key is not held until it
// is pressed again.
TEST_F(AppLoop, APressTheInputHookDropsGoesNoFurtherAndIsNotHeld) {
    struct Listener : Entity {
        std::vector<std::string> got;
        bool input(std::string_view key) override {
            got.emplace_back(key);
            return false;
        }
    };
    auto listener = spawn<Listener>();
    bool drop = true;
    std::vector<bool> held_in_frames;
    app->set_input_hook([&](std::string_view k) {
        if (drop && (k == "left mouse down" || k == "q")) app->drop_press();
        if (k == "left mouse up") app->drop_press();  // not a press: nothing to drop
    });
    app->set_frame_hook([&] { held_in_frames.push_back(app->held("left mouse") || app->held("q")); });
    backend->press("left mouse");
    backend->press("q");
    app->step();
    backend->release("left mouse");
    app->step();
    drop = false;
    backend->press("left mouse");
    app->step();
    EXPECT_EQ(listener->got, (std::vector<std::string>{"left mouse up", "left mouse down"}));
    EXPECT_EQ(held_in_frames, (std::vector<bool>{false, false, true}));
}

TEST_F(AppLoop, MouseIsInWindowHeightsWithYUp) {
    backend->set_pointer({-0.5f, 0.25f});
    backend->move_mouse({72.0f, 36.0f});  // right and down, in pixels
    app->step();
    EXPECT_NEAR(app->mouse().position.x, -0.5f, 1e-6);
    EXPECT_NEAR(app->mouse().position.y, 0.25f, 1e-6);
    EXPECT_NEAR(app->mouse().motion.x, 0.1f, 1e-6);
    EXPECT_NEAR(app->mouse().motion.y, -0.05f, 1e-6);
    app->step();
    EXPECT_EQ(app->mouse().motion, glm::vec2(0.0f));
    app->set_mouse_captured(true);
    EXPECT_TRUE(backend->mouse_locked());
    EXPECT_FALSE(backend->mouse_visible());
    app->set_mouse_captured(false);
    EXPECT_FALSE(backend->mouse_locked());
    EXPECT_TRUE(backend->mouse_visible());
}

TEST_F(AppLoop, CapturingTheMouseKeepsThePointerJumpOutOfTheMotion) {
    struct Case {
        const char* name;
        std::function<void()> act;  // before the frame whose motion is looked at
        glm::vec2 motion;           // of the frame after that, in window heights
    };
    const auto capture_now = [&] {
        app->set_mouse_captured(false);
        backend->set_pointer({0.4f, -0.3f});
        backend->move_mouse({-200.0f, 100.0f});  // while free, in the same frame
        app->step();
        app->set_mouse_captured(true);           // the pointer jumps to the centre
        EXPECT_EQ(app->mouse().motion, glm::vec2(0.0f)) << "the capturing frame";
    };
    const std::vector<Case> cases = {
        {"captured", capture_now, {0.0f, 0.0f}},
        {"captured while captured", [&] { app->set_mouse_captured(true); }, {0.1f, 0.0f}},
        {"refocused while captured",
         [&] {
             backend->set_pointer({-0.6f, 0.2f});
             backend->regain_focus();
             app->step();
             EXPECT_EQ(app->mouse().motion, glm::vec2(0.0f)) << "the refocusing frame";
         },
         {0.0f, 0.0f}},
        {"refocused while free",
         [&] {
             app->set_mouse_captured(false);
             backend->regain_focus();
         },
         {0.1f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->set_mouse_captured(true);
        for (int i = 0; i < 3; ++i) app->step();
        c.act();
        backend->move_mouse({72.0f, 0.0f});
        app->step();
        EXPECT_EQ(app->mouse().motion, c.motion);
        backend->move_mouse({72.0f, 0.0f});
        app->step();
        EXPECT_EQ(app->mouse().motion, glm::vec2(0.1f, 0.0f)) << "motion counts again";
    }
}

TEST_F(AppLoop, TextReachesTheTextHookWhileOnButNotFromTheKeyThatTurnedItOn) {
    std::vector<std::string> typed;
    app->set_text_hook([&](std::string_view t) { typed.emplace_back(t); });
    app->set_input_hook([&](std::string_view k) {
        if (k == "t") app->set_text_input(true);
        if (k == "enter") app->set_text_input(false);
    });
    backend->press("x", "x");  // text input off
    app->step();
    EXPECT_FALSE(app->text_input());
    backend->press("t", "t");  // turns it on: its own "t" is not typed
    backend->release("t");
    backend->press("left shift");
    backend->press("a", "A");
    backend->push(KeyEvent("a", KeyAction::Repeat));
    backend->push_text("A");
    backend->press("t", "T");  // typed now that text input is on
    backend->press("enter");
    backend->push_text("!");  // after it went off
    app->step();
    EXPECT_EQ(typed, (std::vector<std::string>{"A", "A", "T"}));
    EXPECT_FALSE(app->text_input());
    // Turned on outside a key, the next key's text counts.
    app->set_text_input(true);
    EXPECT_TRUE(app->text_input());
    backend->press("b", "b");
    app->step();
    EXPECT_EQ(typed.back(), "b");
}

TEST_F(AppLoop, DelayedCallsCountFromTheFirstFrameAndRunInDueOrder) {
    std::vector<std::string> calls;
    app->invoke([&] { calls.push_back("b@0.25"); }, 0.25);  // frame time 0.1: due in frame 3
    app->invoke([&] { calls.push_back("a@0.15"); }, 0.15);  // due in frame 2
    app->invoke([&] { calls.push_back("now"); }, 0.0);
    std::vector<std::size_t> seen;
    app->set_frame_hook([&] { seen.push_back(calls.size()); });
    for (int i = 0; i < 3; ++i) app->step();
    EXPECT_EQ(calls, (std::vector<std::string>{"now", "a@0.15", "b@0.25"}));
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 3}));  // delayed calls run before the frame hook
    // Scheduling from inside a frame counts from that frame.
    app->invoke([&] { calls.push_back("later"); }, 0.15);
    app->step();
    EXPECT_EQ(calls.size(), 3u);
    app->step();
    EXPECT_EQ(calls.back(), "later");
}

TEST_F(AppLoop, QuitEndsTheLoopAfterTheFrameAndTheExitHookRunsOnce) {
    int exits = 0;
    int frames_after_quit = 0;
    app->set_exit_hook([&] { ++exits; });
    app->invoke([&] { app->quit(); }, 0.5);
    app->set_frame_hook([&] {
        if (app->quitting()) ++frames_after_quit;
    });
    app->run();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(frames_after_quit, 1);  // the frame that asked to quit still completes
    EXPECT_NEAR(app->time(), 0.5, 1e-9);
    app->run();  // already quitting: no frame and no second exit hook
    EXPECT_EQ(exits, 1);
}

TEST_F(AppLoop, ClosingTheWindowEndsTheLoop) {
    int exits = 0;
    app->set_exit_hook([&] { ++exits; });
    app->invoke([&] { backend->close_window(); }, 0.3);
    app->run();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(app->frame_count(), 4u);  // closed during frame 3, noticed by frame 4, which completes
}

namespace {

// Hang-up and quit at their defaults, as a game started from a desktop or a terminal has them,
// however the test program was started (a shell without job control starts its background jobs
// with quit ignored; nohup ignores hang-up); what was there is put back after.
class StopSignalsAtDefault {
public:
    StopSignalsAtDefault() {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        for (std::size_t i = 0; i < std::size(SIGNALS); ++i) ::sigaction(SIGNALS[i], &fallback, &old_[i]);
    }
    ~StopSignalsAtDefault() {
        for (std::size_t i = 0; i < std::size(SIGNALS); ++i) ::sigaction(SIGNALS[i], &old_[i], nullptr);
    }
    StopSignalsAtDefault(const StopSignalsAtDefault&) = delete;
    StopSignalsAtDefault& operator=(const StopSignalsAtDefault&) = delete;

    static constexpr int SIGNALS[] = {SIGHUP, SIGQUIT};

private:
    struct sigaction old_[std::size(SIGNALS)] {};
};

}  // namespace

TEST_F(AppLoop, HangUpAndQuitSignalsEndTheLoopLikeClosingTheWindow) {
    const StopSignalsAtDefault defaults;
    catch_stop_signals();
    for (int sig : StopSignalsAtDefault::SIGNALS) {
        SCOPED_TRACE(sig);
        struct sigaction now {};
        ASSERT_EQ(::sigaction(sig, nullptr, &now), 0);
        ASSERT_NE(now.sa_handler, SIG_DFL) << "not caught: raising it would end the test program";
        TearDown();  // a fresh App for each signal
        SetUp();
        int exits = 0;
        app->set_exit_hook([&] { ++exits; });
        app->invoke([sig] { std::raise(sig); }, 0.3);
        app->invoke([this] { app->quit(); }, 5.0);  // a loop deaf to the signal still ends
        app->run();
        EXPECT_EQ(exits, 1);
        EXPECT_EQ(app->frame_count(), 4u) << "raised during frame 3, noticed by frame 4, which completes";
    }
    // The signal was taken by the loop that ended: the next App runs on.
    TearDown();
    SetUp();
    app->step();
    EXPECT_FALSE(app->quitting());
}

TEST(StopSignals, ASignalIgnoredAtStartStaysIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &old), 0);
    catch_stop_signals();
    struct sigaction now {};
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN) << "started under nohup, a hang-up changes nothing";
    ::sigaction(SIGHUP, &old, nullptr);
}

TEST_F(AppLoop, OnlyOneAppAtATimeAndEntitiesNeedOne) {
    EXPECT_THROW(App(std::make_unique<HeadlessBackend>()), std::logic_error);
    app.reset();
    EXPECT_THROW(spawn<Entity>(), std::logic_error);
}

TEST_F(AppLoop, EntitiesKeptPastTheAppAreCutLooseSafely) {
    auto e = spawn<Entity>();
    auto child = spawn<Entity>();
    child->set_parent(*e);
    app.reset();
    EXPECT_EQ(e->scene(), nullptr);
    EXPECT_FALSE(e->visible());
    e->destroy();
    e->set_position({1, 1, 1});
}
