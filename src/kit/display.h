// Display contexts of the window kit: pens, brushes, fonts and bitmaps, and
// the drawing surface every pane draws its picture into (a backing image
// on screen, a page when printing). Coordinates are pixels; text is placed
// by its top-left corner; rectangles exclude their right and bottom edges.
#pragma once

#include "kit/geometry.h"

#include <memory>
#include <string>

class QPaintDevice;
class QImage;
class QFont;

// A colour as 0xRRGGBB.
struct zColor {
    unsigned rgb = 0;
    zColor() = default;
    constexpr zColor(unsigned r, unsigned g, unsigned b) : rgb((r << 16) | (g << 8) | b) {}
    static constexpr zColor fromRgb(unsigned v) { return zColor((v >> 16) & 255, (v >> 8) & 255, v & 255); }
    unsigned red() const { return (rgb >> 16) & 255; }
    unsigned green() const { return (rgb >> 8) & 255; }
    unsigned blue() const { return rgb & 255; }
    bool operator==(const zColor &) const = default;
};

namespace zColors {
constexpr zColor black(0, 0, 0), white(255, 255, 255), red(255, 0, 0), green(0, 128, 0),
    blue(0, 0, 255), gray(128, 128, 128), lightGray(192, 192, 192), yellow(255, 255, 0),
    cyan(0, 255, 255), magenta(255, 0, 255), darkBlue(0, 0, 128);
}

enum zPenStyle { PenSolid = 0, PenDash = 1, PenDot = 2, PenDashDot = 3, PenNull = 5 };
enum zBrushStyle { BrushSolid = 0, BrushNull = 1, BrushHatch = 2 };

struct zPen {
    zColor color = zColors::black;
    int width = 1;
    zPenStyle style = PenSolid;
    zPen() = default;
    zPen(zColor c, int w = 1, zPenStyle s = PenSolid) : color(c), width(w), style(s) {}
};

struct zBrush {
    zColor color = zColors::white;
    zBrushStyle style = BrushSolid;
    zBrush() = default;
    explicit zBrush(zColor c, zBrushStyle s = BrushSolid) : color(c), style(s) {}
};

// Font by the program's face names; "Helv", "Arial" and "MS Sans Serif" are
// the proportional face, "FixedSys" and "Courier" the fixed-pitch face, so
// text metrics are the same on every machine. Size in points at 96 dpi.
struct zFont {
    std::string name = "Helv";
    int points = 10;
    int weight = 400; // 700 bold
    bool italic = false;
    zFont() = default;
    zFont(const char *n, int pts, int w = 400, bool it = false) : name(n), points(pts), weight(w), italic(it) {}
    // The kit's stock fonts: 11 is "FixedSys" of 11 points, weight 700.
    static zFont stock(int which);
};

struct zFontMetrics {
    int height = 0, ascent = 0, descent = 0, externalLeading = 0, avgCharWidth = 0;
};

// A bitmap: decoded from a BMP blob or a bitmap resource, or made blank.
class zBitmap {
public:
    zBitmap();
    zBitmap(int width, int height);
    explicit zBitmap(int resId); // a bitmap resource; null() when missing
    zBitmap(const unsigned char *bmp, unsigned long size);
    zBitmap(const zBitmap &);
    zBitmap &operator=(const zBitmap &);
    ~zBitmap();
    bool null() const;
    int width() const;
    int height() const;
    zColor pixel(int x, int y) const;
    QImage &image() const; // kit use only
private:
    std::unique_ptr<QImage> img_;
};

// Drawing surface. lock()/unlock() nest: the surface is opened by the first
// lock and closed by the last unlock, so helpers can lock again freely.
class zDisplay {
public:
    zDisplay();
    explicit zDisplay(QPaintDevice *device); // kit use only
    virtual ~zDisplay();
    zDisplay(const zDisplay &) = delete;
    zDisplay &operator=(const zDisplay &) = delete;

    void lock();
    void unlock();
    int lockCount() const;
    // Whether the surface opened by lock can be drawn on (a printer's
    // output file may fail to open).
    bool painting() const;

    // Selections return the previous one.
    zPen pen(const zPen &p);
    zBrush brush(const zBrush &b);
    zFont font(const zFont &f);
    zPen pen() const;
    zBrush brush() const;
    zFont font() const;
    void setTextColor(zColor c);
    void setBackColor(zColor c);
    // Opaque text fills the background colour behind glyphs.
    void setBackOpaque(bool opaque);
    // Exclusive-or drawing: every drawn pixel flips the high bit of each
    // colour channel, so it is visible on any background and a second
    // identical drawing restores the picture.
    void setXor(bool on);
    bool xorMode() const;
    // Clipping to a rectangle; null removes it.
    void clip(const zRect *r);

    void moveTo(int x, int y);
    void lineTo(int x, int y);
    void line(int x0, int y0, int x1, int y1);
    void rectangle(const zRect &r);       // outline with pen, filled with brush
    void fill(const zRect &r, zColor c);  // no outline
    void ellipse(const zRect &r);
    void polygon(const zPoint *pts, int n);
    void polyline(const zPoint *pts, int n);
    void setPixel(int x, int y, zColor c);
    zColor getPixel(int x, int y) const;  // image surfaces only
    void text(int x, int y, const char *s, int len = -1); // top-left at (x, y)
    void textInRect(const zRect &r, const char *s, int align); // 0 left 1 centre 2 right, vertically centred
    void bitmap(const zBitmap &b, int x, int y);
    void bitmap(const zBitmap &b, const zRect &dest);

    zDimension getTextDim(const char *s, int len = -1);
    zFontMetrics fontMetrics();
    // Size of the surface in pixels.
    int width() const;
    int height() const;
    // Pixels per inch horizontally and vertically.
    int dpiX() const;
    int dpiY() const;

    QPaintDevice *device() const; // kit use only
protected:
    void setDevice(QPaintDevice *device);
public:
    struct Impl; // kit use only
private:
    std::unique_ptr<Impl> d;
};

// The Qt font for a kit font (kit use only).
QFont kitQFont(const zFont &f);
