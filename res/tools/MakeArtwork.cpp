// Draws Tolvane's own artwork and writes it as the files that Tolvane.rc compiles:
// the seven 16 x 16 status bitmaps (24 bits, white background, never a black pixel, so the
// image list's black mask colour leaves them whole) and the application icon (48 x 48 and
// 32 x 32, 32 bits with alpha). Usage: MakeArtwork <output folder>. Same input, same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgba {
    double r, g, b, a;  // 0..255, straight alpha 0..1
};

struct Canvas {
    int size;
    std::vector<Rgba> px;  // row 0 is the top row
    explicit Canvas(int s, Rgba fill) : size(s), px(size_t(s) * size, fill) {}
    Rgba& At(int x, int y) { return px[size_t(y) * size + x]; }
};

// Paints colour `c` over every pixel by the share of its 4 x 4 sub-samples that `inside` holds.
template <class Shape>
void Fill(Canvas& canvas, Rgba c, Shape inside) {
    for (int y = 0; y < canvas.size; ++y) {
        for (int x = 0; x < canvas.size; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    hits += inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0) ? 1 : 0;
                }
            }
            if (hits == 0) {
                continue;
            }
            double cover = hits / 16.0 * c.a;
            Rgba& d = canvas.At(x, y);
            double outA = cover + d.a * (1 - cover);
            if (outA > 0) {
                d.r = (c.r * cover + d.r * d.a * (1 - cover)) / outA;
                d.g = (c.g * cover + d.g * d.a * (1 - cover)) / outA;
                d.b = (c.b * cover + d.b * d.a * (1 - cover)) / outA;
            }
            d.a = outA;
        }
    }
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

bool InTriangle(double px, double py, const double (&t)[6]) {
    auto side = [&](int i, int j) {
        return (t[2 * j] - t[2 * i]) * (py - t[2 * i + 1]) -
               (t[2 * j + 1] - t[2 * i + 1]) * (px - t[2 * i]);
    };
    double a = side(0, 1), b = side(1, 2), c = side(2, 0);
    return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
}

const Rgba WHITE{255, 255, 255, 1};

//--- Status pictures (16 x 16)

Canvas Warning() {
    Canvas c(16, WHITE);
    const double outer[6] = {8, 0.5, 15.5, 14.5, 0.5, 14.5};
    const double inner[6] = {8, 2.8, 13.6, 13.3, 2.4, 13.3};
    Fill(c, {150, 110, 10, 1}, [&](double x, double y) { return InTriangle(x, y, outer); });
    Fill(c, {255, 210, 40, 1}, [&](double x, double y) { return InTriangle(x, y, inner); });
    Rgba mark{60, 50, 30, 1};
    Fill(c, mark, [](double x, double y) { return x >= 7 && x < 9 && y >= 5 && y < 10; });
    Fill(c, mark, [](double x, double y) { return x >= 7 && x < 9 && y >= 11 && y < 13; });
    return c;
}

Canvas Done() {
    Canvas c(16, WHITE);
    Fill(c, {20, 150, 40, 1}, [](double x, double y) {
        return SegmentDistance(x, y, 2.5, 8.5, 6.0, 12.5) < 1.6 ||
               SegmentDistance(x, y, 6.0, 12.5, 13.5, 3.0) < 1.6;
    });
    return c;
}

// A down-pointing arrow: a shaft 4 pixels wide and a head 10 wide, 8 rows in all.
Canvas Arrow(int top) {
    Canvas c(16, WHITE);
    Rgba blue{30, 80, 200, 1};
    Fill(c, blue, [&](double x, double y) { return x >= 6 && x < 10 && y >= top && y < top + 4; });
    const double head[6] = {3, double(top + 4), 13, double(top + 4), 8, double(top + 8)};
    Fill(c, blue, [&](double x, double y) { return InTriangle(x, y, head); });
    return c;
}

Canvas Error() {
    Canvas c(16, WHITE);
    Fill(c, {210, 30, 30, 1}, [](double x, double y) { return std::hypot(x - 8, y - 8) < 7.5; });
    Fill(c, WHITE, [](double x, double y) {
        return SegmentDistance(x, y, 5, 5, 11, 11) < 1.2 || SegmentDistance(x, y, 11, 5, 5, 11) < 1.2;
    });
    return c;
}

//--- Application icon: one wave entering from the left and fanning out into three tracks

Canvas AppIcon(int size) {
    Canvas c(size, {0, 0, 0, 0});
    double s = size / 48.0;  // drawn on a 48-unit grid
    Fill(c, {32, 60, 110, 1}, [&](double x, double y) {
        double u = x / s, v = y / s;  // rounded square, corner radius 8
        double qx = std::max(std::abs(u - 24) - 14.0, 0.0), qy = std::max(std::abs(v - 24) - 14.0, 0.0);
        return std::hypot(qx, qy) < 8.5;
    });
    const Rgba tracks[3] = {{255, 190, 60, 1}, {120, 220, 140, 1}, {110, 180, 255, 1}};
    const double ends[3] = {12, 24, 36};
    for (int i = 0; i < 3; ++i) {
        Fill(c, tracks[i], [&](double x, double y) {
            double u = x / s, v = y / s;
            return SegmentDistance(u, v, 20, 24, 30, ends[i]) < 2.2 ||
                   SegmentDistance(u, v, 30, ends[i], 40, ends[i]) < 2.2;
        });
    }
    Fill(c, {245, 245, 245, 1}, [&](double x, double y) {
        double u = x / s, v = y / s;  // the input wave: a sine from the left edge to the fork
        if (u < 7 || u > 21) {
            return false;
        }
        double w = 24 + 6 * std::sin((u - 7) / 14 * 2 * M_PI);
        return std::abs(v - w) < 2.0;
    });
    return c;
}

