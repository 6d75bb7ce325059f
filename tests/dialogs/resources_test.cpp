// Compiled-in resources: look-ups by number and kind, the tables' texts,
// bitmap and icon formats, and every dialog layout built by the kit with
// exactly its control ids in both of its sizes.
#include "dialogs/resources.h"
#include "kit/app.h"
#include "kit/controls.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace {

// Reads a little-endian 32-bit field; the top byte is widened to uint32_t before the 24-bit shift
// so the result never goes through a signed int's sign bit, e.g. bytes 36 00 00 00 give 54.
uint32_t le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
// Reads a little-endian 16-bit field, e.g. bytes 01 00 give 1.
uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }

// A look-up counts as found when zAppFindResource returns any non-null pointer; one number may
// exist under several kinds (100 as string and bitmap, 302 as dialog and string) and be missing
// under others.
TEST(Resources, LookUpByNumberAndKind)
{
    struct { int id, kind; bool found; } cases[] = {
        {818, RES_ICON, true}, {818, RES_DIALOG, false}, {100, RES_STRING, true}, {100, RES_BITMAP, true},
        {101, RES_STRING, false}, {101, RES_BITMAP, false}, {301, RES_USERDATA, true}, {302, RES_USERDATA, false},
        {401, RES_MENU, true}, {423, RES_MENU, true}, {445, RES_MENU, true}, {402, RES_MENU, false},
        {823, RES_DIALOG, true}, {850, RES_DIALOG, true}, {851, RES_DIALOG, false}, {302, RES_DIALOG, true},
        {302, RES_STRING, true}, {8007, RES_BITMAP, true}, {8008, RES_BITMAP, false}, {819, RES_ICON, false},
        {100, 7, false}, {100, 0, false}, {100, 1, false}, {100, 10, false}, {0, RES_STRING, false},
        {-1, RES_DIALOG, false},
    };
    // The streamed id and kind name the failing case, since the table has no trace of its own.
    for (auto &c : cases)
        EXPECT_EQ(zAppFindResource(c.id, c.kind) != nullptr, c.found) << c.id << " kind " << c.kind;
    EXPECT_STREQ(static_cast<const char *>(zAppFindResource(100, RES_STRING)), "Show or hide grid lines on map.");
    std::string s;
    // zResId reads a string resource into a std::string and reports whether the number exists.
    EXPECT_TRUE(zResId(538).loadStr(s));
    EXPECT_EQ(s, "Cancel running simulation.");
    // A failed load leaves the string empty, not holding the text of the previous load.
    EXPECT_FALSE(zResId(101).loadStr(s));
    EXPECT_EQ(s, "");
}

// Fixed counts of each table, so an added or dropped resource shows up here first.
TEST(Resources, TablesHoldTheirCounts)
{
    EXPECT_EQ(resourceIds(RES_DIALOG).size(), 39u);
    EXPECT_EQ(resourceIds(RES_MENU).size(), 3u);
    EXPECT_EQ(resourceIds(RES_STRING).size(), 67u);
    EXPECT_EQ(resourceIds(RES_BITMAP).size(), 30u);
    EXPECT_EQ(resourceIds(RES_ICON), std::vector<int>{818});
    // A set drops repeated ids, so equal sizes mean every id of the kind appears once.
    for (int kind : {RES_DIALOG, RES_STRING, RES_BITMAP}) {
        auto ids = resourceIds(kind);
        EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size()) << "duplicate id, kind " << kind;
    }
}

TEST(Resources, StringsKeepTheirTexts)
{
    struct { int id; const char *text; } cases[] = {
        {106, "Moving the mouse over a icon will bring up help."},
        {416, "Exit Quelp 1."},
        {507, "Create headwater flows for ficticious year."},
        {532, "A guide to help you get started and using Quelp 1."},
        {547, "Edit flow entrainment coefficients."},
    };
    for (auto &c : cases)
        EXPECT_STREQ(static_cast<const char *>(zAppFindResource(c.id, RES_STRING)), c.text);
}

// memcmp over all nine bytes is used because a string compare would stop at the first zero and
// miss the two trailing zeros.
TEST(Resources, UserDataIsTestingWithTwoZeros)
{
    auto *b = static_cast<const kitBlob *>(zAppFindResource(301, RES_USERDATA));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->size, 9u);
    EXPECT_EQ(std::memcmp(b->data, "Testing\0\0", 9), 0);
}

