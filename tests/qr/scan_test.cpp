// The symbols read back with a real decoder, as a phone would read them off
// the screen.

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "bmp_writer.h"
#include "qr/address_qr.h"
#include "qr/qr_library.h"
#include "text/codepage.h"

namespace tarvelle::qr {
namespace {

using testing::TempDir;
using text::operator""_gbk;

// Side of the picture box. scanAsShown centres smaller images in it and shrinks larger ones to fit
// it.
constexpr int kBox = 300;

// Reads a side × side buffer of 8-bit luminance, stored row by row, with QR as the only format
// allowed. The buffer must hold at least side * side bytes.
ZXing::Result scan(const std::vector<std::uint8_t>& lum, int side) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    return ZXing::ReadBarcode({lum.data(), side, side, ZXing::ImageFormat::Lum}, hints);
}

// Exact black becomes 0 and every other colour 255, so only pure black counts as a module.
std::vector<std::uint8_t> luminance(const Bitmap& b) {
    std::vector<std::uint8_t> lum;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) lum.push_back(b.pixel(x, y) == kBlack ? 0 : 255);
    return lum;
}

// The picture as the 300 × 300 picture box shows it: centred on a light
// ground, shrunk (averaging) when it is larger than the box.
ZXing::Result scanAsShown(const text::Bytes& image) {
    Bitmap b;
    // A failed load or a non-square picture gives a default Result, which callers see as invalid
    // with no bytes.
    if (!b.loadFromBytes(image) || b.width() != b.height()) return {};
    const int side = b.width();
    // Example: a 330-pixel picture is shown at 300 with offset 0. A 240-pixel one keeps 240 and
    // sits 30 pixels in from every side.
    const int shown = std::min(side, kBox);
    const int offset = (kBox - shown) / 2;
    std::vector<std::uint8_t> lum(kBox * kBox, 255);
    for (int y = 0; y < shown; ++y)
        for (int x = 0; x < shown; ++x) {
            int sum = 0, count = 0;
            // Each shown pixel averages the source block from x * side / shown up to, not
            // including, (x + 1) * side / shown. Since side >= shown, every block is at least one
            // pixel wide, so count is never 0. For side 330 the blocks are one or two pixels wide.
            for (int sy = y * side / shown; sy < (y + 1) * side / shown; ++sy)
                for (int sx = x * side / shown; sx < (x + 1) * side / shown; ++sx, ++count)
                    sum += b.pixel(sx, sy) == kBlack ? 0 : 255;
            lum[static_cast<std::size_t>((offset + y) * kBox + offset + x)] =
                static_cast<std::uint8_t>(sum / count);
        }
    return scan(lum, kBox);
}

// Copies the decoded raw bytes rather than text, so double-byte code-page content compares byte
// for byte.
std::string bytesOf(const ZXing::Result& r) { return {r.bytes().begin(), r.bytes().end()}; }

// The folder the picture is drawn in, with a name that code page 936 cannot
// spell: the path is the system's own.
struct RunDir {
    TempDir temp;
    // Declared after temp so that temp exists when this path is built; members are initialised in
    // declaration order.
    std::filesystem::path path = temp.path() / "运行目录😀";
    // Created empty so that isEmpty can show no file was left behind by drawing.
    RunDir() { std::filesystem::create_directory(path); }
    std::string folder() const { return path.string(); }
    bool isEmpty() const { return std::filesystem::is_empty(path); }
};

