/*
 * Tests for finding and cutting a QR symbol out of a picture. They cover FindFirstDarkPixel's scan
 * order and limits, the side CropSymbol measures, its 1-bit output and copied pixels,
 * CropSymbolFile on every BMP depth and on unusable files, and the file name QrBitmapPath builds.
 * Each test picture comes from pictureWith, which paints inclusive dark rectangles on a white
 * square, so every expected crop follows from the rectangle coordinates. The file tests write BMP
 * images with the shared writer into a temporary folder and then crop them.
 */
#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "qr/address_qr.h"

namespace tarvelle::qr {
namespace {

using testing::BmpLayout;
using testing::makeBmp;
using testing::TempDir;

// A single pixel is written with equal left and right and equal top and bottom, as in {10, 300,
// 10, 300}.
struct Rect {
    int left, top, right, bottom;  // inclusive
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// Builds a side × side, 24-bit, white picture and paints every listed rectangle black. Overlapping
// rectangles just paint black again.
Bitmap pictureWith(std::vector<Rect> dark, int side = 400) {
    Bitmap b = Bitmap::create(side, side, 24, kWhite);
    for (const Rect& r : dark)
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) b.setPixel(x, y, kBlack);
    return b;
}

// A finder-like mark: a 260-pixel frame 20 pixels thick from 70 to 329, and
// a block in the middle.
const std::vector<Rect> kSymbol = {{70, 70, 329, 89},
                                   {70, 310, 329, 329},
                                   {70, 70, 89, 329},
                                   {310, 70, 329, 329},
                                   {150, 150, 199, 179}};

// The expected points show the scan runs column by column. Column 10's pixel at y = 300 wins over
// column 11's at y = 0. Only x and y below 400 are looked at, so dark pixels at x = 400 or y = 400
// in a 500-pixel picture give no result.
TEST(FindFirstDarkPixel, ScansColumnByColumnWithinTheFirst400) {
    EXPECT_EQ(FindFirstDarkPixel(pictureWith({{10, 300, 10, 300}, {11, 0, 11, 0}})),
              (Point{10, 300}));
    EXPECT_EQ(FindFirstDarkPixel(pictureWith({{399, 399, 399, 399}})), (Point{399, 399}));
    EXPECT_EQ(FindFirstDarkPixel(pictureWith({{400, 0, 450, 0}, {0, 400, 0, 450}}, 500)),
              std::nullopt);
    EXPECT_EQ(FindFirstDarkPixel(pictureWith({})), std::nullopt);
    EXPECT_EQ(FindFirstDarkPixel(Bitmap()), (Point{0, 0}));  // an empty bitmap reads 0
}

// The kSymbol frame spans 70..329 on both axes, so the crop is 329 - 70 + 1 = 260 pixels square.
// It starts at (70, 70) and is a 1-bit picture with black at table index 0.
TEST(CropSymbol, CutsTheSymbolOutOfItsMargin) {
    const Bitmap picture = pictureWith(kSymbol);
    const Bitmap cropped = CropSymbol(picture);
    ASSERT_EQ(cropped.width(), 260);
    ASSERT_EQ(cropped.height(), 260);
    EXPECT_EQ(cropped.bitsPerPixel(), 1);
    EXPECT_EQ(cropped.colourTable(), (std::vector<Colour>{kBlack, kWhite}));
    // Every cropped pixel must match the source shifted by the corner (70, 70). ASSERT stops at
    // the first mismatch and prints its coordinates.
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 260; ++x)
            ASSERT_EQ(cropped.pixel(x, y), picture.pixel(70 + x, 70 + y)) << x << ", " << y;
}

// The side is one more than the largest offset at which both the corner's
// row and its column are dark, whatever lies between.
TEST(CropSymbol, MeasuresTheSide) {
    struct Case {
        const char* name;
        std::vector<Rect> dark;
        int side;
    };
    // Worked cases, with the corner being the first dark pixel. In the first, the corner is (50,
    // 50): its row is dark at offsets 0..6 and 93..99, and its column at 0..6 and 90..99. The
    // largest shared offset is 99, so the side is 100. In the fourth, the row is dark only at 0
    // and 80 and the column only at 0 and 70, so the side is 1.
    const std::vector<Case> cases = {
        {"gaps in row and column", {{50, 50, 56, 56}, {143, 50, 149, 50}, {50, 140, 50, 149}}, 100},
        {"column shorter than row", {{50, 50, 149, 50}, {50, 50, 50, 99}}, 50},
        {"one lone pair far out", {{20, 20, 20, 20}, {100, 20, 100, 20}, {20, 100, 20, 100}}, 81},
        {"row and column dark at different offsets",
         {{20, 20, 20, 20}, {100, 20, 100, 20}, {20, 90, 20, 90}},
         1},
        {"corner at x = 350", {{350, 100, 399, 399}}, 50},
        {"corner at x = 350, symbol beyond 400", {{350, 100, 460, 460}}, 50},
        {"corner at y = 390", {{10, 390, 200, 399}}, 10},
        {"no dark pixel", {}, 0},
    };
    // Pictures are 480 wide so the corner-at-350 cases can reach past 400. With the block running
    // to 460 the expected side is still 50, the same as when it stops at 399, so pixels from 400
    // on play no part in the measure.
    for (const auto& c : cases) {
        const Bitmap cropped = CropSymbol(pictureWith(c.dark, 480));
        EXPECT_EQ(cropped.width(), c.side) << c.name;
        EXPECT_EQ(cropped.height(), c.side) << c.name;
    }
    // No dark pixel at all: a 0 × 0 picture, which is still a whole file.
    const std::string none = CropSymbol(pictureWith({})).fileImage();
    // 62 bytes is a 14-byte file header, a 40-byte info header and two 4-byte table entries, with
    // no pixel rows.
    EXPECT_EQ(none.size(), 62u);
}

// Writes kSymbol at each depth twice. With the core flag the height is positive, so rows run
// bottom-up. Without it the height is negative, so rows run top-down. CropSymbolFile must give the
// same 260-pixel crop from every file.
TEST(CropSymbolFile, EveryDepthGivesTheSameCrop) {
    TempDir dir;
    const Bitmap reference = pictureWith(kSymbol);
    for (int bits : {1, 4, 8, 16, 24, 32})
        for (bool core : {false, true}) {
            BmpLayout layout(400, core ? 400 : -400, bits, core);
            // Light pixels alternate white and red, where the depth allows.
            const bool red = bits != 1;
            if (bits <= 8) {
                layout.table = red ? std::vector<Colour>{kWhite, rgb(255, 0, 0), kBlack}
                                   : std::vector<Colour>{kWhite, kBlack};
                // For example, a 4-bit file with the core flag gets 16 entries, padded with
                // value-initialised colours.
                if (core) layout.table.resize(std::size_t{1} << bits);  // always a full table
            }
            // Index of black in the table: red takes index 1 whenever the depth is above 1, which
            // moves black to 2.
            const std::uint32_t darkIndex = red ? 2 : 1;
            const std::string file = makeBmp(layout, [&](int x, int y) {
                const bool dark = reference.pixel(x, y) == kBlack;
                // Light pixels whose x + y is odd are painted red when red is used.
                const bool odd = red && (x + y) % 2;
                if (bits <= 8) return dark ? darkIndex : odd ? 1u : 0u;
                return dark ? kBlack : odd ? rgb(255, 0, 0) : kWhite;
            });
            const auto path = dir.path() / "picture.bmp";
            testing::writeFile(path, file);
            const Bitmap cropped = CropSymbolFile(path.string());
            EXPECT_EQ(cropped.width(), 260) << bits << (core ? " core" : "");
            // Red is nearer to black than to white.
            EXPECT_EQ(cropped.pixel(30, 31), red ? kBlack : kWhite) << bits;
            EXPECT_EQ(cropped.pixel(30, 30), kWhite) << bits;
            EXPECT_EQ(cropped.pixel(0, 0), kBlack) << bits;
        }
}

// Without a usable file every pixel reads dark: a black 399 × 399 square.
TEST(CropSymbolFile, NoUsableFileGivesABlackSquare) {
    // Three unusable inputs: a file that does not exist, a 24-bit file that patched alters at byte
    // 30, and only the first 5000 bytes of a file. Byte 30 is where an info-header BMP keeps its
    // compression field.
    TempDir dir;
    const auto compressed = dir.path() / "compressed.bmp";
    testing::writeFile(compressed, testing::patched(makeBmp(BmpLayout(400, 400, 24),
                                                            [](int, int) { return kWhite; }),
                                                    30, 1, 4));
    const auto truncated = dir.path() / "truncated.bmp";
    testing::writeFile(truncated, makeBmp(BmpLayout(400, 400, 24), [](int, int) {
                                      return kWhite;
                                  }).substr(0, 5000));
    for (const auto& path : {dir.path() / "missing.bmp", compressed, truncated}) {
        const Bitmap cropped = CropSymbolFile(path.string());
        ASSERT_EQ(cropped.width(), 399) << path;
        EXPECT_EQ(cropped.pixel(0, 0), kBlack);
        EXPECT_EQ(cropped.pixel(398, 398), kBlack);
        EXPECT_EQ(cropped.pixel(200, 100), kBlack);
    }
}

// The file name follows the folder after one separator. Folder names with non-ASCII characters,
// including characters outside the basic plane, pass through unchanged.
TEST(QrBitmapPath, InTheFolderUnderItsChineseName) {
    EXPECT_EQ(QrBitmapPath("/opt/tarvelle"), "/opt/tarvelle/二维码图片.bmp");
    EXPECT_EQ(QrBitmapPath("/home/用户😀/.cache/tarvelle"),
              "/home/用户😀/.cache/tarvelle/二维码图片.bmp");
}

}  // namespace
}  // namespace tarvelle::qr
