#pragma once
// The five title-side screens: the main menu, the LAN menu, world creation, the world list and
// the options. Each is built once by its owner with the owner's operations as callbacks and hidden
// at once; a callback left empty is skipped.

#include "ui/menu.hpp"
#include "util/options.hpp"
#include "world/save.hpp"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tv::ui {

class MainMenu : public Screen {
public:
    // Without `on_multiplayer` the Multiplayer button runs `on_play`.
    MainMenu(std::shared_ptr<const platform::Texture> texture, std::function<void()> on_play,
             std::function<void()> on_options, std::function<void()> on_quit,
             std::function<void()> on_multiplayer = {});

    // The version label reads "v" and the version.
    void set_version(std::string_view version);
    // The banner announces a newer build `latest` (its text as the update manifest gave it).
    void show_update(std::string_view latest);
    // A failure the player must learn of on coming back to the title (a world that could not be
    // saved on the way out): `line` and, under it, that changes since the last save may be lost
    // and how to dismiss it. It stays until clear_notice (Escape, or another screen opening).
    void show_notice(std::string line);
    void clear_notice();
    // Also keeps the version label at the lower right corner, as far from the sides as in a 16:9
    // window.
    void lay_out() override;

    const std::shared_ptr<platform::Text>& update_banner() const { return update_banner_; }
    const std::shared_ptr<platform::Text>& version_label() const { return version_label_; }
    const std::shared_ptr<platform::Text>& splash() const { return splash_; }
    const std::shared_ptr<platform::Text>& notice() const { return notice_; }
    const std::shared_ptr<platform::Text>& notice_hint() const { return notice_hint_; }

    static constexpr const char* NOTICE_HINT = "Changes since the last save may be lost  \u2014  press Esc to dismiss";

private:
    std::shared_ptr<platform::Text> splash_;
    std::shared_ptr<platform::Text> notice_;
    std::shared_ptr<platform::Text> notice_hint_;
    std::shared_ptr<platform::Text> update_banner_;
    std::shared_ptr<platform::Text> version_label_;
};

class MultiplayerMenu : public Screen {
public:
    static constexpr const char* DEFAULT_IP = "127.0.0.1";
    static constexpr float IP_SCALE = 1.5f;  // of the address as typed

    // `on_join` receives the address as typed.
    MultiplayerMenu(std::shared_ptr<const platform::Texture> texture, std::function<void()> on_host,
                    std::function<void(const std::string&)> on_join, std::function<void()> on_back);

    void set_status(std::string msg);
    // Address entry: the key "backspace" removes the last character; other keys change nothing.
    void type_char(std::string_view key);
    // Typed text: each digit, ".", ":", "-" and lower-case letter is appended; nothing else.
    void type_text(std::string_view text);
    // Also shows as much of the end of the address as the window has room for.
    void lay_out() override;

    const std::string& ip() const { return ip_; }
    const std::shared_ptr<platform::Text>& ip_label() const { return ip_label_; }
    const std::shared_ptr<platform::Text>& status() const { return status_; }
    const std::shared_ptr<platform::Entity>& status_strip() const { return status_back_; }

private:
    void show_ip();

    std::string ip_ = DEFAULT_IP;
    std::function<void(const std::string&)> on_join_;
    std::shared_ptr<platform::Text> ip_label_;
    std::shared_ptr<platform::Text> status_;
    std::shared_ptr<platform::Entity> status_back_;  // the dark strip behind it
};

class CreateWorldMenu : public Screen {
public:
    static constexpr std::array<const char*, 3> MODES = {"survival", "creative", "hardcore"};
    static constexpr std::size_t NAME_LIMIT = 24;  // characters that typing may make a name grow to
    static constexpr const char* DEFAULT_NAME = "New World";

    using CreateFn = std::function<void(const std::string& mode, bool starter, const std::string& name, bool commands)>;

    CreateWorldMenu(std::shared_ptr<const platform::Texture> texture, CreateFn on_create, std::function<void()> on_back);

    // The description shown for a mode ("" for an unknown one).
    static std::string_view description(std::string_view mode);

    void set_name(std::string name);
    // Name entry: the key "backspace" removes the last character; other keys change nothing.
    void type_char(std::string_view key);
    // Typed text: each blank, letter, digit, "-", "_", "'" and "!" is appended while the name is
    // shorter than NAME_LIMIT; nothing else.
    void type_text(std::string_view text);
    // Mode buttons: the chosen one tinted SELECTED, the others NORMAL; the layout and hover colours
    // as usual.
    void update() override;

    // The buttons' actions, callable directly.
    void select(std::string_view mode);
    void toggle_starter();
    void toggle_commands();
    // Hands the trimmed name ("New World" when nothing is left), the mode and both switches on.
    void create();

    const std::string& mode() const { return mode_; }
    bool starter() const { return starter_; }
    bool allow_commands() const { return allow_commands_; }
    const std::string& name() const { return name_; }
    MenuButton& mode_button(std::size_t i) const { return *mode_buttons_.at(i); }
    MenuButton& starter_button() const { return *starter_btn_; }
    MenuButton& commands_button() const { return *cmd_btn_; }
    const std::shared_ptr<platform::Text>& name_label() const { return name_label_; }
    const std::shared_ptr<platform::Text>& desc_label() const { return desc_; }

private:
    void show_name();

