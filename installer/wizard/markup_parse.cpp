// The markup parser and the link table (see markup_parse.h).
//
// Format notes. At each "<" the eleven tags are tried in their fixed order, each first by
// its opening form and then by its closing form; names match without regard to case. An
// opening form marks its tag open at the current plain-text position unless it is open
// already; a closing form records a span when its tag is open and is literal text when it
// is not. A span is recorded when its closing form is met, so an outer span is recorded
// after the inner ones it encloses. Tags left open at the end get a span that ends where
// the text after the last tag begins, so that trailing text stays unformatted.
//
// Memory: one block for the plain text and the spans, sized from the text's length (the
// plain text is never longer than the text; a recorded span costs at least the four
// characters of a closing form, plus one per tag left open), and one for the link targets
// when the first is added (each costs its target's length plus the fourteen characters of
// "<link=", ">" and "</link>" in the text, its entry five bytes more than the target).
#include "wizard/markup_parse.h"

#include "base/shared.h"

namespace {

struct TagForms {
    const char* opening;
    const char* closing;
};

const TagForms Tags[MarkupTagCount] = {
    {"<b>", "</b>"},         {"<i>", "</i>"},         {"<u>", "</u>"},
    {"<s>", "</s>"},         {"<link=", "</link>"},   {"<fontsize=", "</font>"},
    {"<black>", "</black>"}, {"<white>", "</white>"}, {"<red>", "</red>"},
    {"<green>", "</green>"}, {"<blue>", "</blue>"},
};

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of `form` when `text` begins with it (any case), else 0.
uint32_t Starts(const char* text, const char* form)
{
    uint32_t n = 0;
    for (; form[n]; ++n)
        if (Lower(text[n]) != form[n])
            return 0;
    return n;
}

// The state of one parse.
struct Scan {
    MarkupText* out;
    uint32_t length;  // bytes of plain text so far
    uint32_t pairs;   // CR LF pairs among them that count as one position
    bool pairsAsOne;
    uint32_t linksUsed;  // bytes of the packed link list so far
    uint32_t linksSize;  // its allocation (the text's length and the end mark)
    bool open[MarkupTagCount];
    int32_t openAt[MarkupTagCount];
    int32_t size;
    const char* target;  // link target in progress: a part of the text, or null
    uint32_t targetLength;
};

int32_t Position(const Scan* s)
{
    return static_cast<int32_t>(s->length - s->pairs);
}

void Append(Scan* s, char c)
{
    if (s->pairsAsOne && c == '\n' && s->length && s->out->plain[s->length - 1] == '\r')
        ++s->pairs;
    s->out->plain[s->length++] = c;
}

void RecordSpan(Scan* s, int tag, int32_t end)
{
    MarkupSpan* span = &s->out->spans[s->out->spanCount++];
    span->tag = tag;
    span->start = s->openAt[tag];
    span->end = end;
    span->size = s->size;
}

bool AddLink(Scan* s, int32_t position)
{
    MarkupText* out = s->out;
    if (!out->links && !AllocateRetry(s->linksSize, &out->links))
        return false;
    unsigned char* entry = out->links + s->linksUsed;
    PutU32(entry, static_cast<uint32_t>(position));
    for (uint32_t i = 0; i < s->targetLength; ++i)
        entry[4 + i] = static_cast<unsigned char>(s->target[i]);
    entry[4 + s->targetLength] = 0;
    s->linksUsed += 5 + s->targetLength;
    PutU32(out->links + s->linksUsed, 0xFFFFFFFFu);
    return true;
}

// The opening form of `tag` was met and skipped; `p` follows it. Returns where the scan
// goes on (at the end of the text when a link or size tag has no ">").
const char* OpenTag(Scan* s, int tag, const char* p)
{
    if (!s->open[tag]) {
        s->open[tag] = true;
        s->openAt[tag] = Position(s);
    }
    if (tag != TagLink && tag != TagFontSize)
        return p;
    const char* stop = p;
    while (*stop && *stop != '>')
        ++stop;
    if (tag == TagLink) {
        s->targetLength = static_cast<uint32_t>(stop - p);
        s->target = s->targetLength ? p : nullptr;
    } else {
        // Only the digits count: "1x2" is 12, "" is 0. Wraps rather than overflows.
        uint32_t value = 0;
        for (const char* d = p; d < stop; ++d)
            if (*d >= '0' && *d <= '9')
                value = value * 10 + static_cast<uint32_t>(*d - '0');
        s->size = static_cast<int32_t>(value);
    }
    return *stop ? stop + 1 : stop;
}

// The closing form of an open `tag` was met.
bool CloseTag(Scan* s, int tag)
{
    RecordSpan(s, tag, Position(s));
    if (tag == TagLink && s->target) {
        if (!AddLink(s, s->openAt[tag]))
            return false;
        s->target = nullptr;
    }
    s->open[tag] = false;
    return true;
}

}  // namespace