//--- File writers

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

uint8_t Channel(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }

void PutInfoHeader(std::vector<uint8_t>& out, int width, int height, int bits, uint32_t imageBytes) {
    Put32(out, 40);  // BITMAPINFOHEADER size
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);   // planes
    Put16(out, uint32_t(bits));
    Put32(out, 0);   // BI_RGB
    Put32(out, imageBytes);
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, 0);   // colours used
    Put32(out, 0);   // colours important
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A 24-bit BMP, composited on white. main() refuses a picture with a black pixel.
std::vector<uint8_t> Bitmap24(Canvas& c) {
    uint32_t rowBytes = uint32_t(c.size) * 3;  // 48 for 16 pixels: already a multiple of 4
    uint32_t imageBytes = rowBytes * uint32_t(c.size);
    std::vector<uint8_t> out = {'B', 'M'};
    Put32(out, 14 + 40 + imageBytes);
    Put32(out, 0);
    Put32(out, 14 + 40);  // offset of the pixels
    PutInfoHeader(out, c.size, c.size, 24, imageBytes);
    for (int y = c.size - 1; y >= 0; --y) {  // bottom-up
        for (int x = 0; x < c.size; ++x) {
            Rgba p = c.At(x, y);  // composited on the white background
            out.push_back(Channel(p.b * p.a + 255 * (1 - p.a)));
            out.push_back(Channel(p.g * p.a + 255 * (1 - p.a)));
            out.push_back(Channel(p.r * p.a + 255 * (1 - p.a)));
        }
    }
    return out;
}

bool HasBlack(const std::vector<uint8_t>& bmp) {
    for (size_t i = 54; i + 2 < bmp.size(); i += 3) {
        if (bmp[i] == 0 && bmp[i + 1] == 0 && bmp[i + 2] == 0) {
            return true;
        }
    }
    return false;
}

// The image of one icon entry: BITMAPINFOHEADER of double height, BGRA rows bottom-up, then
// the 1-bit AND mask (set where fully transparent), rows padded to 4 bytes.
std::vector<uint8_t> IconImage(Canvas& c) {
    uint32_t maskRow = ((uint32_t(c.size) + 31) / 32) * 4;
    uint32_t imageBytes = uint32_t(c.size) * uint32_t(c.size) * 4 + maskRow * uint32_t(c.size);
    std::vector<uint8_t> out;
    PutInfoHeader(out, c.size, c.size * 2, 32, imageBytes);
    for (int y = c.size - 1; y >= 0; --y) {
        for (int x = 0; x < c.size; ++x) {
            Rgba p = c.At(x, y);
            out.push_back(Channel(p.b));
            out.push_back(Channel(p.g));
            out.push_back(Channel(p.r));
            out.push_back(Channel(p.a * 255));
        }
    }
    for (int y = c.size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskRow, 0);
        for (int x = 0; x < c.size; ++x) {
            if (Channel(c.At(x, y).a * 255) == 0) {
                row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> Icon(std::vector<Canvas> images) {
    std::vector<uint8_t> out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // icon
    Put16(out, uint32_t(images.size()));
    std::vector<std::vector<uint8_t>> bodies;
    for (Canvas& c : images) {
        bodies.push_back(IconImage(c));
    }
    uint32_t offset = 6 + 16 * uint32_t(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        out.push_back(uint8_t(images[i].size));  // width
        out.push_back(uint8_t(images[i].size));  // height
        out.push_back(0);                        // no palette
        out.push_back(0);
        Put16(out, 1);   // planes
        Put16(out, 32);  // bits per pixel
        Put32(out, uint32_t(bodies[i].size()));
        Put32(out, offset);
        offset += uint32_t(bodies[i].size());
    }
    for (const auto& b : bodies) {
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeArtwork <output folder>\n");
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/";
    struct Picture {
        const char* file;
        Canvas canvas;
    };
    Picture pictures[] = {
        {"StatusWarning.bmp", Warning()}, {"StatusDone.bmp", Done()},
        {"StatusRun1.bmp", Arrow(1)},     {"StatusRun2.bmp", Arrow(3)},
        {"StatusRun3.bmp", Arrow(6)},     {"StatusRun4.bmp", Arrow(8)},
        {"StatusError.bmp", Error()},
    };
    for (Picture& p : pictures) {
        std::vector<uint8_t> bmp = Bitmap24(p.canvas);
        if (HasBlack(bmp)) {
            std::fprintf(stderr, "MakeArtwork: %s has a black pixel\n", p.file);
            return 1;
        }
        if (!WriteFile(dir + p.file, bmp)) {
            std::fprintf(stderr, "MakeArtwork: cannot write %s\n", p.file);
            return 1;
        }
    }
    if (!WriteFile(dir + "Tolvane.ico", Icon({AppIcon(48), AppIcon(32)}))) {
        std::fprintf(stderr, "MakeArtwork: cannot write Tolvane.ico\n");
        return 1;
    }
    return 0;
}
