/*
 * Keeps the cells, fixed elements and drawn stacks of one mouse-driven screen under a single root
 * on the overlay. Cells are registered in slot_map by raw entity pointer, so a hovered entity maps
 * back to its group and index. The cells vector holds the owning pointers behind those keys. A
 * screen builds the board once, then calls show, then update each frame with its redraw (refresh
 * with its slot lookup), then hide; destroy tears it all down.
 */
#include "ui/cell_board.hpp"

#include "platform/app.hpp"
#include "render/icon_atlas.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace tv {

CellBoard::CellBoard(Inventory& inventory, gui::TexturePtr terrain, gui::TexturePtr icons_tex, float width)
    : inv(inventory), tex(std::move(terrain)), gui(std::move(icons_tex)), width_(width) {
    root = platform::spawn<platform::Entity>();
    root->set_parent(platform::app().overlay());
}

CellBoard::~CellBoard() { destroy(); }

void CellBoard::fit() {
    // Example: a text room of 0.9 and a width of 1.2 give a scale of 0.75. The set is skipped when
    // nothing changed.
    const float share = std::min(1.0f, gui::text_room() / width_);
    if (root->scale().x != share) root->set_scale({share, share, 1.0f});
}

gui::EntityPtr CellBoard::add_cell(std::string group, int index, float x, float y) {
    gui::EntityPtr c = on_board(gui::gui_quad(gui, icons::SLOT, {x, y, CELL_Z}, {S, S}));
    // The collider is what lets the app report this cell as hovered.
    c->set_collider(platform::Box{});
    slot_map.emplace(c.get(), CellRef{std::move(group), index});
    cells.push_back(c);
    return c;
}

gui::EntityPtr CellBoard::add_fixed(gui::EntityPtr e) {
    entities.push_back(on_board(e));
    return e;
}

void CellBoard::add_fixed(const std::vector<gui::EntityPtr>& es) {
    for (const gui::EntityPtr& e : es) add_fixed(e);
}

gui::TextPtr CellBoard::add_label(std::string text, float x, float y, float scale, const platform::Color& color,
                                  glm::vec2 origin, float z) {
    gui::TextPtr t = gui::label(std::move(text), {x, y, z}, origin, scale, color);
    add_fixed(t);
    return t;
}

const CellRef* CellBoard::ref_of(const platform::Entity* e) const {
    auto it = slot_map.find(e);
    return it == slot_map.end() ? nullptr : &it->second;
}

gui::EntityPtr CellBoard::cell(std::string_view group, int index) const {
    for (const gui::EntityPtr& c : cells) {
        const CellRef* r = ref_of(c.get());
        // The first match in creation order wins.
        if (r && r->group == group && r->index == index) return c;
    }
    return nullptr;
}

std::optional<CellRef> CellBoard::hovered_cell() const {
    platform::App* a = platform::App::current();
    if (!a) return std::nullopt;
    const auto h = a->hovered();
    if (!h) return std::nullopt;
    const CellRef* r = ref_of(h.get());
    if (!r) return std::nullopt;
    return *r;
}

void CellBoard::show() {
    for (auto& e : entities) e->set_enabled(true);
    for (auto& c : cells) c->set_enabled(true);
    open_ = true;
    // Dirty makes the next update redraw the stacks.
    inv.dirty = true;
}

void CellBoard::hide() {
    inv.drop_cursor_to_inventory();
    for (auto& e : entities) e->set_enabled(false);
    for (auto& c : cells) c->set_enabled(false);
    // Drawn icons are only disabled here; the next refresh destroys them.
    for (auto& d : drawn) {
        d.icon->set_enabled(false);
        if (d.count_label) d.count_label->set_enabled(false);
    }
    drop_cursor_icon();
    open_ = false;
}

void CellBoard::destroy() {
    clear_drawn();
    drop_cursor_icon();
    for (auto& e : entities) e->destroy();
    for (auto& c : cells) c->destroy();
    root->destroy();
    // slot_map is cleared together with cells because its keys point at the cells just destroyed.
    entities.clear();
    cells.clear();
    slot_map.clear();
    open_ = false;
}

void CellBoard::clear_drawn() {
    for (auto& d : drawn) {
        d.icon->destroy();
        if (d.count_label) d.count_label->destroy();
    }
    drawn.clear();
}

void CellBoard::drop_cursor_icon() {
    if (cursor_icon) cursor_icon->destroy();
    if (cursor_count) cursor_count->destroy();
    cursor_icon.reset();
    cursor_count.reset();
    cursor_id = -1;
}

void CellBoard::refresh(const std::function<Slot(const CellRef&)>& slot_of) {
    clear_drawn();
    for (const gui::EntityPtr& c : cells) {
        // Every cell that add_cell pushes is also entered in slot_map.
        const CellRef& ref = slot_map.at(c.get());
        const Slot s = slot_of(ref);
        if (!s) continue;
        const glm::vec3 p = c->position();
        Drawn d{c.get(), s->id, s->count,
                on_board(gui::ui_quad(gui::icon_mesh(s->id), tex, {p.x, p.y, ICON_Z}, glm::vec2(ICON))), nullptr};
        // Counts of 1 get no label.
        if (s->count > 1)
            d.count_label = gui::label(std::to_string(s->count), {p.x + COUNT_DX, p.y + COUNT_DY, COUNT_Z}, gui::CENTER,
                                       COUNT_SCALE, platform::WHITE);
        if (d.count_label) on_board(d.count_label);
        drawn.push_back(std::move(d));
    }
}

void CellBoard::update(const std::function<void()>& redraw) {
    // Fitting first means update_cursor below divides by this frame's scale.
    fit();
    if (inv.dirty) {
        redraw();
        inv.dirty = false;
    }
    update_cursor();
}

void CellBoard::update_cursor() {
    if (!inv.cursor) {
        drop_cursor_icon();
        return;
    }
    const int id = inv.cursor->id;
    // The icon is built once per held stack, and its mesh is swapped only when the id changes.
    if (!cursor_icon) {
        cursor_icon = on_board(gui::ui_quad(gui::icon_mesh(id), tex, {0.0f, 0.0f, CURSOR_Z}, glm::vec2(ICON)));
        cursor_id = id;
    } else if (cursor_id != id) {
        cursor_icon->set_model(gui::icon_mesh(id));
        cursor_id = id;
    }
    platform::App* a = platform::App::current();
    // The pointer in the board's frame.
    const glm::vec2 m = (a ? a->mouse().position : glm::vec2(0.0f)) / root->scale().x;
    cursor_icon->set_position({m.x, m.y, CURSOR_Z});
    const std::string text = inv.cursor->count > 1 ? std::to_string(inv.cursor->count) : "";
    const glm::vec3 at{m.x + COUNT_DX, m.y + COUNT_DY, CURSOR_COUNT_Z};
    if (!cursor_count)
        cursor_count = on_board(gui::label(text, at, gui::CENTER, COUNT_SCALE, platform::WHITE));
    else
        cursor_count->set_text(text);
    cursor_count->set_position(at);
}

const CellBoard::Drawn* CellBoard::drawn_on(std::string_view group, int index) const {
    const gui::EntityPtr c = cell(group, index);
    if (!c) return nullptr;
    // Null when the cell does not exist or its slot was empty at the last refresh.
    for (const Drawn& d : drawn)
        if (d.cell == c.get()) return &d;
    return nullptr;
}

}  // namespace tv
