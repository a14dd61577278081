#include "portal/globals.h"

#include <utility>

namespace tarvelle::portal {
namespace {

// Swapped out, the old value takes its memory with it.
template <class T>
void release(T& value) {
    T empty;
    std::swap(value, empty);
}

}  // namespace

GlobalTexts& Globals() {
    static GlobalTexts globals;
    return globals;
}

void ReleaseGlobals() {
    auto& g = Globals();
    release(g.ListHot24hUrl);
    release(g.CoverImagePath);
    release(g.VideoFilePath);
    release(g.ListNewestUrl);
    release(g.ReaderUrl);
    release(g.PortalBase);
    release(g.ListPopular7dUrl);
    release(g.ListTopMonthUrl);
    release(g.IdentityKey);
    release(g.KeyFilePath);
    release(g.VersionTag);
}

}  // namespace tarvelle::portal
