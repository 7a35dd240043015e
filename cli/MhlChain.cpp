/*
 * Reads, writes and extends the XML chain that lists hash list generations. ParseChain drives a
 * MarkupCursor once over the text, tag by tag, and accepts just the shape it knows: a root in the
 * expected namespace holding entries with a number, a path and a C4 id. Reading and appending both
 * go through it, and it also hands back the root's prefix and where its end tag starts. Appending
 * uses these two to splice one entry into the original text instead of composing it anew, so
 * whatever another tool wrote there survives byte for byte.
 */
#include "MhlChain.h"

#include <cstdlib>
#include <map>

#include "C4Id.h"
#include "EngineFormat.h"
#include "XmlText.h"

namespace {

// Compared exactly with the root's declared namespace and written by ComposeMhlChain, so both
// sides must change together.
constexpr const char* DIRECTORY_NAMESPACE = "urn:ASC:MHL:DIRECTORY:v2.0";

enum TagKind { TAG_OPEN, TAG_CLOSE, TAG_EMPTY };

// Names are compared as written, prefix included; namespaces are not resolved per element.
struct Tag {
    TagKind kind = TAG_OPEN;
    std::string name;                               // as written, with its prefix
    std::map<std::string, std::string> attributes;  // values decoded
};

// Reads the chain's markup straight down: tags, the text between them, and the comments and
// processing instructions it passes over. Anything else (a DOCTYPE, CDATA) stops it: `ok` falls.
struct MarkupCursor {
    // A reference, so the text must outlive the cursor.
    const std::string& text;
    size_t pos = 0;
    // Once false it is not set back: SkipMisc stands still and ReadTag returns at once. Callers
    // can therefore make several calls and test it afterwards.
    bool ok = true;