    std::string mode_ = "survival";
    bool starter_ = false;
    bool allow_commands_ = false;
    std::string name_ = DEFAULT_NAME;
    CreateFn on_create_;
    std::array<MenuButton*, 3> mode_buttons_{};
    MenuButton* starter_btn_ = nullptr;
    MenuButton* cmd_btn_ = nullptr;
    std::shared_ptr<platform::Text> name_label_;
    std::shared_ptr<platform::Text> desc_;
};

class WorldSelectMenu : public Screen {
public:
    static constexpr std::size_t ROWS = 5;
    // Shown in place of the mode of a world saved by a newer game.
    static constexpr const char* TOO_NEW = "needs a newer version";
    // Shown in place of the mode of a world with a file larger than this game reads.
    static constexpr const char* TOO_LARGE = "too large to open";
    // Shown in place of the mode of a world that another game has open.
    static constexpr const char* IN_USE = "open in another game";
    // Shown in place of the mode while the world's edits are counted to tell whether it opens.
    static constexpr const char* CHECKING = "checking its size\u2026";

    // The row actions receive the whole list entry: its folder names the world on disk, which
    // its name alone may not (two names can share a folder name, a folder can be renamed).
    using WorldFn = std::function<void(const save::WorldEntry&)>;

    WorldSelectMenu(std::shared_ptr<const platform::Texture> texture, WorldFn on_play, std::function<void()> on_create,
                    WorldFn on_delete, std::function<void()> on_back);

    // Rebuilds the rows from `worlds` (newest first): the first ROWS entries, each a play button
    // and a delete button; the empty label exactly when there are none. The status line is cleared.
    void refresh(const std::vector<save::WorldEntry>& worlds);
    // Rewrites the row of the world in `entry`'s folder from it (its count has come in); its
    // buttons then act on `entry`.
    void update_row(const save::WorldEntry& entry);
    // The line under the rows that tells why a world did not open ("" clears it).
    void set_status(std::string msg);
    // What a row shows after the world's name.
    static std::string detail(const save::WorldEntry& entry);
    // Shows the screen; the empty label only while there are no rows.
    void show() override;
    // Hover colours; and a Delete that has been clicked lets the Delete buttons take clicks again
    // once the pointer is on none of them (see delete_armed).
    void update() override;
    // Also puts the status line's strip behind it.
    void lay_out() override;

    // Deleting acts at once, and the next world's Delete moves up under the pointer: after a
    // Delete, the Delete buttons take no click until a frame finds the pointer off them all, so
    // the second click of a double click deletes nothing.
    bool delete_armed() const { return delete_armed_; }

    // The play and delete buttons of the last refresh, row by row.
    const std::vector<MenuButton*>& rows() const { return dyn_; }
    const std::shared_ptr<platform::Text>& empty_label() const { return empty_; }
    const std::shared_ptr<platform::Text>& status() const { return status_; }
    const std::shared_ptr<platform::Entity>& status_strip() const { return status_back_; }

private:
    WorldFn on_play_;
    WorldFn on_delete_;
    std::vector<MenuButton*> dyn_;
    std::vector<save::WorldEntry> entries_;  // the world of each row, as its buttons act on it
    std::shared_ptr<platform::Text> empty_;
    std::shared_ptr<platform::Text> status_;
    std::shared_ptr<platform::Entity> status_back_;  // the dark strip behind it
    bool delete_armed_ = true;
};

class OptionsMenu : public Screen {
public:
    using Range = OptionRange;
    static constexpr Range SENSITIVITY = Options::SENSITIVITY_RANGE;
    static constexpr Range FOV = Options::FOV_RANGE;
    static constexpr Range VOLUME = Options::VOLUME_RANGE;

    // Reads and steps `options`, which the caller keeps alive; the labels are written at once.
    // "Done" calls `on_save` (the owner writes the options file), then `on_back`.
    OptionsMenu(std::shared_ptr<const platform::Texture> texture, Options& options, std::function<void()> on_back,
                std::function<void()> on_save);

    void set_back(std::function<void()> cb) { on_back_ = std::move(cb); }
    // Saves the options, then goes back.
    void done();
    // Rewrites the four value labels from the options.
    void refresh_labels();

    const std::shared_ptr<platform::Text>& sensitivity_label() const { return sens_; }
    const std::shared_ptr<platform::Text>& fov_label() const { return fov_; }
    const std::shared_ptr<platform::Text>& sound_label() const { return sound_; }
    const std::shared_ptr<platform::Text>& music_label() const { return music_; }

private:
    Options& options_;
    std::function<void()> on_back_;
    std::function<void()> on_save_;
    std::shared_ptr<platform::Text> sens_, fov_, sound_, music_;
};

// A value as the options screen shows it: truncated toward zero, in decimal.
std::string truncated_text(double v);

}  // namespace tv::ui
