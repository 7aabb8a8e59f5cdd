// Drawing of the built-in wizard pictures (see default_pictures.h). Every pixel is a value on
// a 256-step ramp from deep blue to white; shapes are blended by their coverage, measured on a
// 4 x 4 grid inside each pixel, so that their edges are smooth.
#include "default_pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "bmp.h"

namespace pkg {
namespace {

// Ramp: 0 deep blue, 128 bright blue, 255 white.
void rampPalette(std::uint8_t (&palette)[256][3])
{
    const double dark[3] = {14, 30, 92}, mid[3] = {52, 118, 206}, light[3] = {255, 255, 255};
    for (int i = 0; i < 256; ++i) {
        double t = i / 255.0;
        for (int c = 0; c < 3; ++c) {
            double v = t < 0.5 ? dark[c] + (mid[c] - dark[c]) * (t / 0.5)
                               : mid[c] + (light[c] - mid[c]) * ((t - 0.5) / 0.5);
            palette[i][c] = static_cast<std::uint8_t>(std::lround(v));
        }
    }
}

// A canvas of ramp values, top-down.
struct Canvas {
    int width, height;
    std::vector<double> v;
    Canvas(int w, int h, double fill)
        : width(w), height(h), v(static_cast<std::size_t>(w) * h, fill)
    {
    }

    // Blends `value` into every pixel by the share of it that `inside` covers.
    void paint(const std::function<bool(double, double)>& inside, double value)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        if (inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4))
                            ++hits;
                if (hits) {
                    double& p = v[static_cast<std::size_t>(y) * width + x];
                    p += (value - p) * hits / 16.0;
                }
            }
    }
    std::vector<std::uint8_t> indexes() const
    {
        std::vector<std::uint8_t> out(v.size());
        std::transform(v.begin(), v.end(), out.begin(), [](double d) {
            return static_cast<std::uint8_t>(std::clamp(std::lround(d), 0L, 255L));
        });
        return out;
    }
};

auto disc(double cx, double cy, double r)
{
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
auto ring(double cx, double cy, double r0, double r1)
{
    return [=](double x, double y) {
        double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d >= r0 * r0 && d <= r1 * r1;
    };
}
auto diamond(double cx, double cy, double r)
{
    return [=](double x, double y) { return std::fabs(x - cx) + std::fabs(y - cy) <= r; };
}

// The emblem: a bright disc in a ring, a white diamond inside it.
void emblem(Canvas& c, double cx, double cy, double r)
{
    c.paint(ring(cx, cy, r * 1.02, r * 1.12), 215);
    c.paint(disc(cx, cy, r), 120);
    c.paint(disc(cx - r * 0.18, cy - r * 0.18, r * 0.75), 140);
    c.paint(diamond(cx, cy, r * 0.5), 255);
    c.paint(diamond(cx, cy, r * 0.28), 170);
}

Picture sidePicture(const std::uint8_t (&palette)[256][3])
{
    const int w = 139, h = 300;
    Canvas c(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.v[static_cast<std::size_t>(y) * w + x] = 18 + 84.0 * y / (h - 1);
    emblem(c, 69.5, 104, 44);
    c.paint(disc(34, 214, 7), 190);
    c.paint(disc(62, 236, 5), 180);
    c.paint(disc(86, 254, 4), 170);
    c.paint(disc(106, 268, 3), 160);
    return makeDib8(w, h, palette, c.indexes(), "built-in side picture");
}

Picture headerPicture(const std::uint8_t (&palette)[256][3])
{
    const int w = 57, h = 57;
    Canvas c(w, h, 255);
    emblem(c, 28.5, 28.5, 22);
    return makeDib8(w, h, palette, c.indexes(), "built-in header picture");
}

}  // namespace

// Drawn once per process: the pictures never change, and drawing them (16 samples a pixel)
// costs more than reading a whole manifest.
std::vector<Picture> defaultWizardPictures()
{
    static const std::vector<Picture> pictures = [] {
        std::uint8_t palette[256][3];
        rampPalette(palette);
        return std::vector<Picture>{sidePicture(palette), headerPicture(palette)};
    }();
    return pictures;
}

}  // namespace pkg