// Each bitmap blob is checked as a BMP file with the standard header, then decoded by the kit,
// which must agree on the size.
TEST(Resources, BitmapsAreBmpFilesOfTheirSizes)
{
    kitInit();
    struct { int id, w, h, bits; } cases[] = {
        {100, 150, 22, 8}, {102, 150, 22, 8}, {103, 150, 22, 8}, {105, 150, 22, 8}, {410, 150, 22, 8},
        {411, 150, 22, 8}, {528, 150, 22, 8}, {538, 150, 22, 8}, {104, 150, 22, 8}, {111, 150, 22, 8},
        {112, 150, 22, 8}, {113, 150, 22, 8}, {114, 180, 22, 8}, {703, 150, 22, 8}, {106, 150, 22, 8},
        {115, 150, 22, 8}, {116, 150, 22, 8}, {117, 150, 22, 8}, {118, 150, 22, 8}, {119, 150, 22, 8},
        {107, 240, 30, 8}, {108, 10, 10, 8}, {8000, 18, 10, 4}, {8002, 72, 34, 4}, {8001, 13, 8, 4},
        {8003, 52, 33, 4}, {8004, 17, 12, 4}, {8005, 68, 49, 4}, {8006, 21, 13, 4}, {8007, 80, 42, 4},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.id);
        auto *b = static_cast<const kitBlob *>(zAppFindResource(c.id, RES_BITMAP));
        ASSERT_NE(b, nullptr);
        // Over 54 bytes: the 14-byte file header plus the 40-byte info header must be present
        // before the fields below are read.
        ASSERT_GT(b->size, 54u);
        EXPECT_EQ(b->data[0], 'B');
        EXPECT_EQ(b->data[1], 'M');
        // The file-size field at offset 2 must equal the blob's length; width, height and bits per
        // pixel sit at offsets 18, 22 and 28.
        EXPECT_EQ(le32(b->data + 2), b->size);
        EXPECT_EQ(int(le32(b->data + 18)), c.w);
        EXPECT_EQ(int(le32(b->data + 22)), c.h);
        EXPECT_EQ(int(le16(b->data + 28)), c.bits);
        zBitmap bmp(c.id); // the kit decodes it
        EXPECT_EQ(bmp.width(), c.w);
        EXPECT_EQ(bmp.height(), c.h);
    }
    // The corner mark is not blank.
    zBitmap mark(108);
    // Pixel (5, 5) is the middle of the 10 by 10 mark, so a blank decode would show white there.
    EXPECT_NE(mark.pixel(5, 5), zColors::white);
}

// The icon blob follows the ICO layout: a 6-byte header (reserved 0, type 1, image count) then one
// 16-byte directory entry per image.
TEST(Resources, IconHoldsTwo32PixelImages)
{
    auto *b = static_cast<const kitBlob *>(zAppFindResource(818, RES_ICON));
    ASSERT_NE(b, nullptr);
    const unsigned char *p = b->data;
    EXPECT_EQ(le16(p), 0);
    EXPECT_EQ(le16(p + 2), 1);
    // ASSERT rather than EXPECT, because the loop below reads exactly two directory entries.
    ASSERT_EQ(le16(p + 4), 2);
    int bits[2];
    for (int i = 0; i < 2; ++i) {
        const unsigned char *e = p + 6 + 16 * i;
        EXPECT_EQ(e[0], 32);
        EXPECT_EQ(e[1], 32);
        bits[i] = le16(e + 6);
        uint32_t size = le32(e + 8), offset = le32(e + 12);
        // Each image's offset plus size must stay inside the blob before its header is read at
        // that offset.
        EXPECT_LE(offset + size, b->size);
        // The image header's height field is 64 for a 32-pixel icon because it counts the colour
        // image and the mask stacked.
        EXPECT_EQ(int(le32(p + offset + 8)), 64); // image and mask
    }
    EXPECT_EQ(bits[0], 4);  // 16 colours
    EXPECT_EQ(bits[1], 8);  // 256 colours
}