bool ParseMarkup(const char* text, bool pairsAsOne, MarkupText* out)
{
    uint32_t length = TextLength(text);
    uint32_t spansAt = (length + 4) & ~3u;
    uint32_t spanRoom = length / 4 + MarkupTagCount;
    out->plain = nullptr;
    out->spanCount = 0;
    out->links = nullptr;
    if (!AllocateRetry(spansAt + spanRoom * sizeof(MarkupSpan), &out->plain))
        return false;
    out->spans = reinterpret_cast<MarkupSpan*>(out->plain + spansAt);

    Scan s = {};
    s.out = out;
    s.pairsAsOne = pairsAsOne;
    s.linksSize = length + 5;
    int32_t afterLastTag = 0;
    const char* p = text;
    while (*p) {
        if (*p != '<') {
            Append(&s, *p++);
            continue;
        }
        bool isTag = false;
        for (int tag = 0; tag < MarkupTagCount; ++tag) {
            if (uint32_t n = Starts(p, Tags[tag].opening)) {
                p = OpenTag(&s, tag, p + n);
                isTag = true;
                break;
            }
            if (uint32_t n = Starts(p, Tags[tag].closing)) {
                if (s.open[tag]) {
                    if (!CloseTag(&s, tag)) {
                        FreeMarkup(out);
                        return false;
                    }
                    p += n;
                    isTag = true;
                }
                break;
            }
        }
        if (isTag)
            afterLastTag = Position(&s);
        else
            Append(&s, *p++);
    }
    out->plain[s.length] = 0;
    for (int tag = 0; tag < MarkupTagCount; ++tag)
        if (s.open[tag])
            RecordSpan(&s, tag, afterLastTag);
    return true;
}

void FreeMarkup(MarkupText* text)
{
    FreeAndClear(&text->plain);
    FreeAndClear(&text->links);
    text->spans = nullptr;
    text->spanCount = 0;
}

const char* FindLinkInList(const unsigned char* links, int32_t position)
{
    if (!links)
        return nullptr;
    for (;;) {
        int32_t at = GetI32(links);
        if (at == -1)
            return nullptr;
        const char* target = reinterpret_cast<const char*>(links + 4);
        if (at == position)
            return target;
        links += 5 + TextLength(target);
    }
}

const char* LinkExtension(const char* target)
{
    uint32_t length = TextLength(target);
    if (length >= 4 && target[length - 4] == '.')
        return target + length - 4;
    return ".htm";
}

// ---- link table -------------------------------------------------------------------------
namespace {

struct LinkEntry {
    HWND__* control;
    unsigned char* links;
};

LinkEntry LinkTable[LinkTableSize];

}  // namespace

void RecordLinkTargets(HWND__* control, unsigned char* links)
{
    LinkEntry* slot = nullptr;
    for (LinkEntry& entry : LinkTable)
        if (entry.links && entry.control == control) {
            FreeAndClear(&entry.links);
            slot = &entry;
            break;
        }
    for (LinkEntry& entry : LinkTable)
        if (!slot && !entry.links)
            slot = &entry;
    if (!slot) {
        FreeAndClear(&links);
        return;
    }
    slot->control = control;
    slot->links = links;
}

const char* FindLinkTarget(HWND__* control, int32_t position)
{
    for (const LinkEntry& entry : LinkTable)
        if (entry.links && entry.control == control)
            return FindLinkInList(entry.links, position);
    return nullptr;
}

void DiscardLinkTargets()
{
    for (LinkEntry& entry : LinkTable) {
        FreeAndClear(&entry.links);
        entry.control = nullptr;
    }
}