    bool AtSpace() const {
        const char c = text[pos];
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    // Skips white space, comments and processing instructions.
    void SkipMisc() {
        // Stops at the first character that begins none of the three, normally the `<` of the next
        // tag; stray text between elements stops it too and then fails in ReadTag.
        while (ok && pos < text.size()) {
            if (AtSpace()) {
                ++pos;
            } else if (text.compare(pos, 4, "<!--") == 0) {
                SkipPast("-->");
            } else if (text.compare(pos, 2, "<?") == 0) {
                SkipPast("?>");
            } else {
                return;
            }
        }
    }

    void SkipPast(const char* end) {
        const size_t at = text.find(end, pos);
        if (at == std::string::npos) {
            ok = false;
            pos = text.size();
            return;
        }
        pos = at + std::char_traits<char>::length(end);
    }

    // Takes everything up to white space, `>`, `/` or `=`, without checking that the characters
    // are legal in XML. An empty name clears `ok`, which is also how a `/` without its `>` inside
    // a tag is refused.
    std::string Name() {
        const size_t start = pos;
        while (pos < text.size() && !AtSpace() && text[pos] != '>' && text[pos] != '/' &&
               text[pos] != '=') {
            ++pos;
        }
        if (pos == start) {
            ok = false;
        }
        return text.substr(start, pos - start);
    }

    void SkipSpace() {
        while (pos < text.size() && AtSpace()) {
            ++pos;
        }
    }

    // Expects the cursor on `<` and leaves it just behind the `>`. On failure the tag comes back
    // half filled, so `ok` must be tested before its fields are used.
    Tag ReadTag() {
        Tag tag;
        if (!ok || pos >= text.size() || text[pos] != '<' || text.compare(pos, 2, "<!") == 0) {
            ok = false;
            return tag;
        }
        ++pos;
        if (pos < text.size() && text[pos] == '/') {
            tag.kind = TAG_CLOSE;
            ++pos;
        }
        tag.name = Name();
        for (;;) {
            SkipSpace();
            if (!ok || pos >= text.size()) {
                ok = false;
                return tag;
            }
            if (text[pos] == '>') {
                ++pos;
                return tag;
            }
            if (text.compare(pos, 2, "/>") == 0 && tag.kind == TAG_OPEN) {
                tag.kind = TAG_EMPTY;
                pos += 2;
                return tag;
            }
            // An end tag may have white space before its `>` but no attributes, and `</a/>` ends
            // here as well.
            if (tag.kind == TAG_CLOSE) {
                ok = false;
                return tag;
            }
            const std::string name = Name();
            SkipSpace();
            if (!ok || pos + 1 >= text.size() || text[pos] != '=') {
                ok = false;
                return tag;
            }
            ++pos;
            SkipSpace();
            const char quote = pos < text.size() ? text[pos] : '\0';
            // A value without an opening quote and one whose quote is not closed both give npos.
            // The value ends at the same kind of quote it began with, so `"it's"` is read whole.
            const size_t end =
                quote == '"' || quote == '\'' ? text.find(quote, pos + 1) : std::string::npos;
            if (end == std::string::npos) {
                ok = false;
                return tag;
            }
            tag.attributes[name] = Decoded(text.substr(pos + 1, end - pos - 1));
            pos = end + 1;
        }
    }

    // The text up to the next tag, decoded; comments inside are not followed.
    std::string Text() {
        const size_t end = text.find('<', pos);
        if (end == std::string::npos || text.compare(end, 2, "<!") == 0) {
            ok = false;
            return "";
        }
        // The cursor stays on the `<`, ready for ReadTag.
        const std::string raw = text.substr(pos, end - pos);
        pos = end;
        return Decoded(raw);
    }

    static std::string Decoded(std::string raw) {
        // Decoding works in place in the string's own buffer; the string is then cut to the new
        // terminator, as `&amp;` shrinks to `&`.
        DecodeXmlText(&raw[0]);
        raw.resize(std::char_traits<char>::length(raw.c_str()));
        return raw;
    }
};

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "";
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// `<prefix:local>` or `<local>` without one: the chain's elements share the root's prefix.
std::string Qualified(const std::string& prefix, const char* local) {
    return prefix.empty() ? std::string(local) : prefix + ":" + local;
}

// The element `name` of an entry: its text up to its end tag.
bool ReadChild(MarkupCursor& cursor, const std::string& name, std::string& value) {
    cursor.SkipMisc();
    const Tag open = cursor.ReadTag();
    if (!cursor.ok || open.kind != TAG_OPEN || open.name != name) {
        return false;
    }
    value = Trimmed(cursor.Text());
    const Tag close = cursor.ReadTag();
    return cursor.ok && close.kind == TAG_CLOSE && close.name == name;
}

// Reads the whole chain; `rootEnd` is where the root's end tag starts, `prefix` the root's.
bool ParseChain(const std::string& text, std::vector<MhlChainEntry>& entries, std::string& error,
                size_t& rootEnd, std::string& prefix) {
    entries.clear();
    MarkupCursor cursor{text};
    cursor.SkipMisc();
    const Tag root = cursor.ReadTag();
    const size_t colon = root.name.find(':');
    // For `<m:ascmhldirectory xmlns:m="...">` the prefix is `m` and the declaration looked up is
    // `xmlns:m`; without a prefix it is plain `xmlns`.
    prefix = colon == std::string::npos ? "" : root.name.substr(0, colon);
    const std::string local = colon == std::string::npos ? root.name : root.name.substr(colon + 1);
    const auto space = root.attributes.find(prefix.empty() ? "xmlns" : "xmlns:" + prefix);
    // A self-closed root is refused too, so an accepted chain has an end tag for AppendToMhlChain
    // to insert before.
    if (!cursor.ok || root.kind != TAG_OPEN || local != "ascmhldirectory" ||
        space == root.attributes.end() || space->second != DIRECTORY_NAMESPACE) {
        error = "not an ascmhldirectory of the namespace " + std::string(DIRECTORY_NAMESPACE);
        return false;
    }
    const std::string entryName = Qualified(prefix, "hashlist");
    for (;;) {
        cursor.SkipMisc();
        // Taken after SkipMisc, so it points at the tag's `<` and not at the white space before
        // it.
        const size_t tagStart = cursor.pos;
        const Tag tag = cursor.ReadTag();
        if (!cursor.ok) {
            break;
        }
        if (tag.kind == TAG_CLOSE && tag.name == root.name) {
            rootEnd = tagStart;
            // Comments and white space may follow the root; anything else makes the text
            // malformed.
            cursor.SkipMisc();
            if (cursor.ok && cursor.pos == text.size()) {
                return true;
            }
            break;
        }
        MhlChainEntry entry;
        const auto number = tag.attributes.find("sequencenr");
        char* end = nullptr;
        // `0007` gives 7. A missing attribute leaves `end` null, `12a` leaves it on the `a`, and a
        // number too large for long is clamped above 999999; all are refused below.
        const long value =
            number == tag.attributes.end() ? 0 : strtol(number->second.c_str(), &end, 10);
        if (tag.kind != TAG_OPEN || tag.name != entryName || value <= 0 || value > 999999 ||
            end == nullptr || *end != '\0') {
            // With no usable number to name, the message counts position: after two good entries
            // it says generation 3. An element other than a hashlist gets the same message.
            error = "generation " + std::to_string(entries.size() + 1) + " has no sequence number";
            return false;
        }
        entry.number = static_cast<int>(value);
        if (!ReadChild(cursor, Qualified(prefix, "path"), entry.path) || entry.path.empty() ||
            !ReadChild(cursor, Qualified(prefix, "c4"), entry.c4) ||
            entry.c4.size() != C4_ID_LENGTH || entry.c4.compare(0, 2, "c4") != 0) {
            error = "generation " + std::to_string(entry.number) +
                    " lacks its manifest's name or C4 id";
            return false;
        }
        cursor.SkipMisc();
        const Tag close = cursor.ReadTag();
        if (!cursor.ok) {
            break;
        }
        if (close.kind != TAG_CLOSE || close.name != entryName) {
            error = "generation " + std::to_string(entry.number) +
                    " holds more than its "
                    "manifest's name and C4 id";
            return false;
        }
        entries.push_back(entry);
    }
    // Reached by every break above. `entries` still holds what was read before the failure.
    error = "not well-formed XML";
    return false;
}

// The path is escaped, since a name may hold `&`; ReadChild decodes it again.
std::string EntryText(const std::string& prefix, const MhlChainEntry& entry) {
    const std::string list = Qualified(prefix, "hashlist");
    const std::string path = Qualified(prefix, "path");
    const std::string c4 = Qualified(prefix, "c4");
    return "  <" + list + " sequencenr=\"" + std::to_string(entry.number) + "\">\n" + "    <" +
           path + ">" + XmlEscaped(entry.path) + "</" + path + ">\n" + "    <" + c4 + ">" +
           entry.c4 + "</" + c4 + ">\n" + "  </" + list + ">\n";
}

}  // namespace

bool ReadMhlChain(const std::string& text, std::vector<MhlChainEntry>& entries,
                  std::string& error) {
    size_t rootEnd = 0;
    std::string prefix;
    return ParseChain(text, entries, error, rootEnd, prefix);
}

std::string ComposeMhlChain(const std::vector<MhlChainEntry>& entries) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ascmhldirectory xmlns=\"" +
        std::string(DIRECTORY_NAMESPACE) + "\">\n";
    for (const MhlChainEntry& entry : entries) {
        // No prefix, because the root above declares the namespace as the default one.
        text += EntryText("", entry);
    }
    text += "</ascmhldirectory>\n";
    return text;
}

std::string AppendToMhlChain(const std::string& text, const MhlChainEntry& entry) {
    std::vector<MhlChainEntry> entries;
    std::string error;
    size_t rootEnd = 0;
    std::string prefix;
    if (!ParseChain(text, entries, error, rootEnd, prefix)) {
        // Text that does not parse comes back unchanged, without the entry.
        return text;
    }
    // The new generation on lines of its own, before the end tag and its indentation.
    size_t at = rootEnd;
    // Stepping back over the end tag's indentation puts the entry at the start of that line, and
    // the indentation stays in front of the end tag.
    while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) {
        --at;
    }
    // The end tag shares its line with other markup, as in `</hashlist></ascmhldirectory>`, so a
    // line break has to come first.
    if (at > 0 && text[at - 1] != '\n') {
        return text.substr(0, rootEnd) + "\n" + EntryText(prefix, entry) + text.substr(rootEnd);
    }
    return text.substr(0, at) + EntryText(prefix, entry) + text.substr(at);
}