TEST(Resources, MenusListTheirItemsInOrder)
{
    struct Item { int id; const char *text; };
    // Walks a menu table up to its MENU_END record, keeping only items and popups; popups carry id
    // -1 in the expected lists.
    auto items = [](int menu) {
        std::vector<std::pair<int, std::string>> out;
        for (auto *m = static_cast<const kitMenuItem *>(zAppFindResource(menu, RES_MENU)); m->type != MENU_END; ++m)
            if (m->type == MENU_ITEM || m->type == MENU_POPUP)
                out.emplace_back(m->id, m->text);
        return out;
    };
    std::vector<std::pair<int, std::string>> log = {
        {-1, "&File"}, {413, "&New"}, {412, "Save &As..."}, {102, "&Print..."}, {414, "&Close"},
        {-1, "&Edit"}, {417, "&Copy"}, {418, "&Select All"},
        {-1, "&Logging"}, {419, "&Warning"}, {420, "&Message"}, {421, "&Raw"}, {422, "&Debug"}, {730, "&Help"}};
    EXPECT_EQ(items(423), log);
    std::vector<std::pair<int, std::string>> text = {
        {-1, "&File"}, {412, "Save &As..."}, {102, "&Print..."}, {414, "&Close"},
        {-1, "&Edit"}, {417, "&Copy"}, {418, "&Select All"}, {730, "&Help"}};
    EXPECT_EQ(items(445), text);
    std::vector<std::pair<int, std::string>> main = {
        {-1, "&File"}, {410, "&Open..."}, {412, "&Save As..."}, {102, "&Print Map..."}, {103, "&Mouse Tool"},
        {302, "Message &Log"}, {416, "&Exit"}, {-1, "&View"}, {440, "&UnZoom"}, {109, "&Grid"}, {110, "&Map"}};
    EXPECT_EQ(items(401), main);
    // Only Grid (109) and Map (110) of the main menu may be checked, and both must be.
    int checked = 0;
    for (auto *m = static_cast<const kitMenuItem *>(zAppFindResource(401, RES_MENU)); m->type != MENU_END; ++m)
        if (m->flags & MENU_CHECKED) {
            ++checked;
            EXPECT_TRUE(m->id == 109 || m->id == 110);
        }
    EXPECT_EQ(checked, 2);
}

// ---- layouts ------------------------------------------------------------------

struct LayoutCase {
    // `pair` is the id of the layout's 8-point twin, 0 when it has none; `points` is this layout's
    // own point size.
    int id, pair, points;
    const char *caption; // null: no caption
    int cx, cy, controls;
};
// Twenty-three layouts, sixteen of them with a pair, give the 39 dialogs counted in the tables
// test.
const LayoutCase layoutCases[] = {
    {302, 0, 8, "Message Log", 299, 156, 3}, {303, 0, 8, nullptr, 0, 0, 1},
    {400, 0, 0, "Print", 127, 58, 4}, {600, 840, 10, "IDD_SCHEDULE", 302, 250, 24},
    {601, 845, 10, "Schedule Tool", 286, 193, 19}, {810, 838, 10, "Mouse Tool", 428, 126, 21},
    {811, 839, 10, "Runtime Settings", 200, 137, 11}, {815, 0, 10, "Slider Value", 186, 55, 4},
    {819, 0, 8, "Generic Dialog Box", 186, 75, 2}, {821, 834, 10, "Time Base Dialog", 300, 200, 2},
    {822, 833, 10, "Equation Dialog 1", 400, 261, 3}, {823, 841, 10, "List Base Dialog", 300, 250, 0},
    {824, 842, 10, "Time Base Dialog", 300, 250, 2}, {825, 844, 10, "IDD_RELEASETOOL", 316, 190, 33},
    {826, 846, 10, "IDD_TRANSPORTTOOL", 320, 321, 68}, {827, 837, 10, "Monte Carlo", 374, 349, 63},
    {828, 0, 10, "Prompt for a String", 194, 87, 4}, {829, 0, 10, "Monte Carlo Tool", 185, 39, 4},
    {830, 843, 10, "IDD_DATAREPORTTOOL", 458, 250, 18}, {831, 835, 10, "IDD_MONTEALTCOMPARE", 404, 170, 22},
    {832, 836, 10, "IDD_MONTEANALYSIS", 362, 234, 63}, {847, 848, 10, nullptr, 300, 224, 17},
    {849, 850, 10, "QUELP Passage", 199, 84, 4},
};

// Null when `id` is not a dialog resource.
const kitDialogLayout *findLayout(int id) { return static_cast<const kitDialogLayout *>(zAppFindResource(id, RES_DIALOG)); }

// The control table ends at a record with neither a class code nor a class name; ids of -1 are
// kept, in table order.
std::vector<int> recordIds(const kitDialogLayout *l)
{
    std::vector<int> ids;
    for (const kitControlRecord *c = l->controls; c->classCode != 0 || c->className != nullptr; ++c)
        ids.push_back(c->id);
    return ids;
}