// Each address becomes a picture in the run folder, is scanned as the box shows it, and must
// decode to the expected bytes. Those bytes are the address unchanged, or with zhushou replaced
// when a key is given, or cut to its first 120 bytes.
TEST(AddressQr, ThePictureReadsBackAsTheEncodedBytes) {
    const std::string plain = "http://portal.example/plus/view.php?aid=565&list=1";
    const std::string long150 =
        "http://portal.example/plus/view.php?aid=565&list=1&q=" + std::string(150 - 53, 'x');
    const text::Text chinese = "http://门户.example/文章/视频?标题=二维码图片&页=第一页"_gbk;
    // 119 ASCII bytes, then a double-byte character: the cut keeps its lead byte.
    const text::Text leadAt120 = text::Text(std::string(119, 'a')) + "文章"_gbk;
    struct Case {
        const char* name;
        text::Text address;
        text::Text identityKey;
        std::string encoded;
    };
    const std::vector<Case> cases = {
        {"plain", plain, "", plain},
        {"zhushou kept without a key", "http://p.example/plus/view.php?aid=565&zhushou=1&list=1",
         "", "http://p.example/plus/view.php?aid=565&zhushou=1&list=1"},
        {"zhushou replaced with a key", "http://p.example/plus/view.php?aid=565&ZHUSHOU=1&list=1",
         "k9", "http://p.example/plus/view.php?aid=565&myfriends=1&list=1"},
        {"cut at 120 bytes", long150, "", long150.substr(0, 120)},
        {"double-byte characters", chinese, "", chinese.str()},
        {"cut through a double-byte character", leadAt120, "", leadAt120.str().substr(0, 120)},
    };
    RunDir run;
    for (const auto& c : cases) {
        const AddressQrPicture picture =
            MakeAddressQrPicture(c.address, c.identityKey, run.folder());
        // The picture comes back as bytes, and an empty folder shows no BMP file survived the
        // call.
        EXPECT_TRUE(run.isEmpty()) << c.name;
        const ZXing::Result r = scanAsShown(picture.image);
        ASSERT_TRUE(r.isValid()) << c.name;
        EXPECT_EQ(bytesOf(r), c.encoded) << c.name;

        // Shown unscaled in the box, at most version 6, with every module the
        // same whole number of pixels, at least six.
        const auto symbol = encodeSymbol(c.encoded, 0, 4);
        ASSERT_TRUE(symbol);
        EXPECT_LE(picture.side, kBox) << c.name;
        // For instance, a 29-module symbol drawn at 290 pixels gives 10 pixels per module and fits
        // the 300-pixel box.
        EXPECT_EQ(picture.side % symbol->modules, 0) << c.name;
        EXPECT_LE(symbol->version, 6) << c.name;
        EXPECT_GE(picture.side / symbol->modules, 6) << c.name;
    }
}

// The address is passed by reference. It comes back cut to 120 bytes when longer and unchanged
// when already short. The call with default arguments also leaves the folder empty.
TEST(AddressQr, MakeAddressQrImageHandsBackTheCutText) {
    RunDir run;
    text::Text address(std::string(150, 'h'));
    const text::Bytes image = MakeAddressQrImage(run.folder(), address, std::nullopt, 4, 0.18);
    EXPECT_EQ(address.str(), std::string(120, 'h'));
    EXPECT_EQ(bytesOf(scanAsShown(image)), std::string(120, 'h'));

    text::Text shortAddress = "http://a.example/";
    MakeAddressQrImage(run.folder(), shortAddress);
    EXPECT_EQ(shortAddress, "http://a.example/");
    EXPECT_TRUE(run.isEmpty());
}

// Out-of-range settings are clamped, so every call still gives a symbol.
TEST(AddressQr, OutOfRangeSettingsStillGiveASymbol) {
    RunDir run;
    struct Case {
        std::optional<int> version, level;
        std::optional<double> appearance;
    };
    // The cases cover values below range, far above range, the largest version with level 4, all
    // values unset, an appearance just above 0.26, and a NaN appearance. Each must still scan back
    // to the address.
    for (const auto& c : {Case{-5, -1, -3.0}, Case{99, 99, 99.0}, Case{40, 4, 0.26},
                          Case{{}, {}, {}}, Case{0, 2, 0.2600000999}, Case{0, 4, std::nan("")}}) {
        text::Text address = "http://portal.example/?aid=1";
        const ZXing::Result r = scanAsShown(
            MakeAddressQrImage(run.folder(), address, c.version, c.level, c.appearance));
        EXPECT_EQ(bytesOf(r), address.str());
    }
    EXPECT_TRUE(run.isEmpty());
}

