// Dirty rectangles: which cells change from frame to frame and how they
// merge into update rectangles.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <functional>
#include <vector>

#include "kvx_drects.h"
#include "kvx_game_methods.h"
#include "kvx_surface.h"
#include "kvx_xsdl.h"
#include "pool.h"

namespace {

// R holds the four SDL_Rect fields as plain ints, so lists of update rectangles can be compared
// with == in EXPECT_EQ.
struct R {
    int x, y, w, h;
    bool operator==(const R&) const = default;
};

// Prints "(x, y, w, h)", so a failed comparison of rectangle lists shows readable values.
std::ostream& operator<<(std::ostream& o, const R& r)
{
    return o << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

// A loaded image of w x h pixels (not registered).
struct Image {
    Surface rec;
    // The 32-bit surface is owned by this object and freed in the destructor. Copying is deleted
    // so that it is never freed twice.
    Image(int w, int h) { rec.pixels = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0); }
    ~Image() { SDL_FreeSurface(rec.pixels); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

// Every test starts from empty draw lists and an 8 x 8 grid over 800 x 600, so each cell is 100 x
// 75 pixels. TearDown releases the grid and the rectangle array so that no state carries into the
// next test.
class DrectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        draw_lists_clear();
        drect_init(8, 8, 800, 600);
    }
    void TearDown() override
    {
        draw_lists_clear();
        drect_shutdown();
        dyn_array_clear(&rects);
    }
    // Queues one frame through `queue` and runs the pass; returns the
    // update rectangles.
    std::vector<R> frame(const std::function<void()>& queue)
    {
        // Clearing first means the frame holds only what queue adds. The sort runs before
        // drect_frame, which the tests expect to see the list in draw order.
        draw_lists_clear();
        queue();
        draw_list_sort(&draw_list);
        // drect_frame writes the update rectangles into rects and returns how many there are;
        // exactly that many are copied out.
        uint32_t n = drect_frame(&rects);
        std::vector<R> out;
        for (uint32_t i = 0; i < n; ++i) {
            const SDL_Rect& r = *dyn_array_rec<SDL_Rect>(&rects, i);
            out.push_back({r.x, r.y, r.w, r.h});
        }
        return out;
    }
    // Scans rows in the outer loop, so cells come out ordered by row and then by column.
    // drect_cell takes (col, row), in that order.
    std::vector<std::pair<int, int>> dirty_cells()
    {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < drect_grid_rows(); ++i)
            for (int j = 0; j < drect_grid_cols(); ++j)
                if (drect_cell(j, i)->dirty)
                    out.push_back({j, i});
        return out;
    }
    // Reused by every frame within a test and cleared in TearDown.
    dyn_array rects = {0, 0, 16, nullptr};
};

// A small fill inside cell (col, row) of the 100 x 75 grid.
void mark_cell(int col, int row, uint32_t color = 0xFFFFFFFF)
{
    // The fill starts 10 pixels inside the cell. For example, col 2 and row 1 cover (210, 85) to
    // (230, 105), which touches only that cell of the 100 x 75 grid.
    draw_fill(col * 100.0f + 10, row * 75.0f + 10, 20, 20, nullptr, color, 1, 1, 0, 0);
}

// Cell (3, 2) is column 3, row 2, so its origin is (3 * 100, 2 * 75) = (300, 150). Column 8 and
// row -1 lie outside the grid and give null. Both lists of a cell are reserved up front by at
// least the amount for 64 cells.
TEST_F(DrectsTest, GridGeometry)
{
    EXPECT_EQ(drect_grid_cols(), 8);
    EXPECT_EQ(drect_grid_rows(), 8);
    DrectCell* c = drect_cell(3, 2);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->x, 300);
    EXPECT_FLOAT_EQ(c->y, 150);
    EXPECT_FLOAT_EQ(c->w, 100);
    EXPECT_FLOAT_EQ(c->h, 75);
    EXPECT_GE(c->prev.capacity(), drect_cell_reserve(64));
    EXPECT_GE(c->cur.capacity(), drect_cell_reserve(64));
    EXPECT_EQ(drect_cell(8, 0), nullptr);
    EXPECT_EQ(drect_cell(0, -1), nullptr);
}

