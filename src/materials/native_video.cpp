#include "materials/native_video.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <string>
#include <tuple>
#include <unordered_map>

#include "materials/unescape.h"
#include "text/byte_search.h"

namespace tarvelle::materials {
namespace {

constexpr std::string_view kDataObject = "window.cgiDataNew";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}

bool isQuote(char c) { return c == '\'' || c == '"' || c == '`'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
        if (lowerAscii(text[i]) != lowerPrefix[i]) return false;
    return true;
}

bool opensScript(std::string_view page, std::size_t at) {
    return startsWithIgnoringCase(page.substr(at), "<script") &&
           (at + 7 >= page.size() || !isNameCharacter(page[at + 7]));
}

bool closesScript(std::string_view page, std::size_t at) {
    return startsWithIgnoringCase(page.substr(at), "</script");
}

// The first "</script" at or after `from`, in any letter case; npos when none.
std::size_t findScriptEnd(std::string_view page, std::size_t from) {
    for (std::size_t at = page.find('<', from); at != std::string_view::npos;
         at = page.find('<', at + 1)) {
        if (closesScript(page, at)) return at;
    }
    return std::string_view::npos;
}

// The last tag that opens or closes a script in [from, to); npos when none.
std::size_t lastScriptTag(std::string_view page, std::size_t from, std::size_t to) {
    for (std::size_t at = to; at > from;) {
        at = page.rfind('<', at - 1);
        if (at == std::string_view::npos || at < from) break;
        if (opensScript(page, at) || closesScript(page, at)) return at;
    }
    return std::string_view::npos;
}

// What a character means to a walk over script text.
enum class Mark : unsigned char { Plain, Space, Quote, Slash, Open, Close, Separator };

constexpr std::array<Mark, 256> kMarks = [] {
    std::array<Mark, 256> marks{};
    const auto mark = [&marks](std::string_view characters, Mark m) {
        for (const char c : characters) marks[static_cast<unsigned char>(c)] = m;
    };
    mark(" \t\n\r\f\v", Mark::Space);
    mark("'\"`", Mark::Quote);
    mark("([{", Mark::Open);
    mark(")]}", Mark::Close);
    mark(",;", Mark::Separator);
    mark("/", Mark::Slash);
    return marks;
}();

Mark markOf(char c) { return kMarks[static_cast<unsigned char>(c)]; }

constexpr std::array<bool, 256> kStringRunEnds = [] {
    std::array<bool, 256> ends{};
    for (const char c : std::string_view("'\"`\\\n")) ends[static_cast<unsigned char>(c)] = true;
    return ends;
}();

// Whether a run of a string literal's plain characters stops at `c`.
bool endsStringRun(char c) { return kStringRunEnds[static_cast<unsigned char>(c)]; }

// A cursor over script text that knows just enough JavaScript to step over a
// value whole: string and template literals, comments, regular expressions
// and nested brackets. Every step moves forward, so a walk is linear in the
// text, and it ends at the text's end whatever the text holds.
class Script {
public:
    Script(std::string_view text, std::size_t at = 0) : m_text(text), m_at(at) {}

    std::size_t position() const { return m_at; }
    bool atEnd() const { return m_at >= m_text.size(); }

    void skipBlank() {
        while (!atEnd()) {
            const char c = m_text[m_at];
            if (isSpace(c)) {
                ++m_at;
            } else if (c == '/' && next() == '/') {
                const std::size_t end = m_text.find('\n', m_at);
                m_at = end == std::string_view::npos ? m_text.size() : end;
            } else if (c == '/' && next() == '*') {
                const std::size_t end = m_text.find("*/", m_at + 2);
                m_at = end == std::string_view::npos ? m_text.size() : end + 2;
            } else {
                return;
            }
        }
    }

    bool take(char c) {
        skipBlank();
        if (atEnd() || m_text[m_at] != c) return false;
        ++m_at;
        return true;
    }

    // A member's name, written as a name or as a string literal; empty when
    // neither stands here.
    std::string key() {
        skipBlank();
        if (atEnd()) return {};
        if (isQuote(m_text[m_at])) {
            const std::size_t start = m_at;
            skipString();
            return DecodeScriptString(m_text.substr(start, m_at - start));
        }
        const std::size_t start = m_at;
        while (!atEnd() && isNameCharacter(m_text[m_at])) ++m_at;
        return std::string(m_text.substr(start, m_at - start));
    }