// The file the library writes meets what the crop relies on: 400 × 400,
// uncompressed, dark exactly 0 and everything else white, a square symbol on
// a light margin; it reads back at every level and every depth.
TEST(QrLibrary, FileAtEveryLevelAndDepth) {
    TempDir dir;
    const std::string path = (dir.path() / "symbol.bmp").string();
    const std::string message = "http://portal.example/plus/view.php?aid=565&myfriends=1&list=1";
    const char* const letters[] = {"L", "M", "Q", "H"};
    // Levels 0..3 ask for a fixed level and 4 for the best one. Depth 0 is expected to write a
    // 1-bit file.
    for (int level = 0; level <= 4; ++level)
        for (int bits : {0, 1, 4, 8, 16, 24, 32}) {
            // These calls set shared state that QRSaveAsBMP then reads, so every setting is given
            // again on each pass.
            QRSetMessage(message.c_str());
            QRSetBackColor(255, 255, 255);
            QRSetBarColor(0, 0, 0);
            QRConfigure(0, level, 5);
            QRAppearance(0.18, 1, bits);
            QRSetSize(400, 400);
            ASSERT_EQ(QRSaveAsBMP(path.c_str()), 1);

            Bitmap file;
            ASSERT_TRUE(file.load(path));
            ASSERT_EQ(file.width(), 400);
            ASSERT_EQ(file.height(), 400);
            EXPECT_EQ(file.bitsPerPixel(), bits == 0 ? 1 : bits);
            // The bounds start inverted so that the first black pixel sets all four.
            int darkLeft = 400, darkRight = -1, darkTop = 400, darkBottom = -1;
            for (int y = 0; y < 400; ++y)
                for (int x = 0; x < 400; ++x) {
                    const Colour c = file.pixel(x, y);
                    ASSERT_TRUE(c == kBlack || c == kWhite) << std::hex << c;
                    if (c != kBlack) continue;
                    darkLeft = std::min(darkLeft, x), darkRight = std::max(darkRight, x);
                    darkTop = std::min(darkTop, y), darkBottom = std::max(darkBottom, y);
                }
            // Columns and rows 0..71 and 328..399 must hold no black, which keeps a light margin
            // of at least 72 pixels on every side.
            EXPECT_GE(darkLeft, 72);
            EXPECT_GE(darkTop, 72);
            EXPECT_LE(darkRight, 400 - 73);
            EXPECT_LE(darkBottom, 400 - 73);

            const auto symbol = encodeSymbol(message, 0, level);
            ASSERT_TRUE(symbol);
            const Bitmap cropped = CropSymbol(file);
            // The crop side must equal the black bounding box on both axes and be a whole multiple
            // of the module count.
            EXPECT_EQ(cropped.width(), darkRight - darkLeft + 1);
            EXPECT_EQ(cropped.width(), darkBottom - darkTop + 1);
            EXPECT_EQ(cropped.width() % symbol->modules, 0);

            const ZXing::Result r = scan(luminance(file), 400);
            ASSERT_TRUE(r.isValid()) << level << " " << bits;
            EXPECT_EQ(bytesOf(r), message);
            // ZXing reports the level as a letter. symbol->level indexes L, M, Q and H, which also
            // requires level 4 to resolve to one of 0..3.
            EXPECT_EQ(r.ecLevel(), letters[symbol->level]) << level;
        }
}

// With whole modules off and no quiet zone, the expected 320 is 400 less 40 on each side, which
// the stretched symbol fills.
TEST(QrLibrary, StretchedModulesFillTheSpaceInsideTheMargin) {
    QrSettings s;
    s.message = "http://portal.example/";
    s.wholeModules = 0;
    s.margin = 0.1;
    s.quietZone = 0;
    const Bitmap picture = drawQrSymbol(s);
    const Bitmap cropped = CropSymbol(picture);
    EXPECT_EQ(cropped.width(), 320);
    EXPECT_EQ(bytesOf(scan(luminance(picture), 400)), s.message);
}

TEST(QrLibrary, LevelsAndVersions) {
    // For each length, level 4 must use the same version as level 0, and every higher fixed level
    // must need a larger version. So level 4 picks the highest level that fits the smallest
    // version.
    for (std::size_t length : {1u, 10u, 40u, 80u, 120u}) {
        const std::string message(length, 'u');
        const auto lowest = encodeSymbol(message, 0, 0);
        ASSERT_TRUE(lowest);
        for (int level = 0; level <= 3; ++level)
            EXPECT_EQ(encodeSymbol(message, 0, level)->level, level);
        // Level 4: the smallest symbol, with as much error correction as it holds.
        const auto best = encodeSymbol(message, 0, 4);
        EXPECT_EQ(best->version, lowest->version) << length;
        for (int higher = best->level + 1; higher <= 3; ++higher)
            EXPECT_GT(encodeSymbol(message, 0, higher)->version, best->version) << length;
    }
    // A requested version is kept when the message fits, and 41 becomes 40. An empty message or
    // one of 3000 bytes gives no symbol.
    EXPECT_EQ(encodeSymbol("u", 10, 0)->version, 10);
    EXPECT_EQ(encodeSymbol("u", 41, 0)->version, 40);
    EXPECT_EQ(encodeSymbol(std::string(200, 'u'), 1, 0)->version, 9);  // grows to fit
    EXPECT_FALSE(encodeSymbol("", 0, 0));
    EXPECT_FALSE(encodeSymbol(std::string(3000, 'u'), 0, 0));
}