TEST(Resources, LayoutsHaveTheirCaptionsSizesFontsAndControlCounts)
{
    int seen = 0;
    for (const LayoutCase &c : layoutCases) {
        SCOPED_TRACE(c.id);
        const kitDialogLayout *l = findLayout(c.id);
        ASSERT_NE(l, nullptr);
        ++seen;
        EXPECT_EQ(l->id, c.id);
        if (c.caption) {
            EXPECT_STREQ(l->caption, c.caption);
        }
        EXPECT_EQ(l->cx, c.cx);
        EXPECT_EQ(l->cy, c.cy);
        EXPECT_EQ(kitControlCount(l), c.controls);
        EXPECT_EQ(l->menuId, -1);
        EXPECT_EQ(l->reserved, 0);
        // Two layouts break the font rule: 400 has no font at all and 819 uses 8-point "MS Sans
        // Serif"; every other one uses "Helv".
        if (c.id == 400) {
            EXPECT_EQ(l->fontName, nullptr);
        } else if (c.id == 819) {
            EXPECT_STREQ(l->fontName, "MS Sans Serif");
            EXPECT_EQ(l->pointSize, 8);
        } else {
            EXPECT_STREQ(l->fontName, "Helv");
            EXPECT_EQ(l->pointSize, c.points);
        }
        // A pair must be the same dialog in 8 points: same caption or none, same size in dialog
        // units and the same control ids in the same order.
        if (c.pair) {
            ++seen;
            const kitDialogLayout *p = findLayout(c.pair);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->pointSize, 8);
            EXPECT_STREQ(p->fontName, "Helv");
            // Both captioned or both captionless, so the string compare below never meets a null
            // on one side.
            EXPECT_EQ(p->caption == nullptr, l->caption == nullptr);
            if (l->caption) {
                EXPECT_STREQ(p->caption, l->caption);
            }
            EXPECT_EQ(p->cx, l->cx);
            EXPECT_EQ(p->cy, l->cy);
            EXPECT_EQ(recordIds(p), recordIds(l));
        }
    }
    // Counts each layout and each pair once, so it must match the 39 dialogs of the table.
    EXPECT_EQ(seen, 39);
}

TEST(Resources, ControlIdsOfTheLayouts)
{
    struct { int id; std::vector<int> ids; } cases[] = {
        {302, {306, 1, 305}}, {303, {304}}, {400, {2, 101, 102, 103}}, {815, {1, 2, 817, 816}},
        {819, {1, 2}}, {821, {770, 771}}, {822, {770, 771, 772}}, {823, {}}, {824, {770, 771}},
        {828, {650, 640, 706, 710}}, {829, {-1, 707, 712, 706}}, {849, {-1, -1, 760, 710}},
        {600, {770, 771, 607, 620, 630, 621, 631, 640, 641, 642, 650, 651, 652, 643, 653, 680, 609,
               711, 713, 708, 712, 707, 706, 710}},
    };
    for (auto &c : cases) {
        std::vector<int> got = recordIds(findLayout(c.id));
        // Only layout 600 is compared as a set of ids; the cases are taken by non-const reference
        // so its expected list can be sorted in place.
        if (c.id == 600) {
            std::sort(got.begin(), got.end());
            std::sort(c.ids.begin(), c.ids.end());
        }
        EXPECT_EQ(got, c.ids) << c.id;
    }
    // The About box: sixteen texts (the version goes into 760) and OK 710.
    std::vector<int> about = recordIds(findLayout(847));
    // Of the About box only OK (710) and the version text (760) are pinned, each appearing exactly
    // once.
    EXPECT_EQ(std::count(about.begin(), about.end(), 710), 1);
    EXPECT_EQ(std::count(about.begin(), about.end(), 760), 1);
    const kitDialogLayout *f = findLayout(849);
    EXPECT_STREQ(f->controls[0].text, "QUELP Passage has encountered a fatal error.");
    EXPECT_STREQ(f->controls[1].text, "For more information, see the file quelp1.stderr or the file");
    // Controls 0 to 2 of layout 849 are its three fixed lines of text, read straight from the
    // table.
    EXPECT_STREQ(f->controls[2].text, "quelp1XXXXXX.logfile");
    EXPECT_STREQ(findLayout(829)->controls[0].text, "Save all edited data before changing directory?");
}

