// The built-in wizard layouts (see default_layouts.h), as tables of controls. Coordinates are
// pixels in the client area of the panel that holds the control: the button bar (490 x 48),
// the header band (490 x 60), the welcome page's body (351 x 300, beside the 139-pixel side
// panel) and the other pages' body (490 x 240, below the header band).
#include "default_layouts.h"

namespace pkg {
namespace {

// Win32 window styles.
constexpr std::uint32_t WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_TABSTOP = 0x00010000,
                        WS_GROUP = 0x00020000, WS_VSCROLL = 0x00200000;
constexpr std::uint32_t ES_RIGHT = 0x2, ES_MULTILINE = 0x4, ES_AUTOVSCROLL = 0x40,
                        ES_AUTOHSCROLL = 0x80, ES_READONLY = 0x800;
constexpr std::uint32_t BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_AUTOCHECKBOX = 0x3,
                        BS_GROUPBOX = 0x7, BS_AUTORADIOBUTTON = 0x9;
constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x200;

constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;
// A read-only rich-text label: the installer disables it so that it reads like static text.
constexpr std::uint32_t kLabel = kChild | ES_MULTILINE | ES_READONLY;
// A scrolling read-only rich text that the user can select from (information, licence).
constexpr std::uint32_t kScrollingText =
    kChild | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
constexpr std::uint32_t kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;

constexpr std::uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

Control label(std::uint16_t id, int l, int t, int r, int b, std::uint32_t extra = 0)
{
    return {ControlRichText, id, kLabel | extra, 0, 0, l, t, r, b};
}
Control control(std::uint16_t kind, std::uint16_t id, std::uint32_t style, int l, int t, int r,
                int b, std::uint32_t exStyle = 0, std::uint32_t flags = 0)
{
    return {kind, id, style, exStyle, flags, l, t, r, b};
}
Control scrollingText(std::uint16_t id, int l, int t, int r, int b)
{
    return control(ControlRichText, id, kScrollingText, l, t, r, b, WS_EX_CLIENTEDGE, EditableLook);
}

// The header band of every page but the welcome page: title (1046) and subtitle (1047),
// with room at the right for the 57 x 57 header picture.
PageLayout headerPage(std::vector<Control> body)
{
    PageLayout l;
    l.layoutFlags = HeaderPictureRight | HeaderPictureCentred | HeaderEdge | SidePictureCentred;
    l.headerHeight = 60;
    l.headerColour = kWhite;
    l.headerTextColour = kBlack;
    l.headerPicture = 2;
    l.header = {label(1046, 16, 9, 420, 27), label(1047, 28, 28, 420, 57)};
    l.body = std::move(body);
    return l;
}

}  // namespace

Wizard defaultWizard()
{
    Wizard w;
    w.width = 490;
    w.height = 348;
    w.wizardFlags = BarTopEdge | VisualStyles;
    w.font = LogFont{};  // Arial, height -11, weight 400
    w.barColour = -1;
    w.barHeight = 48;
    w.bar = {
        control(ControlPushButton, 1045, kButton, 237, 13, 312, 36),
        control(ControlPushButton, 1, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 321, 13, 396, 36),
        control(ControlPushButton, 2, kButton, 405, 13, 480, 36),
    };

    PageLayout welcome;
    welcome.layoutFlags = HeaderPictureRight | HeaderPictureFramed | HeaderPictureCentred |
                          HeaderEdge | SidePictureCentred;
    welcome.bodyColour = kWhite;
    welcome.bodyTextColour = kBlack;
    welcome.sideWidth = 139;
    welcome.sidePicture = 1;
    welcome.body = {
        label(1000, 16, 16, 335, 70),
        label(1001, 16, 80, 335, 130),
        label(1002, 16, 140, 335, 190),
        label(1003, 16, 250, 335, 290),
    };
    w.layouts[PageType::WelcomePage] = welcome;

    w.layouts[PageType::InformationPage] = headerPage({scrollingText(1000, 16, 10, 474, 230)});

    w.layouts[PageType::LicencePage] = headerPage({
        label(1000, 16, 8, 474, 38),
        scrollingText(1001, 16, 40, 474, 180),
        control(ControlRadioButton, 1002, kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 16,
                188, 474, 206),
        control(ControlRadioButton, 1003, kChild | BS_AUTORADIOBUTTON, 16, 210, 474, 228),
    });

    w.layouts[PageType::DestinationPage] = headerPage({
        label(1000, 16, 10, 474, 42),
        control(ControlEdit, 1004, kChild | WS_TABSTOP | ES_AUTOHSCROLL, 16, 48, 384, 70,
                WS_EX_CLIENTEDGE),
        control(ControlPushButton, 1005, kButton, 392, 47, 474, 71),
        label(1001, 16, 80, 474, 126),
        label(1002, 16, 128, 474, 150),
        label(1003, 16, 152, 474, 174),
        label(1017, 16, 186, 220, 202),
        label(1016, 224, 186, 330, 202),
        label(1018, 16, 206, 220, 222),
        label(1019, 224, 206, 330, 222),
    });

    w.layouts[PageType::ConfirmationPage] = headerPage({
        label(1000, 16, 10, 474, 42),
        label(1001, 16, 48, 474, 110),
        label(1002, 16, 116, 474, 160),
        label(1003, 16, 166, 474, 210),
    });

    w.layouts[PageType::ProgressPage] = headerPage({
        control(ControlGroupBox, 1011, kChild | BS_GROUPBOX, 16, 8, 474, 100),
        label(1000, 26, 32, 96, 50, ES_RIGHT),
        label(1008, 102, 32, 464, 50),
        control(ControlProgressBar, 1009, kChild, 26, 62, 414, 80),
        label(1010, 420, 63, 464, 80),
        label(1001, 16, 112, 474, 170),
    });

    w.layouts[PageType::EndPage] = headerPage({
        label(1000, 16, 10, 474, 42),
        label(1001, 16, 48, 474, 100),
        label(1002, 16, 104, 474, 150),
        label(1003, 16, 154, 474, 176),
        control(ControlPushButton, 1014, kButton, 16, 182, 220, 206),
        control(ControlCheckBox, 1015, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 16, 210, 474, 228),
    });
    return w;
}

std::vector<std::uint8_t> defaultPageSequence(bool hasInformation, bool hasLicence)
{
    std::vector<std::uint8_t> s{PageType::WelcomePage};
    if (hasInformation)
        s.push_back(PageType::InformationPage);
    if (hasLicence)
        s.push_back(PageType::LicencePage);
    for (int t : {PageType::DestinationPage, PageType::ConfirmationPage, PageType::ProgressPage,
                  PageType::EndPage})
        s.push_back(static_cast<std::uint8_t>(t));
    return s;
}

}  // namespace pkg