// When nothing can be drawn no file is left, not even an older one, and the
// button gets the black square.
TEST(QrLibrary, FailureLeavesNoFile) {
    // An older picture is planted first, so each failing save can be seen to remove it.
    RunDir run;
    const std::string path = QrBitmapPath(run.folder());
    const std::filesystem::path osPath(path);
    Bitmap old = Bitmap::create(400, 400, 1, kWhite);
    old.setPixel(100, 100, kBlack);
    testing::writeFile(osPath, old.fileImage());

    // An empty message makes the save return 0 and delete the existing file.
    QRSetMessage("");
    EXPECT_EQ(QRSaveAsBMP(path.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(osPath));

    testing::writeFile(osPath, old.fileImage());
    text::Text empty;
    Bitmap picture;
    // An empty address still yields bytes: the 399-square black picture, with no file left.
    ASSERT_TRUE(picture.loadFromBytes(MakeAddressQrImage(run.folder(), empty, {}, 4, 0.18)));
    EXPECT_EQ(picture.width(), 399);
    EXPECT_EQ(picture.pixel(200, 200), kBlack);
    EXPECT_TRUE(run.isEmpty());

    QRSetMessage("x");
    // A zero width, and then a depth of 2, which is not among the depths written above, each make
    // the save fail.
    QRSetSize(0, 400);
    EXPECT_EQ(QRSaveAsBMP(path.c_str()), 0);
    QRSetSize(400, 400);
    QRAppearance(0.18, 1, 2);
    EXPECT_EQ(QRSaveAsBMP(path.c_str()), 0);
    EXPECT_TRUE(run.isEmpty());

    // A directory that happens to bear the name is not the tool's to delete.
    std::filesystem::create_directory(osPath);
    text::Text address = "http://portal.example/";
    // With a directory at the file's path, the picture still comes back as the black square, and
    // the directory stays.
    ASSERT_TRUE(picture.loadFromBytes(MakeAddressQrImage(run.folder(), address, {}, 4, 0.18)));
    EXPECT_EQ(picture.width(), 399);
    EXPECT_TRUE(std::filesystem::is_directory(osPath));
}

TEST(QrMessageForAddress, ReplacesZhushouOnlyWithAKeyAndCutsAt120) {
    const text::Text tail = "/plus/view.php?aid=565&zhushou=1&list=1";
    struct Case {
        const char* name;
        text::Text address, key, expected;
    };
    const std::string lead = "\xB0";  // a lead byte: takes the following 'z' as its pair
    // Matching ignores case. zhuzhushoushou has one match at offset 3. A match that would start on
    // the trail byte of a double-byte character is skipped. The 120-byte cut comes after
    // replacement: 110 + 9 = 119 bytes is kept whole, while 115 + 9 = 124 bytes keeps only
    // "myfri".
    const std::vector<Case> cases = {
        {"no key", "http://p.example" + tail, "", "http://p.example" + tail},
        {"key", "http://p.example" + tail, "key",
         "http://p.example/plus/view.php?aid=565&myfriends=1&list=1"},
        {"capitals", "http://p.example/?ZHUSHOU=1&ZhuShou=2", "key",
         "http://p.example/?myfriends=1&myfriends=2"},
        {"back to back", "zhushouzhushou", "key", "myfriendsmyfriends"},
        {"not re-examined", "zhuzhushoushou", "key", "zhumyfriendsshou"},
        {"inside a double-byte character", lead + "zhushou", "key", lead + "zhushou"},
        {"after a double-byte character", "文"_gbk + "zhushou", "key", "文"_gbk + "myfriends"},
        {"cut after the replacement", std::string(110, 'a') + "zhushou", "key",
         std::string(110, 'a') + "myfriends" + ""},
        {"cut at 120", std::string(115, 'a') + "zhushou", "key", std::string(115, 'a') + "myfri"},
        {"empty", "", "key", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QrMessageForAddress(c.address, c.key), c.expected) << c.name;
}

}  // namespace
}  // namespace tarvelle::qr
