// The markup renderer over the controls: SetMarkupText puts the plain form of a text into a
// control and, in a rich-text control, applies the spans of its tags and records its link
// targets; HandleLinkNotification hides selections and opens clicked links. The parsing and
// the link table are pure logic (markup_parse.cpp).
#include <windows.h>
#include <richedit.h>

#include "core/archive.h"
#include "core/globals.h"
#include "base/shared.h"
#include "engine/document.h"
#include "core/macros.h"
#include "wizard/markup.h"
#include "wizard/markup_parse.h"
#include "wizard/wizard_state.h"

void (*OpenLinkDocument)(const char* target, const char* extension) = OpenDocument;

namespace {

constexpr uint32_t LinkTargetSize = 500;

const COLORREF TagColours[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0),
                               RGB(0, 0, 255)};

// The text colour of the current page's layout for a control whose parent is the header
// band or the page; -1 for other parents or a page without a layout.
int32_t BaseColour(HWND control)
{
    HWND parent = GetParent(control);
    if (!Archive.settingsRecord || CurrentPageType < 0 ||
        CurrentPageType >= static_cast<int32_t>(PageLayoutSlots) || !parent)
        return -1;
    const unsigned char* record = Archive.settings.pageLayouts[CurrentPageType];
    if (!record)
        return -1;
    PageLayout layout;
    ReadPageLayout(record, &layout);
    if (parent == HeaderBand)
        return layout.headerTextColour;
    if (parent == WizardPage)
        return layout.bodyTextColour;
    return -1;
}

void SetFormat(HWND control, int32_t start, int32_t end, CHARFORMATA* format)
{
    format->cbSize = sizeof *format;
    SendMessageA(control, EM_SETSEL, start, end);
    SendMessageA(control, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(format));
}

// The format change of one span: an effect bit (bold 0x1, italic 0x2, underline 0x4,
// strike-out 0x8, link 0x20), the height in twips, or a text colour.
void ApplySpan(HWND control, const MarkupSpan* span)
{
    CHARFORMATA format = {};
    if (span->tag < TagLink) {
        format.dwMask = format.dwEffects = 1u << span->tag;
    } else if (span->tag == TagLink) {
        format.dwMask = format.dwEffects = CFM_LINK;
    } else if (span->tag == TagFontSize) {
        format.dwMask = CFM_SIZE;
        format.yHeight = static_cast<LONG>(static_cast<uint32_t>(span->size) * 20u);
    } else {
        format.dwMask = CFM_COLOR;
        format.crTextColor = TagColours[span->tag - TagBlack];
    }
    SetFormat(control, span->start, span->end, &format);
}

void FormatRichText(HWND control, MarkupText* text)
{
    int32_t base = BaseColour(control);
    if (text->spanCount || base != -1) {
        LRESULT events = SendMessageA(control, EM_GETEVENTMASK, 0, 0);
        if (events & ENM_SELCHANGE)
            SendMessageA(control, EM_SETEVENTMASK, 0, events & ~ENM_SELCHANGE);
        if (base != -1) {
            CHARFORMATA format = {};
            format.dwMask = CFM_COLOR;
            format.crTextColor = static_cast<COLORREF>(base);
            SetFormat(control, 0, 0x7FFFFFFF, &format);
        }
        for (uint32_t i = 0; i < text->spanCount; ++i)
            ApplySpan(control, &text->spans[i]);
        if (events & ENM_SELCHANGE)
            SendMessageA(control, EM_SETEVENTMASK, 0, events);
        SendMessageA(control, EM_SETSEL, 0, 0);
    }
    if (text->links) {
        RecordLinkTargets(control, text->links);
        text->links = nullptr;
        EnableWindow(control, TRUE);
        return;
    }
    // A read-only label that cannot scroll and has no target to open behaves like static
    // text: disabled, it takes no clicks, no focus and no selection (the rich-text subclass
    // paints it as enabled).
    LONG style = GetWindowLongA(control, GWL_STYLE);
    if ((style & ES_READONLY) &&
        !(style & (WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL)))
        EnableWindow(control, FALSE);
}

// The clicked link's target into `target` (LinkTargetSize bytes): the one recorded for the
// link's start, macros expanded, else the link's own text. False when that cannot be read.
bool LinkTarget(HWND sender, const CHARRANGE& range, char* target)
{
    if (const char* recorded = FindLinkTarget(sender, range.cpMin)) {
        ExpandMacros(target, recorded, LinkTargetSize);
        return true;
    }
    TEXTRANGEA part;
    part.chrg.cpMin = range.cpMin;
    part.chrg.cpMax = range.cpMax;
    if (part.chrg.cpMax - part.chrg.cpMin > static_cast<LONG>(LinkTargetSize - 1))
        part.chrg.cpMax = part.chrg.cpMin + LinkTargetSize - 1;
    part.lpstrText = target;
    return SendMessageA(sender, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&part)) > 0;
}

}  // namespace

void SetMarkupText(HWND control, const char* text)
{
    if (!control)
        return;
    char name[16];
    if (!GetClassNameA(control, name, sizeof name))
        name[0] = 0;
    bool rich20 = EqualNoCase(name, "RichEdit20A");
    MarkupText parsed;
    if (!ParseMarkup(text, rich20, &parsed)) {
        SetWindowTextA(control, text);
        return;
    }
    SetWindowTextA(control, parsed.plain);
    if (rich20 || EqualNoCase(name, "RICHEDIT"))
        FormatRichText(control, &parsed);
    FreeMarkup(&parsed);
}

INT_PTR HandleLinkNotification(HWND, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_NOTIFY)
        return 0;
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    HWND sender = header->hwndFrom;
    char name[9];  // the first eight characters of the class name
    if (!sender || !GetClassNameA(sender, name, sizeof name) || !EqualNoCase(name, "RichEdit"))
        return 0;
    if (header->code == EN_SELCHANGE) {
        SendMessageA(sender, EM_SETSEL, static_cast<WPARAM>(-1), 0);
        SendMessageA(sender, EM_HIDESELECTION, TRUE, 0);
    } else if (header->code == EN_LINK) {
        const ENLINK* link = reinterpret_cast<const ENLINK*>(lParam);
        char target[LinkTargetSize];
        if (link->msg == WM_LBUTTONUP && LinkTarget(sender, link->chrg, target))
            OpenLinkDocument(target, LinkExtension(target));
    }
    return 0;
}
