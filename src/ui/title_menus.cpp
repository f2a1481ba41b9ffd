/*
 * Builds the five title-side screens on the Screen base, each constructor placing labels and
 * buttons through label() and button() and wiring buttons to the owner's callbacks or to the
 * screen's own methods. The address and world-name screens keep a string edited by type_char and
 * type_text and mirror it into a label, re-running the layout so it fits. Where an action hands
 * data to a callback, it first copies that data and calls through fire, because the callback may
 * rebuild or destroy the screen. WorldSelectMenu keeps entries_ in step with its row buttons in
 * dyn_. OptionsMenu steps an Options object owned by the caller and rewrites its labels.
 */
#include "ui/title_menus.hpp"

#include "platform/app.hpp"
#include "ui/gui_common.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tv::ui {

using platform::Text;

namespace {
// Upper-case letters are refused, so typing "LOCALHOST" adds nothing.
bool address_char(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '.' || c == ':' || c == '-'; }

// is_ascii_alnum covers letters of both cases and digits; the rest are the listed punctuation and
// the plain space.
bool name_char(char c) { return is_ascii_alnum(c) || c == ' ' || c == '-' || c == '_' || c == '\'' || c == '!'; }

std::string_view trim_blanks(std::string_view s) {
    // Blank is a space or one of tab, newline, vertical tab, form feed and carriage return. The
    // view is narrowed in place and nothing is copied.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}
}  // namespace

// For example, 72.9 shows "72", and -0.7 truncates to -0.0, which the cast turns into 0, so it
// shows "0" rather than "-0".
std::string truncated_text(double v) {
    const double t = std::trunc(v);
    // The finite and 1e18 bounds keep the cast to long long in range; outside them the cast would
    // be undefined.
    if (std::isfinite(t) && std::fabs(t) < 1e18) return std::to_string(static_cast<long long>(t));
    // The largest double prints with 309 digits plus a sign, so 400 bytes hold any %.0f result.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", t);  // the exact integer of a huge double; "inf", "nan"
    return buf;
}

// --- MainMenu -----------------------------------------------------------------------------------

MainMenu::MainMenu(std::shared_ptr<const platform::Texture> texture, std::function<void()> on_play,
                   std::function<void()> on_options, std::function<void()> on_quit,
                   std::function<void()> on_multiplayer)
    : Screen(std::move(texture)) {
    label("TESSARINE", 0.34f, 4.0f);
    label("Vesk 4.2.6  -  clone", 0.25f, 1.2f);
    splash_ = label("Now multiplayer + hardcore!", 0.18f, 1.3f, platform::YELLOW);
    splash_->set_rotation({0.0f, 0.0f, -8.0f});  // clockwise: the right end lower
    // Copied before the Singleplayer button takes on_play by move.
    std::function<void()> multiplayer = on_multiplayer ? std::move(on_multiplayer) : on_play;
    button("Singleplayer", 0.06f, std::move(on_play));
    button("Multiplayer", -0.02f, std::move(multiplayer));
    button("Options...", -0.1f, std::move(on_options));
    button("Quit Game", -0.18f, std::move(on_quit));
    // These three labels stay empty until show_update or show_notice writes them.
    update_banner_ = label("", -0.3f, 1.0f, rgb255(120, 255, 120));
    notice_ = label("", -0.36f, 1.0f, rgb255(255, 150, 130));
    notice_hint_ = label("", -0.405f, 0.8f, rgb255(200, 200, 200));
    // Added through add() rather than label(), so Screen::lay_out does not refit it;
    // MainMenu::lay_out places it instead.
    version_label_ = add(make_label("", {0.86f, -0.46f, -0.1f}, 0.7f, rgb255(160, 160, 160), {1.0f, -1.0f}));
}

void MainMenu::set_version(std::string_view version) {
    std::string text = "v";
    text += version;
    version_label_->set_text(std::move(text));
}

void MainMenu::show_update(std::string_view latest) {
    std::string text = "Update available: v";
    text += latest;
    text += "  \u2014  press U to download";
    update_banner_->set_text(std::move(text));
    lay_out();
}

void MainMenu::show_notice(std::string line) {
    notice_->set_text(std::move(line));
    notice_hint_->set_text(NOTICE_HINT);
    lay_out();
}

void MainMenu::clear_notice() {
    notice_->set_text("");
    notice_hint_->set_text("");
}

void MainMenu::lay_out() {
    Screen::lay_out();
    const glm::vec3 p = version_label_->position();
    // The shift is half the width beyond gui::WIDE, so the label keeps the same distance from the
    // right edge as at that width. A window 0.2 wider moves it 0.1 to the right.
    version_label_->set_position({0.86f + (gui::window_width() - gui::WIDE) / 2.0f, p.y, p.z});
}

// --- MultiplayerMenu ----------------------------------------------------------------------------

MultiplayerMenu::MultiplayerMenu(std::shared_ptr<const platform::Texture> texture, std::function<void()> on_host,
                                 std::function<void(const std::string&)> on_join, std::function<void()> on_back)
    : Screen(std::move(texture)), on_join_(std::move(on_join)) {
    label("Multiplayer (LAN)", 0.34f, 2.0f);
    button("Host Game", 0.18f, std::move(on_host), 0.0f, 0.6f);
    label("Join \u2014 server address:", 0.06f);
    ip_label_ = label("", -0.02f, IP_SCALE, platform::YELLOW);
    button("Join Game", -0.12f, [this] {
        const std::string ip = ip_;  // the join may outlive this screen
        // fire calls through its own copy of on_join_, so the callback may destroy this screen
        // safely while both the address and the action stay alive.
        fire(on_join_, ip);
    }, 0.0f, 0.6f);
    button("Back", -0.22f, std::move(on_back), 0.0f, 0.6f);
    status_ = label("", -0.3f, 0.9f, rgb255(200, 160, 160));
    label("type to edit address \u00b7 Backspace to delete", -0.36f, 0.75f, rgb255(170, 170, 170));
    // Fills the address label with DEFAULT_IP before the first show.
    show_ip();
}

void MultiplayerMenu::set_status(std::string msg) {
    status_->set_text(std::move(msg));
    lay_out();
}

void MultiplayerMenu::type_char(std::string_view key) {
    // Every other key leaves ip_ unchanged, but the label is still re-shown.
    if (key == "backspace") pop_char(ip_);
    show_ip();
}

void MultiplayerMenu::type_text(std::string_view text) {
    // No limit is passed, so the string can grow without bound; only its label is cut.
    append_typed(ip_, text, address_char);
    show_ip();
}

void MultiplayerMenu::show_ip() {
    // The room is divided by IP_SCALE because the label is drawn that much larger. An empty
    // address shows "_" as a caret.
    ip_label_->set_text(ip_.empty() ? "_" : gui::cut_to_width(ip_, gui::text_room() / IP_SCALE, true));
}

void MultiplayerMenu::lay_out() {
    // Re-cut first, so that Screen::lay_out fits the text cut for the current window width.
    show_ip();
    Screen::lay_out();
}

// --- CreateWorldMenu ----------------------------------------------------------------------------

CreateWorldMenu::CreateWorldMenu(std::shared_ptr<const platform::Texture> texture, CreateFn on_create,
                                 std::function<void()> on_back)
    : Screen(std::move(texture)), on_create_(std::move(on_create)) {
    label("Create New World", 0.42f, 2.0f);
    label("World Name (type to edit):", 0.32f, 0.85f, rgb255(180, 180, 180));
    name_label_ = label("", 0.26f, 1.4f, platform::YELLOW);
    label("Game Mode", 0.17f);
    const std::array<const char*, 3> captions = {"Survival", "Creative", "Hardcore"};
    const std::array<float, 3> xs = {-0.34f, 0.0f, 0.34f};
    for (std::size_t i = 0; i < MODES.size(); ++i) {
        const std::string m = MODES[i];
        // Each lambda holds its own std::string copy of the mode. The three buttons, each 0.3
        // wide, sit at x -0.34, 0 and 0.34.
        mode_buttons_[i] = &button(captions[i], 0.08f, [this, m] { select(m); }, xs[i], 0.3f);
    }
    desc_ = label("", -0.02f);
    starter_btn_ = &button("Starter Kit: OFF", -0.12f, [this] { toggle_starter(); }, -0.17f, 0.32f);
    cmd_btn_ = &button("Commands: OFF", -0.12f, [this] { toggle_commands(); }, 0.17f, 0.32f);
    label("Starter = some tools/food/blocks.   Commands = /gamemode, /give \u2026 (cheats)", -0.18f, 0.62f,
          rgb255(180, 180, 180));
    button("Create New World", -0.26f, [this] { create(); }, 0.0f, 0.6f);
    button("Cancel", -0.34f, std::move(on_back), 0.0f, 0.6f);
    // Writes the description label; set_name then fills the name label, which is empty until this
    // call.
    select("survival");
    set_name(name_);
}

// Also serves select() as the test for membership in MODES.
std::string_view CreateWorldMenu::description(std::string_view mode) {
    if (mode == "survival") return "Gather, build, mine takes time, limited blocks.";
    if (mode == "creative") return "Fly, instant break, unlimited blocks, no damage.";
    if (mode == "hardcore") return "Survival + permadeath: one life, tougher mobs.";
    return "";
}

void CreateWorldMenu::set_name(std::string name) {
    name_ = std::move(name);
    show_name();
}

void CreateWorldMenu::type_char(std::string_view key) {
    if (key == "backspace") pop_char(name_);
    show_name();
}

void CreateWorldMenu::type_text(std::string_view text) {
    append_typed(name_, text, name_char, NAME_LIMIT);
    show_name();
}

void CreateWorldMenu::show_name() {
    // The layout runs on every keystroke because the name label's width changes with it.
    name_label_->set_text(name_.empty() ? "_" : name_);
    lay_out();
}

void CreateWorldMenu::update() {
    if (!enabled()) return;
    // Repeats Screen::update's steps itself rather than calling it, then tints the mode buttons.
    follow_window();
    platform::App* a = platform::App::current();
    // One hovered look-up serves every button this frame.
    const std::shared_ptr<platform::Entity> h = a ? a->hovered() : nullptr;
    for (const auto& b : buttons()) b->update_hover(h.get());
    for (std::size_t i = 0; i < MODES.size(); ++i)
        mode_buttons_[i]->set_tint(mode_ == MODES[i] ? MenuButton::SELECTED : MenuButton::NORMAL);
}

void CreateWorldMenu::select(std::string_view mode) {
    // An unknown mode leaves mode_ and the description as they were.
    if (description(mode).empty()) return;  // not one of MODES
    mode_ = std::string(mode);
    desc_->set_text(std::string(description(mode_)));
    lay_out();
}

void CreateWorldMenu::toggle_starter() {
    starter_ = !starter_;
    starter_btn_->set_text(std::string("Starter Kit: ") + (starter_ ? "ON" : "OFF"));
}

void CreateWorldMenu::toggle_commands() {
    allow_commands_ = !allow_commands_;
    cmd_btn_->set_text(std::string("Commands: ") + (allow_commands_ ? "ON" : "OFF"));
}

void CreateWorldMenu::create() {
    // Only the name handed out is trimmed; name_ keeps its blanks. A name of only spaces creates
    // "New World".
    std::string name(trim_blanks(name_));
    if (name.empty()) name = DEFAULT_NAME;
    // Copied before the callback runs, since the callback may destroy this screen.
    const std::string mode = mode_;
    fire(on_create_, mode, starter_, name, allow_commands_);
}

// --- WorldSelectMenu ----------------------------------------------------------------------------

WorldSelectMenu::WorldSelectMenu(std::shared_ptr<const platform::Texture> texture, WorldFn on_play,
                                 std::function<void()> on_create, WorldFn on_delete, std::function<void()> on_back)
    : Screen(std::move(texture)), on_play_(std::move(on_play)), on_delete_(std::move(on_delete)) {
    label("Select World", 0.42f, 2.0f);
    empty_ = label("No saved worlds yet \u2014 create one!", 0.18f, 1.0f, rgb255(190, 190, 190));
    // The status line reads over the turning backdrop as a warning over a world does: light red on
    // a dark strip, shown only while there is a line.
    status_ = label("", -0.22f, 0.9f, gui::WARNING_TEXT);
    // The strip starts disabled and is enabled only while the status text is non-empty.
    status_back_ = add(gui::warning_strip());
    status_back_->set_enabled(false);
    button("Create New World", -0.3f, std::move(on_create), 0.0f, 0.6f);
    button("Back", -0.4f, std::move(on_back), 0.0f, 0.5f);
}

std::string WorldSelectMenu::detail(const save::WorldEntry& entry) {
    // A world another game has open, one saved by a newer game, or one with a file larger than
    // this game reads says so where its mode would stand; none of them loads. One whose size is
    // still being checked says that.
    return entry.in_use            ? std::string(IN_USE)
           : entry.too_new         ? std::string(TOO_NEW)
           : entry.too_large       ? std::string(TOO_LARGE)
           : entry.edits_unchecked ? std::string(CHECKING)
                                   : entry.mode;
}

void WorldSelectMenu::set_status(std::string msg) {
    status_->set_text(std::move(msg));
    lay_out();
    // Enabled after the layout, and only while the screen is shown and a line is present.
    status_back_->set_enabled(enabled() && !status_->text().empty());
}

void WorldSelectMenu::lay_out() {
    Screen::lay_out();
    // Runs after the base layout so the strip fits the label where it ended up.
    gui::fit_strip(*status_back_, *status_);
}

void WorldSelectMenu::update_row(const save::WorldEntry& entry) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].folder != entry.folder) continue;
        entries_[i] = entry;
        // Row i's play button is dyn_[2 * i]. Only its caption changes; its action reads
        // entries_[i] at click time, so it now acts on the new entry.
        dyn_[2 * i]->set_text(entry.name + "   \u00b7   " + detail(entry));
    }
}

