// Text labels: the anchor and origin rule, line splitting, blanks, UTF-8 and missing glyphs,
// measured with the real font on the CPU.

#include "headless_fixture.hpp"

#include "platform/font.hpp"

using namespace tv::platform;

namespace {
std::shared_ptr<const Font> font() {
    auto f = Font::default_font();
    if (!f) throw std::runtime_error("DejaVu Sans is not installed");
    return f;
}
}  // namespace

TEST(TextLayout, AnchorAndOriginPlaceEveryLineAndTheBlock) {
    const auto f = font();
    const float pitch = Font::LINE_PITCH;
    struct Case {
        glm::vec2 origin;
        const char* what;
    };
    const Case cases[] = {
        {{-0.5f, 0.5f}, "top-left corner at the anchor"},
        {{0.0f, 0.0f}, "each line centred, block centred"},
        {{0.5f, -0.5f}, "bottom-right corner at the anchor"},
        {{1.0f, -1.0f}, "origin outside the block"},
    };
    const std::string text = "Tessarine\nVesk 4.2.6";
    const float w0 = f->line_width(decode_utf8("Tessarine"));
    const float w1 = f->line_width(decode_utf8("Vesk 4.2.6"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextLayout l = layout_text(f.get(), text, c.origin);
        ASSERT_EQ(l.lines.size(), 2u);
        EXPECT_FLOAT_EQ(l.height, 2 * pitch);
        EXPECT_FLOAT_EQ(l.lines[0].left, -w0 * (0.5f + c.origin.x));
        EXPECT_FLOAT_EQ(l.lines[1].left, -w1 * (0.5f + c.origin.x));
        EXPECT_FLOAT_EQ(l.lines[0].top, 2 * pitch * (0.5f - c.origin.y));
        EXPECT_FLOAT_EQ(l.lines[1].top, l.lines[0].top - pitch);
        EXPECT_LT(l.lines[0].baseline, l.lines[0].top);
        EXPECT_GT(l.lines[0].baseline, l.lines[0].top - pitch);
    }
    const TextLayout tl = layout_text(f.get(), text, {-0.5f, 0.5f});
    EXPECT_FLOAT_EQ(tl.box.x, 0.0f);
    EXPECT_FLOAT_EQ(tl.box.w, 0.0f);
    const TextLayout br = layout_text(f.get(), text, {0.5f, -0.5f});
    EXPECT_NEAR(br.box.z, 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(br.box.y, 0.0f);
}

TEST(TextLayout, LinesBreakOnlyAtNewlinesAndBlanksAndEmptyLinesCount) {
    const auto f = font();
    const TextLayout l = layout_text(f.get(), "Search: \n\n  two  blanks", {0.0f, 0.0f});
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_FLOAT_EQ(l.height, 3 * Font::LINE_PITCH);
    EXPECT_EQ(l.lines[1].width, 0.0f);
    EXPECT_GT(l.lines[0].width, f->line_width(decode_utf8("Search:")));  // the trailing blank counts
    EXPECT_GT(f->glyph(U' ').advance, 0.0f);
    const TextLayout literal = layout_text(f.get(), "<survival|creative|hardcore>", {0.0f, 0.0f});
    EXPECT_EQ(literal.lines.size(), 1u);
    EXPECT_EQ(literal.lines[0].text.size(), 28u);
}

TEST(TextLayout, Utf8DecodesAndOddInputNeverBreaksLayout) {
    EXPECT_EQ(decode_utf8("a\xE2\x80\x94" "b\xC2\xB7" "c\xE2\x80\xA6"), (std::u32string{U'a', 0x2014, U'b', 0xB7, U'c', 0x2026}));
    EXPECT_EQ(decode_utf8("\xFF" "x\xE2\x80"), (std::u32string{0xFFFD, U'x', 0xFFFD, 0xFFFD}));
    EXPECT_EQ(decode_utf8("\xC0\xAF"), (std::u32string{0xFFFD, 0xFFFD}));  // overlong form
    const auto f = font();
    for (char32_t cp : {U'\u2014', U'\u00B7', U'\u2026', U'A', U'z', U'~'}) EXPECT_TRUE(f->has_glyph(cp)) << int(cp);
    // A code point the font lacks draws as the placeholder box and still advances.
    EXPECT_FALSE(f->has_glyph(0x1F600));
    EXPECT_GT(f->glyph(0x1F600).advance, 0.0f);
    const MeshData d = text_mesh_data(*f, layout_text(f.get(), "\xF0\x9F\x98\x80 ok\xFF", {0, 0}));
    EXPECT_EQ(d.indices.size(), 4u * 6u);  // box, o, k, box
}

// Wrapping to a width: breaks before blanks (which go with the break) or after "/", a word
// wider than a line cut where it reaches the width, "\n" and empty lines kept, no line wider
// than the width, and nothing of the text lost but the blanks at the breaks.
TEST(TextLayout, WrappingBreaksAtBlanksAndSlashesAndCutsOnlyWordsWiderThanALine) {
    const auto f = font();
    const auto w = [&](const char32_t* s) { return f->line_width(s); };
    const float tiny = 1e-5f;
    const struct {
        const char* text;
        float wrap;
        std::vector<std::u32string> lines;
    } rows[] = {
        {"aaa bbb ccc", w(U"aaa bbb") + tiny, {U"aaa bbb", U"ccc"}},
        {"aaa bbb ccc", w(U"aaa bb"), {U"aaa", U"bbb", U"ccc"}},
        {"aaa bbb ccc", w(U"aaa bbb ccc"), {U"aaa bbb ccc"}},  // exactly as wide: one line
        {"aaa    bbb", w(U"aaa  "), {U"aaa", U"bbb"}},            // the blanks go with the break
        {"in ~/.tv/saves/My_World", w(U"in ~/.tv/saves/") + tiny, {U"in ~/.tv/saves/", U"My_World"}},
        {"aaaaaa/aaaaaa/aaaaaa", w(U"aaaaaa/") + tiny, {U"aaaaaa/", U"aaaaaa/", U"aaaaaa"}},
        {"aaaaaa/", w(U"aaaaaa") + tiny, {U"aaaaaa", U"/"}},  // no break after a closing slash
        {"abcdefgh", w(U"abc") + tiny, {U"abc", U"def", U"gh"}},
        {"xy abcdefgh", w(U"abc") + tiny, {U"xy", U"abc", U"def", U"gh"}},
        {"abc", tiny, {U"a", U"b", U"c"}},  // never less than a character a line
        {"one two\n\nthree four", w(U"three") + tiny, {U"one", U"two", U"", U"three", U"four"}},
        {"", 1.0f, {U""}},
        {"end  ", w(U"end") + tiny, {U"end"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const TextLayout l = layout_text(f.get(), row.text, {0.0f, 0.5f}, row.wrap);
        std::vector<std::u32string> got;
        for (const TextLine& line : l.lines) {
            got.push_back(line.text);
            if (line.text.size() > 1) {
                EXPECT_LE(line.width, row.wrap);
            }
            EXPECT_FLOAT_EQ(line.left, -line.width * 0.5f) << "each line centred on its own";
        }
        EXPECT_EQ(got, row.lines);
        EXPECT_FLOAT_EQ(l.height, static_cast<float>(row.lines.size()) * Font::LINE_PITCH);
        EXPECT_FLOAT_EQ(l.box.w, 0.0f) << "the top edge at the anchor";
        // Into memory that held another layout, the same.
        TextLayout kept = layout_text(f.get(), "a\nb\nc\nd\ne\nf\ng", {0.0f, 0.0f});
        layout_text(f.get(), row.text, {0.0f, 0.5f}, kept, row.wrap);
        ASSERT_EQ(kept.lines.size(), l.lines.size());
        for (std::size_t i = 0; i < l.lines.size(); ++i) EXPECT_EQ(kept.lines[i].text, l.lines[i].text);
    }
    // Without a width, nothing wraps however long the line.
    EXPECT_EQ(layout_text(f.get(), std::string(500, 'x'), {0.0f, 0.0f}).lines.size(), 1u);
}

using TextEntity = HeadlessTest;

TEST_F(TextEntity, LabelLivesOnTheOverlayAndReportsItsBox) {
    auto label = spawn<Text>("Hello", glm::vec2(-0.5f, 0.5f));
    EXPECT_TRUE(label->in_overlay());
    label->set_position({-0.8f, 0.45f, -0.1f});
    label->set_scale(2.0f);
    const glm::vec4 b = label->bounds();
    EXPECT_FLOAT_EQ(b.x, -0.8f);
    EXPECT_FLOAT_EQ(b.w, 0.45f);
    EXPECT_FLOAT_EQ(b.y, 0.45f - 2 * Font::LINE_PITCH);
    EXPECT_NEAR(b.z - b.x, 2 * font()->line_width(U"Hello"), 1e-6);
    ASSERT_TRUE(label->model());
    EXPECT_EQ(label->model()->data().indices.size(), 5u * 6u);
    label->set_text("");
    EXPECT_FALSE(label->model());  // nothing to draw

    // A wrapping width lays the same text out again in more lines; the text itself stays.
    label->set_text("one two three");
    label->set_scale(1.0f);
    const float one_line = label->bounds().w - label->bounds().y;
    label->set_wrap_width(font()->line_width(U"one two") + 1e-5f);
    EXPECT_EQ(label->text(), "one two three");
    EXPECT_EQ(label->layout().lines.size(), 2u);
    EXPECT_FLOAT_EQ(label->bounds().w - label->bounds().y, 2 * one_line);
    label->set_wrap_width(0.0f);
    EXPECT_EQ(label->layout().lines.size(), 1u);
}

TEST(TextLayout, ALayoutRedoneInItsOwnMemoryEqualsAFreshOne) {
    const auto f = font();
    TextLayout kept;
    MeshData glyphs;
    // Longer, shorter, more lines, fewer, empty, malformed UTF-8: each time the same as new.
    const char* texts[] = {"FPS: 60\nXYZ: 1 / 2 / 3", "FPS: 9", "a\nbb\nccc\n", "", "caf\xc3\xa9 \xc3\nx",
                           "FPS: 120\nXYZ: -1000.25 / 64.00 / 3.50"};
    for (const char* t : texts) {
        for (glm::vec2 origin : {glm::vec2(-0.5f, 0.5f), glm::vec2(0.0f, 0.0f)}) {
            SCOPED_TRACE(t);
            layout_text(f.get(), t, origin, kept);
            const TextLayout fresh = layout_text(f.get(), t, origin);
            ASSERT_EQ(kept.lines.size(), fresh.lines.size());
            for (std::size_t i = 0; i < fresh.lines.size(); ++i) {
                EXPECT_EQ(kept.lines[i].text, fresh.lines[i].text) << i;
                EXPECT_EQ(kept.lines[i].left, fresh.lines[i].left) << i;
                EXPECT_EQ(kept.lines[i].top, fresh.lines[i].top) << i;
                EXPECT_EQ(kept.lines[i].width, fresh.lines[i].width) << i;
            }
            EXPECT_EQ(kept.box, fresh.box);
            EXPECT_EQ(kept.height, fresh.height);
            text_mesh_data(*f, kept, glyphs);
            const MeshData want = text_mesh_data(*f, fresh);
            EXPECT_EQ(glyphs.positions, want.positions);
            EXPECT_EQ(glyphs.uvs, want.uvs);
            EXPECT_EQ(glyphs.indices, want.indices);
        }
    }
}

using TextLabel = HeadlessTest;

TEST_F(TextLabel, AChangedTextKeepsItsMeshAndShowsTheNewGlyphs) {
    auto label = spawn<Text>("FPS: 60");
    const std::shared_ptr<const Mesh> mesh = label->model();
    ASSERT_TRUE(mesh);
    const std::size_t quads = mesh->vertex_count() / 4;
    label->set_text("FPS: 120");
    EXPECT_EQ(label->model(), mesh);  // the same mesh, refilled
    EXPECT_EQ(mesh->version(), 1u);
    EXPECT_EQ(mesh->vertex_count() / 4, quads + 1);
    label->set_text("FPS: 120");  // unchanged: not rebuilt
    EXPECT_EQ(mesh->version(), 1u);
    label->set_text("   ");  // nothing to draw
    EXPECT_FALSE(label->model());
    label->set_text("9");
    EXPECT_EQ(label->model(), mesh);
    EXPECT_EQ(mesh->vertex_count(), 4u);
}