// The full-display fill touches every cell, so the first frame merges all of them into one 800 x
// 600 rectangle. Repeating the identical scene then yields none. The glyph drawn at depth -30000
// is checked in overlay_list.
TEST_F(DrectsTest, StaticScreenGivesNoRectanglesAfterTheFirstFrame)
{
    Image img(30, 30);
    auto scene = [&] {
        draw_image(&img.rec, nullptr, 130, 100, 5, 1, 0, 0);
        draw_fill(0, 0, 800, 600, nullptr, 0x000000FF, 100, 1, 0, 0);
        draw_char('x', 400, 300, nullptr, 0xFFFFFFFF, -30000, 1);
    };
    std::vector<R> first = frame(scene);
    EXPECT_EQ(first, (std::vector<R>{{0, 0, 800, 600}}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(frame(scene).empty()) << i;
    // Every record that touched a cell is rendered; none stays skipped.
    for (uint32_t i = 0; i < draw_list.count; ++i)
        EXPECT_EQ(dyn_array_rec<DrawRecord>(&draw_list, i)->flags & DRAW_FLAG_SKIP, 0u);
    EXPECT_EQ(dyn_array_rec<DrawRecord>(&overlay_list, 0)->flags & DRAW_FLAG_SKIP, 0u);
}

TEST_F(DrectsTest, MovingImageDirtiesTheCellsOfItsOldAndNewBounds)
{
    Image img(10, 10);
    // at(x, y) returns a scene that captures img by reference and the position by value, so each
    // call builds a frame at a new spot.
    auto at = [&](float x, float y) { return [&img, x, y] { draw_image(&img.rec, nullptr, x, y, 0, 1, 0, 0); }; };
    // The first frame dirties the cells the image enters. The second confirms that an image
    // standing still yields nothing before the move is measured.
    frame(at(95, 70));
    EXPECT_TRUE(frame(at(95, 70)).empty());
    // Old bounds overlap columns 0-1 and rows 0-1, new ones columns 1-2.
    std::vector<R> r = frame(at(195, 70));
    // The old bounds, 95..105 by 70..80, reach columns 0-1 and rows 0-1. The new bounds, 195..205,
    // reach columns 1-2. The six cells merge into one rectangle 300 wide and 150 high.
    EXPECT_EQ(r, (std::vector<R>{{0, 0, 300, 150}}));
    EXPECT_EQ(dirty_cells(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));

    // Far away: only the cell it leaves and the cell it enters.
    frame(at(210, 160));
    // The second frame at (210, 160) leaves the image settled in cell (2, 2). Moving to (510, 385)
    // then dirties (2, 2) at (200, 150) and (5, 5) at (500, 375). These cells are not adjacent, so
    // they stay two rectangles.
    frame(at(210, 160));
    r = frame(at(510, 385));
    EXPECT_EQ(r, (std::vector<R>{{200, 150, 100, 75}, {500, 375, 100, 75}}));
}

// Drift within the pixel a record is drawn at changes nothing on screen
// and dirties nothing; the frame that reaches the next pixel does.
TEST_F(DrectsTest, SubPixelDriftDirtiesNothing)
{
    Image img(10, 10);
    // Image and fill positions round to the nearest pixel. 120.1 through 120.49 all round to 120
    // and change nothing. 120.5 rounds to 121 and dirties, while 120.8 still rounds to 121.
    const float xs[] = {120.0f, 120.1f, 120.2f, 120.3f, 120.4f, 120.49f, 120.5f, 120.8f, 121.3f, 121.5f};
    // The glyph is truncated: it moves at 121.0 (its top left is x - 4).
    const bool dirty[] = {true, false, false, false, false, false, true, false, true, true};
    for (size_t i = 0; i < std::size(xs); ++i) {
        const float x = xs[i];
        std::vector<R> r = frame([&img, x] {
            draw_image(&img.rec, nullptr, x, 40.3f, 0, 1, 0, 0);
            draw_fill(x + 300, 200.2f, 20.4f, 9.6f, nullptr, 0xFF8000FF, 0, 1, 0, 0);
            draw_char('q', x, 500.7f, nullptr, 0xFFFFFFFF, 0, 1);
        });
        // Only whether any rectangle appeared is checked, not which rectangles.
        EXPECT_EQ(!r.empty(), dirty[i]) << "x = " << x;
    }
}

TEST_F(DrectsTest, DirtyCellsMerge)
{
    // Each case lists the cells to mark and the rectangles expected after merging. Adjacent cells
    // in one row form a run, and runs spanning the same columns in consecutive rows stack into one
    // rectangle. Different spans, a gap, or a wrap to the next row keep rectangles apart.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> cells;
        std::vector<R> want;
    } cases[] = {
        {"side by side", {{0, 0}, {1, 0}}, {{0, 0, 200, 75}}},
        {"stacked", {{0, 0}, {0, 1}}, {{0, 0, 100, 150}}},
        {"2 x 2 block", {{3, 4}, {4, 4}, {3, 5}, {4, 5}}, {{300, 300, 200, 150}}},
        {"gap in a row", {{0, 0}, {2, 0}}, {{0, 0, 100, 75}, {200, 0, 100, 75}}},
        {"runs of different width", {{1, 0}, {0, 1}, {1, 1}}, {{100, 0, 100, 75}, {0, 75, 200, 75}}},
        {"three rows", {{6, 0}, {7, 0}, {6, 1}, {7, 1}, {6, 2}, {7, 2}}, {{600, 0, 200, 225}}},
        {"not adjacent rows", {{0, 0}, {0, 2}}, {{0, 0, 100, 75}, {0, 150, 100, 75}}},
        {"row wrap is no run", {{7, 0}, {0, 1}}, {{700, 0, 100, 75}, {0, 75, 100, 75}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // After re-initialising, an empty frame gives no rectangles. The next frame's rectangles
        // therefore come only from the marked cells.
        drect_init(8, 8, 800, 600);
        EXPECT_TRUE(frame([] {}).empty());
        std::vector<R> got = frame([&] {
            for (auto [col, row] : c.cells)
                mark_cell(col, row);
        });
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(DrectsTest, OddDisplayLeavesAStripInNoCell)
{
    // 1000 / 8 = 125 exactly, but 700 / 8 = 87.5 is cut to 87. Rows therefore end at 8 * 87 = 696,
    // and the strip from 696 to 700 lies in no cell. Row 7 starts at 7 * 87 = 609, which matches
    // the expected rectangle.
    drect_init(8, 8, 1000, 700);
    DrectCell* last = drect_cell(7, 7);
    EXPECT_FLOAT_EQ(last->w, 125);
    EXPECT_FLOAT_EQ(last->h, 87);
    EXPECT_FLOAT_EQ(last->y + last->h, 696);
    std::vector<R> r = frame([] {
        draw_fill(10, 697, 100, 3, nullptr, 0xFFFFFFFF, 1, 1, 0, 0);  // in the strip only
        draw_fill(10, 690, 100, 10, nullptr, 0xFFFFFFFF, 1, 1, 0, 0); // reaches into row 7
    });
    EXPECT_EQ(r, (std::vector<R>{{0, 609, 125, 87}}));
    // Finds the fill that lies only in the strip by its rect.y of 697.
    const DrawRecord* strip = nullptr;
    for (uint32_t i = 0; i < draw_list.count; ++i)
        if (dyn_array_rec<DrawRecord>(&draw_list, i)->rect.y == 697)
            strip = dyn_array_rec<DrawRecord>(&draw_list, i);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->flags & DRAW_FLAG_SKIP, DRAW_FLAG_SKIP) << "touches no cell: not rendered";
}

TEST_F(DrectsTest, RecordsOffTheDisplayStaySkipped)
{
    frame([] {
        // This fill ends exactly at the origin and so meets cell (0, 0) only at a corner; the test
        // expects that not to count. The fill at x 900 lies past the 800-wide display. The null
        // image has no bounds. Every record in draw_list stays skipped, while the depth -30000
        // fill is checked in overlay_list and is not.
        draw_fill(-50, -50, 50, 50, nullptr, 0xFFFFFFFF, 1, 1, 0, 0);    // touches (0, 0) only at a corner
        draw_fill(900, 100, 10, 10, nullptr, 0xFFFFFFFF, 1, 1, 0, 0);
        draw_fill(100, 100, 10, 10, nullptr, 0xFFFFFFFF, -30000, 1, 0, 0);
        draw_image(nullptr, nullptr, 10, 10, 1, 1, 0, 0);                // no image: no bounds
    });
    for (uint32_t i = 0; i < draw_list.count; ++i)
        EXPECT_EQ(dyn_array_rec<DrawRecord>(&draw_list, i)->flags & DRAW_FLAG_SKIP, DRAW_FLAG_SKIP) << i;
    EXPECT_EQ(dyn_array_rec<DrawRecord>(&overlay_list, 0)->flags & DRAW_FLAG_SKIP, 0u);
}

TEST_F(DrectsTest, CellsListRecordsInDrawOrderThenOverlays)
{
    frame([] {
        draw_fill(10, 10, 10, 10, nullptr, 0x1, -30000, 1, 0, 0);
        draw_fill(10, 10, 10, 10, nullptr, 0x2, 1, 1, 0, 0);
        draw_fill(10, 10, 10, 10, nullptr, 0x3, 9, 1, 0, 0);
        draw_fill(10, 10, 10, 10, nullptr, 0x4, -30001, 1, 0, 0);
    });
    DrectCell* c = drect_cell(0, 0);
    ASSERT_EQ(c->prev.size(), 4u);
    // Depth 9 comes before depth 1, so a larger depth is earlier in the cell's list. The two
    // overlay records, 0x1 and 0x4, follow after them.
    const uint32_t want[] = {0x3, 0x2, 0x1, 0x4};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(drect_last_key(c->prev[i])->color, want[i]);
}

TEST_F(DrectsTest, ChangedOrderOrCountDirtiesTheCell)
{
    frame([] {
        mark_cell(0, 0, 0xFF0000FF);
        mark_cell(1, 0);
    });
    // A second identical fill in cell (1, 0) changes only that cell's count, so only that cell is
    // dirty.
    EXPECT_EQ(frame([] {
                  mark_cell(0, 0, 0xFF0000FF);
                  mark_cell(1, 0);
                  mark_cell(1, 0);
              }),
              (std::vector<R>{{100, 0, 100, 75}}));
    // Cell (0, 0) loses its fill and cell (1, 0) drops from two fills to one. Both become dirty
    // and merge into one 200 x 75 rectangle.
    EXPECT_EQ(frame([] { mark_cell(1, 0); }), (std::vector<R>{{0, 0, 200, 75}}));
}

// A record that comes and goes ahead of the others in the list moves their
// indices: their cells stay clean as long as what they draw does not change.
TEST_F(DrectsTest, RecordsAheadInTheListDirtyOnlyTheirOwnCells)
{
    // The optional fill has depth 9, so it sorts ahead of the two depth-1 marks and shifts their
    // indices in the list.
    auto scene = [](bool extra, uint32_t last_color) {
        return [extra, last_color] {
            if (extra)
                draw_fill(310, 160, 20, 20, nullptr, 0x00FF00FF, 9, 1, 0, 0);  // cell (3, 2), drawn first
            mark_cell(0, 0);
            mark_cell(5, 4, last_color);
        };
    };
    frame(scene(false, 0xFF0000FF));
    // Adding or removing the extra fill dirties only its own cell, (3, 2) at (300, 150).
    EXPECT_EQ(frame(scene(true, 0xFF0000FF)), (std::vector<R>{{300, 150, 100, 75}}));
    EXPECT_EQ(frame(scene(false, 0xFF0000FF)), (std::vector<R>{{300, 150, 100, 75}}));
    // Changing the colour of the mark in (5, 4) dirties (500, 300) as well. Repeating that scene
    // then yields nothing.
    EXPECT_EQ(frame(scene(true, 0x0000FFFF)), (std::vector<R>{{300, 150, 100, 75}, {500, 300, 100, 75}}))
        << "a shifted record that changed";
    EXPECT_TRUE(frame(scene(true, 0x0000FFFF)).empty());
}

TEST_F(DrectsTest, TurningAnImageDirtiesItsCells)
{
    // The image's look changes with its angle, so the cells are presented
    // again (also the wider cells a turned image reaches).
    Image img(60, 10);
    auto turned = [&](float angle) {
        return [&img, angle] { draw_image(&img.rec, nullptr, 120, 60, 0, 1, angle, 0); };
    };
    frame(turned(0));
    EXPECT_TRUE(frame(turned(0)).empty());
    // 0.0004 stays within the comparison tolerance. An angle of 1.5708 dirties cells, and the
    // first merged rectangle covers column 1, rows 0-1.
    EXPECT_TRUE(frame(turned(0.0004f)).empty()) << "within the tolerance";
    std::vector<R> r = frame(turned(1.5708f));
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0], (R{100, 0, 100, 150}));
}

TEST_F(DrectsTest, RecordComparison)
{
    Image a(4, 4), b(4, 4), whole(4, 4);
    // Surface a's has_alpha is not set here, and a changed alpha on it compares equal. Surface
    // whole has has_alpha 1, and its alpha counts, although 0.001 and 0.0 still compare equal.
    whole.rec.has_alpha = 1;
    Surface unloaded1, unloaded2;
    DrawRecord img;
    img.kind = DRAW_IMAGE;
    img.surface = &a.rec;
    img.x = 10;
    img.y = 20;
    DrawRecord faded = img;
    faded.surface = &whole.rec;
    faded.alpha = 0.001f;
    DrawRecord fill;
    fill.kind = DRAW_FILL;
    fill.rect = {1, 2, 3, 4};
    fill.color = 0x11223344;
    DrawRecord ch;
    ch.kind = DRAW_CHAR;
    ch.ch = 'a';
    ch.x = 5;

    struct Case {
        const char* what;
        DrawRecord p;
        std::function<void(DrawRecord&)> change;
        bool equal;
    } cases[] = {
        {"same image", img, [](DrawRecord&) {}, true},
        {"position within tolerance", img, [](DrawRecord& r) { r.x += 0.0009f; }, true},
        {"moved within the pixel it is drawn at", img, [](DrawRecord& r) { r.y += 0.49f; }, true},
        {"moved to the next pixel", img, [](DrawRecord& r) { r.y += 0.5f; }, false},
        {"moved a pixel left", img, [](DrawRecord& r) { r.x -= 0.6f; }, false},
        {"other image", img, [&](DrawRecord& r) { r.surface = &b.rec; }, false},
        {"alpha of an image with its own alpha channel", img, [](DrawRecord& r) { r.alpha = 0.5f; }, true},
        {"alpha of an image blended as a whole", faded, [](DrawRecord& r) { r.alpha = 0.5f; }, false},
        {"alpha giving the same blend", faded, [](DrawRecord& r) { r.alpha = 0.0f; }, true},
        {"depth and target do not count", img,
         [&](DrawRecord& r) {
             r.depth = 99;
             r.target = &b.rec;
         },
         true},
        {"blend mode", img, [](DrawRecord& r) { r.flags = DRAW_MODE_ADD << DRAW_MODE_SHIFT; }, false},
        {"image and no image", img, [](DrawRecord& r) { r.surface = nullptr; }, false},
        {"other kind", img, [](DrawRecord& r) { r.kind = DRAW_CHAR; }, false},
        {"same fill", fill, [](DrawRecord&) {}, true},
        {"fill colour", fill, [](DrawRecord& r) { r.color = 0x11223345; }, false},
        {"fill rect within tolerance", fill, [](DrawRecord& r) { r.rect.w += 0.0005f; }, true},
        {"fill rect", fill, [](DrawRecord& r) { r.rect.h += 1; }, false},
        {"fill rect within its pixels", fill, [](DrawRecord& r) { r.rect.x += 0.3f; r.rect.w -= 0.2f; }, true},
        {"fill alpha", fill, [](DrawRecord& r) { r.alpha = 0.5f; }, false},
        {"fill alpha giving the same colour", fill, [](DrawRecord& r) { r.alpha = 0.9995f; }, true},
        {"fill turned", fill, [](DrawRecord& r) { r.angle = 0.3f; }, false},
        {"box as outline", fill, [](DrawRecord& r) { r.kind = DRAW_BOX; }, false},
        {"same char", ch, [](DrawRecord&) {}, true},
        {"other char", ch, [](DrawRecord& r) { r.ch = 'b'; }, false},
        {"char alpha", ch, [](DrawRecord& r) { r.alpha = 0.2f; }, false},
        {"char within its pixel", ch, [](DrawRecord& r) { r.x += 0.9f; }, true},
        {"char on the next pixel", ch, [](DrawRecord& r) { r.x += 1.0f; }, false},
    };
    for (const Case& c : cases) {
        DrawRecord q = c.p;
        c.change(q);
        EXPECT_EQ(drect_records_equal(c.p, q), c.equal) << c.what;
    }

    // Two different unloaded Surfaces compare equal, and so do two null surfaces. A record of
    // unknown kind 9 never compares equal, not even to itself.
    DrawRecord u1 = img, u2 = img;
    u1.surface = &unloaded1;
    u2.surface = &unloaded2;
    EXPECT_TRUE(drect_records_equal(u1, u2)) << "both unloaded";
    DrawRecord none1 = img, none2 = img;
    none1.surface = none2.surface = nullptr;
    EXPECT_TRUE(drect_records_equal(none1, none2));
    DrawRecord unknown;
    unknown.kind = 9;
    EXPECT_FALSE(drect_records_equal(unknown, unknown));
}

// Rendering only the changed rectangles, each record clipped to them, gives
// the very pixels of a full render: images (plain, turned, blended), fills
// (opaque, translucent, turned), outlines, boxes and glyphs, moving across
// cell borders.
TEST_F(DrectsTest, RenderingTheDirtyRectanglesEqualsAFullRender)
{
    SDL_Init(SDL_INIT_VIDEO);
    Image sprite(37, 23);
    SDL_FillRect(sprite.rec.pixels, nullptr, 0x3366CC);
    SDL_Rect stripe = {5, 5, 20, 6};
    SDL_FillRect(sprite.rec.pixels, &stripe, 0xFFCC00);
    Image faded(31, 17);
    SDL_FillRect(faded.rec.pixels, nullptr, 0xE0E0E0);
    faded.rec.has_alpha = 1;
    Image full(800, 600), part(800, 600);
    // t shifts positions, angles and alphas, so a whole step moves records by pixels and a step of
    // 0.35 often moves nothing visible. Depths run from 1000 for the background down to -30000 for
    // the glyph.
    auto scene = [&](Surface* display, float t) {
        draw_fill(0, 0, 800, 600, display, 0x204060FF, 1000, 1, 0, 0);
        draw_fill(90 + t * 7, 60, 140, 50, display, 0xFF000080, 50, 0.7f, 0, 0);
        draw_fill(310, 200 + t * 5, 60, 30, display, 0x00FF00FF, 40, 1, 0.3f + t * 0.1f, 0);
        draw_image(&sprite.rec, display, 95 + t * 13.4f, 70.6f, 20, 1, 0, 0);
        draw_image(&sprite.rec, display, 400, 290 - t * 3, 10, 0.6f, 0.5f * t, 0);
        draw_image(&sprite.rec, display, 600 + t * 4.5f, 450, 5, 1, 0, DRAW_MODE_ADD);
        draw_outline(196 + t, 140, 30, 30, display, 0xFFFFFFFF, 4, 1, 0);
        draw_char('k', 299 + t * 2, 224, display, 0xFFFF00FF, -30000, 1);
        draw_image(&faded.rec, display, 500.3f - t, 120, 8, 0.9f - t * 0.07f, 0, 0);
        draw_box(610, 330 + t * 0.8f, 44.6f, 21, display, 0x40C0F0C0, 6, 1 - t * 0.05f, 0);
    };
    // Clipped frames go through drect_render with the frame's rectangles. Other frames render both
    // lists whole.
    auto render_frame = [&](Surface* display, float t, bool clipped) {
        draw_lists_clear();
        scene(display, t);
        draw_list_sort(&draw_list);
        drect_frame(&rects);
        if (clipped) {
            dyn_array* lists[] = {&draw_list, &overlay_list};
            ASSERT_TRUE(drect_render(lists, &rects, display));
        } else {
            draw_list_render(&draw_list);
            draw_list_render(&overlay_list);
        }
    };
    // Two displays fed the same frames: one renders everything every
    // frame, the other only what changed after the first.  Whole steps and
    // steps of a fraction of a pixel (where most frames move nothing by a
    // whole pixel, and the comparison must still miss nothing), on the
    // old 8 x 8 grid, the default grid and a grid of many small cells.
    const int grids[][2] = {{8, 8}, {EngineSettings{}.drect_cols, EngineSettings{}.drect_rows}, {40, 30}};
    for (const auto& grid : grids)
    for (const float step : {1.0f, 0.35f})
    for (int t = 0; t < 9; ++t) {
        // For each t, both displays replay frames 0 through t from a fresh grid. Only the partial
        // display's later frames are clipped, and after frame t its pixels must equal the full
        // render's.
        drect_init(grid[0], grid[1], 800, 600);
        for (int k = 0; k <= t; ++k)
            render_frame(&full.rec, step * static_cast<float>(k), false);
        drect_init(grid[0], grid[1], 800, 600);
        for (int k = 0; k <= t; ++k)
            render_frame(&part.rec, step * static_cast<float>(k), k > 0);
        const SDL_Surface* a = full.rec.pixels;
        const SDL_Surface* b = part.rec.pixels;
        int differ = 0;
        // Stops after three differing pixels to keep the failure output short.
        for (int y = 0; y < 600 && differ < 3; ++y)
            for (int x = 0; x < 800 && differ < 3; ++x) {
                const auto pa = static_cast<const uint32_t*>(a->pixels)[y * a->pitch / 4 + x];
                const auto pb = static_cast<const uint32_t*>(b->pixels)[y * b->pitch / 4 + x];
                if (pa != pb) {
                    ADD_FAILURE() << "grid " << grid[0] << "x" << grid[1] << ", step " << step << ", frame " << t << ": pixel (" << x << ", " << y << ") " << std::hex << pa
                                  << " != " << pb;
                    ++differ;
                }
            }
    }
    // Rectangles of the caller's own (not the grid's last ones) are each
    // tested against every record: two halves give the full render too.
    drect_init(EngineSettings{}.drect_cols, EngineSettings{}.drect_rows, 800, 600);
    render_frame(&full.rec, 2.5f, false);
    render_frame(&part.rec, 2.5f, false);
    SDL_FillRect(part.rec.pixels, nullptr, 0);
    dyn_array halves = {0, 0, 16, nullptr};
    for (SDL_Rect h : {SDL_Rect{0, 0, 400, 600}, SDL_Rect{400, 0, 400, 600}})
        dyn_array_push_rec(&halves, &h, sizeof h);
    {
        dyn_array* lists[] = {&draw_list, &overlay_list};
        for (uint32_t i = 0; i < draw_list.count; ++i)
            dyn_array_rec<DrawRecord>(&draw_list, i)->flags &= ~DRAW_FLAG_SKIP;
        for (uint32_t i = 0; i < overlay_list.count; ++i)
            dyn_array_rec<DrawRecord>(&overlay_list, i)->flags &= ~DRAW_FLAG_SKIP;
        ASSERT_TRUE(drect_render(lists, &halves, &part.rec));
    }
    dyn_array_clear(&halves);
    // Comparing pitch * 600 bytes covers every row, padding included.
    EXPECT_EQ(std::memcmp(full.rec.pixels->pixels, part.rec.pixels->pixels,
                          static_cast<size_t>(full.rec.pixels->pitch) * 600), 0)
        << "two halves of the caller's own";

    // Records for another target than the display: the caller renders all.
    Image other(10, 10);
    // A fill aimed at another surface makes drect_render return false, and the caller then renders
    // everything.
    draw_lists_clear();
    draw_fill(0, 0, 5, 5, &other.rec, 0xFFFFFFFF, 1, 1, 0, 0);
    dyn_array* lists[] = {&draw_list, &overlay_list};
    EXPECT_FALSE(drect_render(lists, &rects, &part.rec));
}

TEST_F(DrectsTest, ReinitReleasesTheOldGrid)
{
    drect_init(8, 8, 800, 600);
    const size_t fresh = drect_grid_bytes();
    // More records in every cell than a cell reserves room for.
    frame([] {
        for (int i = 0; i < 64 * 600; ++i)
            mark_cell(i % 8, (i / 8) % 8);
    });
    EXPECT_GT(drect_grid_bytes(), fresh);
    // Re-initialising must drop the grown lists, so the grid's byte count returns to the fresh
    // figure.
    drect_init(8, 8, 800, 600);
    EXPECT_EQ(drect_grid_bytes(), fresh) << "the grown lists went with the old grid";
    EXPECT_EQ(drect_cell(0, 0)->prev.size(), 0u) << "a new grid starts with no memory";
}

// A grid of many small cells reserves no more than one of a few large ones:
// each cell's reservation shrinks with the cell count (within bounds), and
// a cell holding more records than it reserved grows and still compares.
TEST_F(DrectsTest, ReservationScalesWithTheCellCount)
{
    struct Case {
        int cols, rows;
    } cases[] = {{1, 1}, {8, 8}, {32, 24}, {40, 30}, {64, 64}};
    for (const Case& c : cases) {
        drect_init(c.cols, c.rows, 800, 600);
        const int cells = c.cols * c.rows;
        const uint32_t reserve = drect_cell_reserve(cells);
        EXPECT_GE(reserve, DRECT_CELL_RESERVE_MIN) << cells;
        EXPECT_LE(reserve, DRECT_CELL_RESERVE_MAX) << cells;
        EXPECT_GE(drect_cell(c.cols - 1, c.rows - 1)->prev.capacity(), reserve) << cells;
        EXPECT_LT(drect_grid_bytes(), size_t{1} << 20) << cells << " cells reserve under 1 MB";
    }

    drect_init(32, 24, 800, 600);
    // On a 32 x 24 grid each cell is 25 x 25, so every fill at (2, 2) of size 10 lies in cell (0,
    // 0). The depth-0 fill sorts after the 999 depth-1 fills, which makes it the thousandth record
    // compared.
    auto crowd = [](uint32_t last_color) {
        return [last_color] {
            for (int i = 0; i < 999; ++i)
                draw_fill(2, 2, 10, 10, nullptr, 0xFFFFFFFF, 1, 1, 0, 0);
            draw_fill(2, 2, 10, 10, nullptr, last_color, 0, 1, 0, 0);
        };
    };
    EXPECT_EQ(frame(crowd(0xFF0000FF)), (std::vector<R>{{0, 0, 25, 25}}));
    EXPECT_GE(drect_cell(0, 0)->prev.size(), 1000u);
    EXPECT_TRUE(frame(crowd(0xFF0000FF)).empty());
    EXPECT_EQ(frame(crowd(0x00FF00FF)), (std::vector<R>{{0, 0, 25, 25}})) << "the thousandth record changed";
}

TEST_F(DrectsTest, BadGridSizesAreSafe)
{
    // Columns 0 and rows -3 leave one cell covering the whole display. The first mark therefore
    // dirties all 800 x 600.
    EXPECT_EQ(drect_init(0, -3, 800, 600), 1);
    EXPECT_EQ(drect_grid_cols(), 1);
    EXPECT_FLOAT_EQ(drect_cell(0, 0)->w, 800);
    EXPECT_EQ(frame([] { mark_cell(0, 0); }), (std::vector<R>{{0, 0, 800, 600}}));

    // A display smaller than the grid has no cells: nothing is skipped.
    EXPECT_EQ(drect_init(8, 8, 4, 4), 0);
    EXPECT_EQ(frame([] { mark_cell(0, 0); }).size(), 0u);
    EXPECT_EQ(dyn_array_rec<DrawRecord>(&draw_list, 0)->flags & DRAW_FLAG_SKIP, 0u);
    drect_shutdown();
    EXPECT_EQ(frame([] { mark_cell(0, 0); }).size(), 0u);
    EXPECT_EQ(dyn_array_rec<DrawRecord>(&draw_list, 0)->flags & DRAW_FLAG_SKIP, 0u);
}

TEST_F(DrectsTest, SteadyFramesAllocateNothing)
{
    // Steps of 37 and 53, taken modulo 780 and 580, keep each 20 x 20 fill inside 800 x 600. Only
    // odd-indexed fills shift by t, so every frame dirties some cells.
    auto busy = [](int t) {
        return [t] {
            for (int i = 0; i < 200; ++i)
                draw_fill(static_cast<float>((i * 37 + t * (i % 2)) % 780), static_cast<float>((i * 53) % 580), 20, 20,
                          nullptr, 0xFFFFFFFF, static_cast<int16_t>(i % 7), 1, 0, 0);
        };
    };
    // Three warm-up frames let the lists reach their size. The next 17 frames must take no new
    // system blocks or bytes from the pool and must not grow the grid.
    for (int t = 0; t < 3; ++t)
        frame(busy(t));
    const PoolCounters before = pool_counters();
    const size_t grid_bytes = drect_grid_bytes();
    for (int t = 3; t < 20; ++t)
        frame(busy(t));
    EXPECT_EQ(pool_counters().system_blocks, before.system_blocks);
    EXPECT_EQ(pool_counters().system_bytes, before.system_bytes);
    EXPECT_EQ(drect_grid_bytes(), grid_bytes) << "the cells' lists did not grow";
}

}  // namespace
