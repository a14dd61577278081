/*
 * Turns an address into a cropped QR picture. The message is cut to 120 bytes, the QR library
 * draws a 400 × 400 BMP into a temporary file, the file is read back, the symbol is cut out from
 * its first dark pixel, and the file is deleted. The library's setters are all called before it
 * saves.
 */
#include "qr/address_qr.h"

#include <algorithm>

#include "platform/files.h"
#include "qr/qr_library.h"
#include "text/primitives.h"

namespace tarvelle::qr {

namespace {

constexpr int kPictureSide = 400;
constexpr int kScanLimit = 399;
constexpr double kAppearanceTolerance = 0.0000001;

Bitmap makeAddressQrBitmap(const std::string& folder, text::Text& text, std::optional<int> version,
                           std::optional<int> level, std::optional<double> appearance) {
    if (text.size() > kMaxQrMessageBytes) text = text::LeftOf(text, kMaxQrMessageBytes);
    const int v = std::clamp(version.value_or(0), 0, 40);
    const int l = std::clamp(level.value_or(0), 0, 4);
    double a = appearance.value_or(0.02);
    // With the tolerance, 0.0200000001 stays as given, while 0.01 becomes 0.02 and 0.3 becomes
    // 0.26.
    if (a - 0.02 < -kAppearanceTolerance) a = 0.02;
    if (a - 0.26 > kAppearanceTolerance) a = 0.26;

    const std::string path = QrBitmapPath(folder);
    QRSetMessage(text.c_str());
    QRSetBackColor(255, 255, 255);
    QRSetBarColor(0, 0, 0);
    QRConfigure(v, l, 5);
    QRAppearance(a, 1, 0);
    QRSetSize(kPictureSide, kPictureSide);
    QRSaveAsBMP(path.c_str());

    // The crop reads the saved file, so it has to come after the save and before the delete.
    Bitmap cropped = CropSymbolFile(path);

    platform::DeleteFileA(path);
    return cropped;
}

}  // namespace

std::optional<Point> FindFirstDarkPixel(const Bitmap& bitmap) {
    for (int x = 0; x <= kScanLimit; ++x)
        for (int y = 0; y <= kScanLimit; ++y)
            if (bitmap.pixel(x, y) == 0) return Point{x, y};
    return std::nullopt;
}

Bitmap CropSymbol(const Bitmap& picture) {
    const Point corner = FindFirstDarkPixel(picture).value_or(Point{});
    int side = 0;
    // For an all-dark picture the corner is (0, 0) and no break fires before i = 399, so side is
    // 399. With the corner at (10, 20) the break comes at i = 380, which caps side at 380.
    for (int i = 1; i <= kScanLimit; ++i) {
        if (picture.pixel(corner.x + i - 1, corner.y) == 0 &&
            picture.pixel(corner.x, corner.y + i - 1) == 0)
            side = i;
        if (corner.x + i - 1 >= kScanLimit || corner.y + i - 1 >= kScanLimit) break;
    }
    // A 1-bit bitmap with the default black-and-white table, so copy maps each source colour to
    // index 0 or 1.
    Bitmap cropped = Bitmap::create(side, side, 1, kBlack);
    copy(picture, corner.x, corner.y, side, side, cropped, 0, 0);
    return cropped;
}

Bitmap CropSymbolFile(const std::string& path) {
    Bitmap picture = Bitmap::create(kPictureSide, kPictureSide, 1, kBlack);
    picture.load(path);
    return CropSymbol(picture);
}

std::string QrBitmapPath(const std::string& folder) {
    return platform::JoinPath(folder, "二维码图片.bmp");
}

text::Bytes MakeAddressQrImage(const std::string& folder, text::Text& text,
                               std::optional<int> version, std::optional<int> level,
                               std::optional<double> appearance) {
    return makeAddressQrBitmap(folder, text, version, level, appearance).fileImage();
}

text::Text QrMessageForAddress(const text::Text& addressBarText, const text::Text& identityKey) {
    text::Text message = addressBarText;
    if (!identityKey.empty())
        message = text::SubstituteText(message, "zhushou", "myfriends", 1, -1, false);
    return text::LeftOf(message, kMaxQrMessageBytes);
}

AddressQrPicture MakeAddressQrPicture(const text::Text& addressBarText,
                                      const text::Text& identityKey, const std::string& folder) {
    text::Text message = QrMessageForAddress(addressBarText, identityKey);
    const Bitmap cropped = makeAddressQrBitmap(folder, message, std::nullopt, 4, 0.18);
    return {cropped.fileImage(), cropped.width()};
}

}  // namespace tarvelle::qr