    // Steps over one value, up to the "," or closing bracket that ends it
    // (not taken), and returns its text.
    std::string_view value() {
        skipBlank();
        const std::size_t start = m_at;
        int depth = 0;
        char last = ':';  // what stood before: decides whether "/" opens a regular expression
        for (bool ended = false; !ended && !atEnd();) {
            const char c = m_text[m_at];
            switch (markOf(c)) {
                case Mark::Plain:
                    do ++m_at;
                    while (!atEnd() && markOf(m_text[m_at]) == Mark::Plain);
                    last = m_text[m_at - 1];
                    break;
                case Mark::Space:
                    ++m_at;
                    break;
                case Mark::Quote:
                    skipString();
                    last = '"';  // an operand
                    break;
                case Mark::Slash:
                    if (next() == '/' || next() == '*') {
                        skipBlank();
                    } else if (opensExpression(last)) {
                        skipRegularExpression();
                        last = '"';
                    } else {
                        last = c;
                        ++m_at;
                    }
                    break;
                case Mark::Open:
                    ++depth;
                    last = c;
                    ++m_at;
                    break;
                case Mark::Close:
                case Mark::Separator:
                    if (depth == 0) {
                        ended = true;
                        break;
                    }
                    if (markOf(c) == Mark::Close) --depth;
                    last = c;
                    ++m_at;
                    break;
            }
        }
        std::size_t end = m_at;
        while (end > start && isSpace(m_text[end - 1])) --end;
        return m_text.substr(start, end - start);
    }

private:
    char next() const { return m_at + 1 < m_text.size() ? m_text[m_at + 1] : '\0'; }

    static bool opensExpression(char last) {
        return std::string_view("(,=:[!&|?{};+-*%<>~^").find(last) != std::string_view::npos;
    }

    // From an opening quote past the closing one. A line break ends a quoted
    // literal that was never closed (only a template literal spans lines).
    void skipString() {
        const char quote = m_text[m_at++];
        while (!atEnd()) {
            const char c = m_text[m_at];
            if (!endsStringRun(c)) {
                ++m_at;
            } else if (c == '\\') {
                m_at += 2;
            } else if (c == quote) {
                ++m_at;
                return;
            } else if (c == '\n' && quote != '`') {
                return;
            } else {
                ++m_at;
            }
        }
        m_at = m_text.size();
    }

    void skipRegularExpression() {
        bool inClass = false;
        ++m_at;
        while (!atEnd()) {
            const char c = m_text[m_at];
            if (c == '\\') {
                m_at += 2;
                continue;
            }
            if (c == '\n') return;
            ++m_at;
            if (inClass) {
                inClass = c != ']';
            } else if (c == '[') {
                inClass = true;
            } else if (c == '/') {
                return;
            }
        }
        m_at = m_text.size();
    }