void WorldSelectMenu::refresh(const std::vector<save::WorldEntry>& worlds) {
    // Destroys the previous rows' buttons before their pointers are dropped.
    remove_buttons(dyn_);
    dyn_.clear();
    set_status("");
    // At most ROWS (5) worlds get rows; the rest are not listed.
    const std::size_t n = std::min(worlds.size(), ROWS);
    entries_.assign(worlds.begin(), worlds.begin() + static_cast<std::ptrdiff_t>(n));
    empty_->set_enabled(enabled() && n == 0);
    for (std::size_t i = 0; i < n; ++i) {
        const save::WorldEntry& entry = entries_[i];
        // Rows sit at y 0.3, 0.19, 0.08, -0.03 and -0.14, above the status line at -0.22.
        const float y = 0.3f - 0.11f * static_cast<float>(i);
        // The action captures the index, not the entry, and reads entries_[i] when clicked.
        MenuButton& play = button(entry.name + "   \u00b7   " + detail(entry), y, [this, i] {
            const save::WorldEntry world = entries_[i];  // the callback may list the worlds anew
            fire(on_play_, world);
        }, -0.07f, 0.66f);
        MenuButton& del = button("Delete", y, [this, i] {
            // After one delete, clicks are ignored until update finds the pointer off every Delete
            // face.
            if (!delete_armed_) return;
            delete_armed_ = false;
            const save::WorldEntry world = entries_[i];
            fire(on_delete_, world);
        }, 0.4f, 0.16f);
        // Rows built while the screen is hidden stay hidden until it is shown.
        play.set_enabled(enabled());
        del.set_enabled(enabled());
        dyn_.push_back(&play);
        dyn_.push_back(&del);
    }
    lay_out();
}