// Id -1 marks controls the code never addresses and may repeat (829 and 849 hold several); any
// other id must be unique within its layout.
TEST(Resources, NoLayoutRepeatsAnAddressedControlId)
{
    for (int id : resourceIds(RES_DIALOG)) {
        std::vector<int> ids = recordIds(findLayout(id));
        std::multiset<int> addressed;
        for (int i : ids)
            if (i != -1) addressed.insert(i);
        for (int i : addressed)
            EXPECT_EQ(addressed.count(i), 1u) << "layout " << id << " control " << i;
    }
}

// Builds every dialog through zDialogFrame and checks the built controls against the table they
// came from.
TEST(Resources, EveryLayoutBuildsWithExactlyItsControlIdsInBothSizes)
{
    kitInit();
    for (int id : resourceIds(RES_DIALOG)) {
        SCOPED_TRACE(id);
        const kitDialogLayout *l = findLayout(id);
        zDialogFrame d(nullptr, zResId(id));
        ASSERT_TRUE(d.valid());
        // The built dialog lists the same ids, -1 included, in table order.
        EXPECT_EQ(d.controlIds(), recordIds(l));
        EXPECT_FALSE(d.isVisible()); // the layout's visible bit is not obeyed
        for (int cid : recordIds(l))
            if (cid != -1) {
                EXPECT_NE(d.control(cid), nullptr) << cid;
            }
        // The layout size in dialog units, converted with the dialog's own font, must be exactly
        // its client area in pixels.
        zPoint size = d.duToPixels(l->cx, l->cy);
        EXPECT_EQ(d.getClientRect().width(), size.x);
        EXPECT_EQ(d.getClientRect().height(), size.y);
        // Controls lie inside the dialog.
        for (const kitControlRecord *c = l->controls; c->classCode || c->className; ++c) {
            EXPECT_GE(c->x, 0) << c->id;
            EXPECT_GE(c->y, 0) << c->id;
            EXPECT_LE(c->x + c->cx, l->cx) << c->id;
            EXPECT_LE(c->y + c->cy, l->cy) << c->id;
        }
    }
    // A 10-point layout is larger on screen than its 8-point pair.
    zDialogFrame big(nullptr, zResId(827)), small(nullptr, zResId(837));
    EXPECT_GT(big.getClientRect().width(), small.getClientRect().width());
    EXPECT_GT(big.getClientRect().height(), small.getClientRect().height());
    // A number with no layout gives an invalid frame with no controls rather than failing to
    // construct.
    zDialogFrame missing(nullptr, zResId(999));
    EXPECT_FALSE(missing.valid());
    EXPECT_TRUE(missing.controlIds().empty());
}

// Writes a picture of three layouts into the build directory for a person to look at; only the
// grab itself is checked.
TEST(Resources, ScreenshotOfALayoutForReview)
{
    kitInit();
    for (int id : {600, 827, 849}) {
        zDialogFrame d(nullptr, zResId(id));
        d.show();
        std::string path = std::string(QUELP_BINARY_DIR) + "/layout-" + std::to_string(id) + ".png";
        EXPECT_TRUE(kitGrab(&d, path.c_str())) << path;
    }
}

} // namespace

namespace {

// Draws every bitmap onto one white sheet in two columns and saves it for a person to look at.
TEST(Resources, SheetOfBitmapsForReview)
{
    kitInit();
    QImage sheet(400, 420, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    int y = 4;
    for (int id : {100, 102, 103, 104, 105, 106, 410, 411, 528, 538, 111, 112, 113, 114, 115, 116, 117, 118, 119, 703}) {
        zBitmap b(id);
        p.drawImage(4, y, b.image());
        // The left column steps by the bitmap's height plus 2, at least 22 pixels: a 22-high
        // bitmap moves y on by 24.
        y += b.height() + 2 > 22 ? b.height() + 2 : 22;
        // The left column stops once y passes 380, near the foot of the 420-pixel sheet.
        if (y > 380) break;
    }
    int x = 200;
    y = 4;
    // The right column starts at x 200 and steps by each bitmap's height plus 4, with no minimum.
    for (int id : {107, 108, 8000, 8001, 8004, 8006, 8002, 8003, 8005, 8007}) {
        zBitmap b(id);
        p.drawImage(x, y, b.image());
        y += b.height() + 4;
    }
    p.end();
    std::string path = std::string(QUELP_BINARY_DIR) + "/bitmaps.png";
    EXPECT_TRUE(sheet.save(QString::fromStdString(path), "PNG"));
}

} // namespace