    std::string_view m_text;
    std::size_t m_at;
};

// Calls member(name, value text) for each member of the object literal at the
// cursor. True when the object was closed.
template <class Member>
bool readObject(Script& script, Member&& member) {
    if (!script.take('{')) return false;
    for (;;) {
        if (script.take('}')) return true;
        const std::string name = script.key();
        const bool named = !name.empty() && script.take(':');
        const std::string_view value = script.value();
        if (named) member(name, value);
        if (!script.take(',')) return script.take('}');
    }
}

// Calls element(value text) for each element of the array literal `text`.
template <class Element>
void readArray(std::string_view text, Element&& element) {
    Script script(text);
    if (!script.take('[')) return;
    for (;;) {
        if (script.take(']')) return;
        const std::string_view value = script.value();
        if (!value.empty()) element(value);
        if (!script.take(',')) return;
    }
}

// What a plain value of the data object stands for: the page writes strings
// through JsDecode('…'), whose text is HTML-escaped inside the script
// literal, and numbers as 'N' * 1.
std::string scalarText(std::string_view value) {
    const std::size_t quote = value.find_first_of("'\"`");
    if (quote == std::string_view::npos) return std::string(value);
    const std::string literal = DecodeScriptString(value.substr(quote));
    return value.starts_with("JsDecode") ? DecodeHtmlEntities(literal) : literal;
}

std::int64_t numberOf(std::string_view value) {
    const std::string digits = scalarText(value);
    std::string_view text = digits;
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end != text.data() && number > 0 ? number : 0;
}

int smallNumberOf(std::string_view value) {
    const std::int64_t number = numberOf(value);
    return number <= INT_MAX ? static_cast<int>(number) : 0;
}

// An entry of mp_video_trans_info; false when it was never closed.
bool readFile(std::string_view text, VideoFile& file) {
    Script script(text);
    return readObject(script, [&file](const std::string& name, std::string_view value) {
        if (name == "url")
            file.url = scalarText(value);
        else if (name == "filesize")
            file.size = numberOf(value);
        else if (name == "width")
            file.width = smallNumberOf(value);
        else if (name == "height")
            file.height = smallNumberOf(value);
        else if (name == "video_quality_level")
            file.qualityLevel = smallNumberOf(value);
        else if (name == "video_quality_wording")
            file.qualityWording = scalarText(value);
        else if (name == "format_id")
            file.formatId = smallNumberOf(value);
    });
}

// An entry of video_page_infos; false when it was never closed.
bool readVideo(std::string_view text, NativeVideo& video) {
    Script script(text);
    return readObject(script, [&video](const std::string& name, std::string_view value) {
        if (name == "video_id") {
            video.id = scalarText(value);
        } else if (name == "mp_video_trans_info") {
            video.files.clear();
            readArray(value, [&video](std::string_view entry) {
                VideoFile file;
                if (readFile(entry, file)) video.files.push_back(std::move(file));
            });
        }
    });
}

class Collected {
public:
    void add(NativeVideo video) {
        if (video.id.empty()) return;
        const auto [at, added] = m_index.emplace(video.id, m_videos.size());
        if (added) {
            m_videos.push_back(std::move(video));
        } else if (m_videos[at->second].files.empty()) {
            m_videos[at->second].files = std::move(video.files);
        }
    }
    std::vector<NativeVideo> take() { return std::move(m_videos); }

private:
    std::vector<NativeVideo> m_videos;
    std::unordered_map<std::string, std::size_t> m_index;
};

// The data objects assigned in one script's text: their video_page_infos.
void collectFromScript(std::string_view text, Collected& videos) {
    std::size_t from = 0;
    for (std::size_t at;
         (at = text::findBytes(text, from, kDataObject)) != std::string_view::npos;) {
        from = at + kDataObject.size();
        if (at > 0 && (isNameCharacter(text[at - 1]) || text[at - 1] == '.')) continue;
        Script script(text, from);
        if (!script.take('=')) continue;
        script.skipBlank();
        if (script.atEnd() || text[script.position()] != '{') continue;
        readObject(script, [&videos](const std::string& name, std::string_view value) {
            if (name != "video_page_infos") return;
            readArray(value, [&videos](std::string_view entry) {
                NativeVideo video;
                if (readVideo(entry, video)) videos.add(std::move(video));
            });
        });
        from = script.position();
    }
}

}  // namespace

std::vector<NativeVideo> NativeVideosOf(std::string_view utf8Page) {
    Collected videos;
    const std::string_view page = utf8Page;
    // Only inline scripts hold the data object; the body's words do not. The
    // page is searched for the object's name, and each find placed by the
    // script tags before it, back to `outside`: a place known to stand
    // outside every script, so no stretch of the page is looked at twice.
    std::size_t outside = 0;
    for (std::size_t from = 0; from < page.size();) {
        const std::size_t at = text::findBytes(page, from, kDataObject);
        if (at == std::string_view::npos) break;
        const std::size_t tag = lastScriptTag(page, outside, at);
        if (tag == std::string_view::npos || !opensScript(page, tag)) {
            from = outside = at + 1;
            continue;
        }
        const std::size_t open = page.find('>', tag);
        if (open > at) {
            // Within the script tag itself: its text starts after it.
            from = open == std::string_view::npos ? page.size() : open + 1;
            continue;
        }
        const std::size_t close = findScriptEnd(page, open + 1);
        const std::size_t end = close == std::string_view::npos ? page.size() : close;
        collectFromScript(page.substr(open + 1, end - open - 1), videos);
        from = outside = end;
    }
    return videos.take();
}

const VideoFile* BestFile(const NativeVideo& video) {
    const VideoFile* best = nullptr;
    for (const VideoFile& file : video.files) {
        if (!startsWithIgnoringCase(file.url, "http://") &&
            !startsWithIgnoringCase(file.url, "https://"))
            continue;
        if (!best || std::tie(file.qualityLevel, file.height, file.size) >
                         std::tie(best->qualityLevel, best->height, best->size))
            best = &file;
    }
    return best;
}

bool LooksLikeMp4(std::string_view firstBytes) {
    return firstBytes.size() >= 8 && firstBytes.substr(4, 4) == "ftyp";
}

}  // namespace tarvelle::materials