void WorldSelectMenu::show() {
    Screen::show();
    // Screen::show enables every element, the empty label and the strip included, so these two are
    // set again to what the rows and the status call for.
    empty_->set_enabled(dyn_.empty());
    status_back_->set_enabled(!status_->text().empty());
}

void WorldSelectMenu::update() {
    if (!enabled()) return;
    Screen::update();
    // While armed there is nothing to watch for.
    if (delete_armed_) return;
    platform::App* a = platform::App::current();
    const std::shared_ptr<platform::Entity> h = a ? a->hovered() : nullptr;
    bool on_delete = false;
    // The rows are play, delete, play, delete, ...
    for (std::size_t i = 1; i < dyn_.size(); i += 2) on_delete = on_delete || (h && dyn_[i]->bg() == h);
    if (!on_delete) delete_armed_ = true;
}

// --- OptionsMenu --------------------------------------------------------------------------------

namespace {
void step_double(double& value, double step, OptionsMenu::Range r) { value = std::clamp(value + step, r.lo, r.hi); }

// The sum is taken in long long so that value + step cannot overflow int before clamping. With a
// range of 0..100, 95 + 10 clamps to 100.
void step_int(int& value, int step, OptionsMenu::Range r) {
    const long long v = static_cast<long long>(value) + step;
    value = static_cast<int>(std::clamp(v, static_cast<long long>(r.lo), static_cast<long long>(r.hi)));
}
}  // namespace

OptionsMenu::OptionsMenu(std::shared_ptr<const platform::Texture> texture, Options& options,
                         std::function<void()> on_back, std::function<void()> on_save)
    : Screen(std::move(texture)), options_(options), on_back_(std::move(on_back)), on_save_(std::move(on_save)) {
    label("Options", 0.4f, 2.0f);

    // Each row: a value label and a "-" / "+" pair below it.
    const auto row = [this](float label_y, float buttons_y, const std::function<void(int)>& step) {
        auto l = label("", label_y);
        button("-", buttons_y, [this, step] { step(-1); refresh_labels(); }, -0.18f, 0.1f);
        button("+", buttons_y, [this, step] { step(+1); refresh_labels(); }, 0.18f, 0.1f);
        return l;
    };
    // The step lambdas hold a reference to the options, which the caller keeps alive beyond this
    // menu.
    Options& o = options_;
    sens_ = row(0.26f, 0.19f, [&o](int dir) { step_double(o.mouse_sensitivity, 10.0 * dir, SENSITIVITY); });
    fov_ = row(0.09f, 0.02f, [&o](int dir) { step_double(o.fov, 5.0 * dir, FOV); });
    sound_ = row(-0.08f, -0.15f, [&o](int dir) { step_int(o.sound_volume, 10 * dir, VOLUME); });
    music_ = row(-0.25f, -0.32f, [&o](int dir) { step_int(o.music_volume, 10 * dir, VOLUME); });
    button("Done", -0.44f, [this] { done(); }, 0.0f, 0.5f);
    // Writes the four labels, which are empty until this call.
    refresh_labels();
}

void OptionsMenu::done() {
    // The save runs before going back. on_save_ is called directly, while on_back_ goes through a
    // copy via fire.
    if (on_save_) on_save_();
    fire(on_back_);
}

void OptionsMenu::refresh_labels() {
    // Shown truncated, so an FOV of 72.5 reads "FOV: 72".
    sens_->set_text("Mouse Sensitivity: " + truncated_text(options_.mouse_sensitivity));
    fov_->set_text("FOV: " + truncated_text(options_.fov));
    sound_->set_text("Sound Volume: " + truncated_text(options_.sound_volume));
    music_->set_text("Music Volume: " + truncated_text(options_.music_volume));
}

}  // namespace tv::ui
