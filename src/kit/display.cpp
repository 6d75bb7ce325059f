// Display contexts on Qt painters: pens, brushes, fonts with fixed face
// mapping, exclusive-or drawing by bit flipping, text by its top-left
// corner, rectangles with exclusive right and bottom edges, and bitmaps
// decoded from BMP bytes.
#include "kit/display.h"
#include "kit/qt_private.h"
#include "kit/resource.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPaintDevice>

#include <cstring>

// ---- fonts ------------------------------------------------------------------

zFont zFont::stock(int which)
{
    // Any number other than 11 gives "Helv" at 10 points, normal weight.
    switch (which) {
    case 11: return zFont("FixedSys", 11, 700);
    default: return zFont("Helv", 10, 400);
    }
}

static QString faceFor(const std::string &name)
{
    // Matching is exact and case-sensitive, which is why both "FixedSys" and "Fixedsys" are
    // listed. Every other name, "Arial" included, maps to the proportional face.
    static const char *fixed[] = {"FixedSys", "Fixedsys", "Courier", "Courier New", "System", "Terminal", nullptr};
    for (int i = 0; fixed[i]; ++i)
        if (name == fixed[i])
            return QStringLiteral("DejaVu Sans Mono");
    return QStringLiteral("DejaVu Sans");
}

static QFont qfontFor(const zFont &f, int dpi)
{
    QFont q(faceFor(f.name));
    // Points become pixels, rounded and at least 1: 10 points at 96 dpi gives (960 + 36) / 72 =
    // 13.
    q.setPixelSize(std::max(1, (f.points * dpi + 36) / 72));
    // Weights from 600 up are bold; every lower weight is normal.
    q.setWeight(f.weight >= 600 ? QFont::Bold : QFont::Normal);
    q.setItalic(f.italic);
    // Aliased, fully hinted, unkerned glyphs cover whole pixels, and their widths do not depend on
    // their neighbours.
    q.setStyleStrategy(QFont::NoAntialias);
    q.setHintingPreference(QFont::PreferFullHinting);
    q.setKerning(false);
    return q;
}

// Always uses 96 dpi, whatever the device.
QFont kitQFont(const zFont &f) { return qfontFor(f, 96); }

// ---- bitmaps ----------------------------------------------------------------

zBitmap::zBitmap() : img_(std::make_unique<QImage>()) {}
zBitmap::zBitmap(int w, int h) : img_(std::make_unique<QImage>(w, h, QImage::Format_RGB32))
{
    // A blank bitmap starts white.
    img_->fill(Qt::white);
}
zBitmap::zBitmap(const unsigned char *bmp, unsigned long size) : img_(std::make_unique<QImage>())
{
    // If decoding fails the image stays null, and null() reports it.
    img_->loadFromData(bmp, int(size), "BMP");
}
zBitmap::zBitmap(int resId) : img_(std::make_unique<QImage>())
{
    // A missing resource leaves a null image.
    if (auto *b = static_cast<const kitBlob *>(zAppFindResource(resId, RES_BITMAP)))
        img_->loadFromData(b->data, int(b->size), "BMP");
}
zBitmap::zBitmap(const zBitmap &o) : img_(std::make_unique<QImage>(*o.img_)) {}
zBitmap &zBitmap::operator=(const zBitmap &o)
{
    *img_ = *o.img_;
    return *this;
}
zBitmap::~zBitmap() = default;
bool zBitmap::null() const { return img_->isNull(); }
int zBitmap::width() const { return img_->width(); }
int zBitmap::height() const { return img_->height(); }
zColor zBitmap::pixel(int x, int y) const
{
    // A null image or coordinates outside it give zColor(), which is 0 (black).
    if (img_->isNull() || x < 0 || y < 0 || x >= img_->width() || y >= img_->height())
        return zColor();
    return zColor::fromRgb(img_->pixel(x, y) & 0xFFFFFF);
}
QImage &zBitmap::image() const { return *img_; }

// ---- display context --------------------------------------------------------

struct zDisplay::Impl {
    // Not owned; the surface draws onto it.
    QPaintDevice *dev = nullptr;
    // Owned. It exists only from the first lock to the last unlock, and only when a device is set.
    QPainter *painter = nullptr;
    // Lock depth; it is counted even without a device, so unlocks stay balanced.
    int locks = 0;
    zPen pen;
    zBrush brush;
    zFont font;
    zColor textColor = zColors::black;
    zColor backColor = zColors::white;
    bool opaque = false;
    bool xorOn = false;
    bool clipOn = false;
    zRect clipRect;
    // The current point that moveTo sets and lineTo draws from.
    zPoint cur;
};

zDisplay::zDisplay() : d(std::make_unique<Impl>()) {}
zDisplay::zDisplay(QPaintDevice *device) : d(std::make_unique<Impl>()) { d->dev = device; }
zDisplay::~zDisplay()
{
    // Unwinds any open locks so the painter is ended and deleted before the device can go away.
    while (d->locks > 0)
        unlock();
}

void zDisplay::setDevice(QPaintDevice *device)
{
    // A QPainter is bound to one device, so any open painter is closed first; the lock depth
    // returns to zero.
    while (d->locks > 0)
        unlock();
    d->dev = device;
}

QPaintDevice *zDisplay::device() const { return d->dev; }

static QPen qpen(const zPen &p)
{
    if (p.style == PenNull)
        return QPen(Qt::NoPen);
    QPen q(QColor::fromRgb(p.color.rgb));
    // Widths of 1 or less become Qt's cosmetic one-pixel pen.
    q.setWidth(p.width <= 1 ? 0 : p.width);
    switch (p.style) {
    case PenDash: q.setStyle(Qt::DashLine); break;
    case PenDot: q.setStyle(Qt::DotLine); break;
    case PenDashDot: q.setStyle(Qt::DashDotLine); break;
    default: q.setStyle(Qt::SolidLine); break;
    }
    // Square caps extend each end of a line by half the pen width.
    q.setCapStyle(Qt::SquareCap);
    return q;
}

static QBrush qbrush(const zBrush &b)
{
    switch (b.style) {
    case BrushNull: return QBrush(Qt::NoBrush);
    case BrushHatch: return QBrush(QColor::fromRgb(b.color.rgb), Qt::DiagCrossPattern);
    default: return QBrush(QColor::fromRgb(b.color.rgb));
    }
}

// Pushes the whole stored state into a painter. It runs when the surface opens, when clipping
// changes, and for each exclusive-or mask.
static void applyState(QPainter *p, zDisplay::Impl *d)
{
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setRenderHint(QPainter::TextAntialiasing, false);
    p->setPen(qpen(d->pen));
    p->setBrush(qbrush(d->brush));
    p->setFont(qfontFor(d->font, d->dev ? d->dev->logicalDpiY() : 96));
    if (d->clipOn)
        p->setClipRect(QRect(d->clipRect.left, d->clipRect.top, d->clipRect.width(), d->clipRect.height()));
    else
        p->setClipping(false);
}

void zDisplay::lock()
{
    // Only the first lock opens a painter, and only when a device is set.
    if (d->locks++ == 0 && d->dev) {
        d->painter = new QPainter(d->dev);
        applyState(d->painter, d.get());
    }
}

void zDisplay::unlock()
{
    // An unlock with no lock open is ignored.
    if (d->locks == 0)
        return;
    if (--d->locks == 0 && d->painter) {
        // The painter may be inactive when its device could not be opened, so end is called only
        // when it is active.
        if (d->painter->isActive())
            d->painter->end();
        delete d->painter;
        d->painter = nullptr;
    }
}

int zDisplay::lockCount() const { return d->locks; }

bool zDisplay::painting() const { return d->painter && d->painter->isActive(); }

// Runs a drawing operation with the surface open.
struct autoLock {
    // Every drawing call locks through this, so drawing also works outside an explicit lock;
    // nested locks do not reopen the surface.
    zDisplay *z;
    explicit autoLock(zDisplay *zz) : z(zz) { z->lock(); }
    ~autoLock() { z->unlock(); }
};

zPen zDisplay::pen(const zPen &p)
{
    zPen old = d->pen;
    d->pen = p;
    // The new pen reaches an open painter at once; otherwise it is applied at the next lock.
    if (d->painter) d->painter->setPen(qpen(p));
    return old;
}
zBrush zDisplay::brush(const zBrush &b)
{
    zBrush old = d->brush;
    d->brush = b;
    if (d->painter) d->painter->setBrush(qbrush(b));
    return old;
}
zFont zDisplay::font(const zFont &f)
{
    zFont old = d->font;
    d->font = f;
    if (d->painter) d->painter->setFont(qfontFor(f, d->dev->logicalDpiY()));
    return old;
}
zPen zDisplay::pen() const { return d->pen; }
zBrush zDisplay::brush() const { return d->brush; }
zFont zDisplay::font() const { return d->font; }
void zDisplay::setTextColor(zColor c) { d->textColor = c; }
void zDisplay::setBackColor(zColor c) { d->backColor = c; }
void zDisplay::setBackOpaque(bool o) { d->opaque = o; }
void zDisplay::setXor(bool on) { d->xorOn = on; }
bool zDisplay::xorMode() const { return d->xorOn; }

void zDisplay::clip(const zRect *r)
{
    // Clipping is stored, and applied now only when a painter is open.
    d->clipOn = r != nullptr;
    if (r) d->clipRect = *r;
    if (d->painter) applyState(d->painter, d.get());
}

// Exclusive-or drawing: the shape is drawn into a mask, then every covered
// pixel of the image has the top bit of each channel flipped (a change of
// 128 in every channel, visible on any colour; twice gives the original).
template <typename Fn>
static bool drawXor(zDisplay::Impl *d, QRect bound, Fn shape)
{
    // False lets the caller draw normally: exclusive-or off, no device, or a device that is not a
    // QImage. True means the call was handled, even when nothing was drawn.
    if (!d->xorOn || !d->dev || d->dev->devType() != QInternal::Image)
        return false;
    auto *img = static_cast<QImage *>(d->dev);
    // Only the shape's neighbourhood is masked, so rubber bands stay cheap.
    int slack = std::max(2, d->pen.width + 2);
    // The box is padded for the pen width, then cut to the image and to the clip rectangle.
    bound = bound.normalized().adjusted(-slack, -slack, slack, slack).intersected(img->rect());
    if (d->clipOn)
        bound = bound.intersected(QRect(d->clipRect.left, d->clipRect.top, d->clipRect.width(), d->clipRect.height()));
    if (bound.isEmpty())
        return true;
    // The mask starts transparent; any pixel the shape touches gets nonzero alpha.
    QImage mask(bound.size(), QImage::Format_ARGB32);
    mask.fill(0);
    // Copying the resolution gives the mask the image's logical dpi, so applyState picks the same
    // font pixel size.
    mask.setDotsPerMeterX(img->dotsPerMeterX());
    mask.setDotsPerMeterY(img->dotsPerMeterY());
    {
        QPainter mp(&mask);
        zDisplay::Impl copy = *d;
        copy.dev = &mask;
        // Clipping is already folded into the box, so the mask itself draws unclipped.
        copy.clipOn = false;
        applyState(&mp, &copy);
        // Shifts image coordinates so that bound's corner lands at the mask origin.
        mp.translate(-bound.x(), -bound.y());
        QPen pen = mp.pen();
        if (pen.style() != Qt::NoPen) pen.setColor(Qt::black);
        mp.setPen(pen);
        if (mp.brush().style() != Qt::NoBrush) mp.setBrush(QBrush(Qt::black, mp.brush().style()));
        shape(mp);
    }
    for (int y = 0; y < bound.height(); ++y) {
        auto *dst = reinterpret_cast<QRgb *>(img->scanLine(bound.y() + y)) + bound.x();
        auto *m = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = 0; x < bound.width(); ++x)
            if (qAlpha(m[x]) > 0)
                dst[x] ^= 0x808080u;
    }
    return true;
}

static QRect qrect(const zRect &r) { return QRect(r.left, r.top, r.width(), r.height()); }

void zDisplay::moveTo(int x, int y) { d->cur = zPoint(x, y); }

void zDisplay::lineTo(int x, int y)
{
    line(d->cur.x, d->cur.y, x, y);
    d->cur = zPoint(x, y);
}

// The pixels of a thin line from (x0, y0) to (x1, y1), end point left out.
static void bresenham(QPainter &p, int x0, int y0, int x1, int y1)
{
    // Integer error-term stepping. The loop stops on reaching (x1, y1) without plotting it, so the
    // end point is left out.
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    QColor c = p.pen().color();
    while (x0 != x1 || y0 != y1) {
        p.fillRect(QRect(x0, y0, 1, 1), c);
        int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
    }
}

void zDisplay::line(int x0, int y0, int x1, int y1)
{
    autoLock l(this);
    // In exclusive-or mode the end point itself is not drawn, as with the
    // usual line primitive, so a closed figure of lines flips each corner once.
    bool thin = d->pen.width <= 1 && d->pen.style == PenSolid;
    if (drawXor(d.get(), QRect(QPoint(x0, y0), QPoint(x1, y1)), [&](QPainter &p) {
            if (thin)
                bresenham(p, x0, y0, x1, y1);
            else
                p.drawLine(x0, y0, x1, y1);
        }))
        return;
    if (d->painter) d->painter->drawLine(x0, y0, x1, y1);
}

void zDisplay::rectangle(const zRect &r)
{
    if (r.empty()) return;
    autoLock l(this);
    auto shape = [&](QPainter &p) {
        if (p.brush().style() != Qt::NoBrush)
            p.fillRect(QRect(r.left, r.top, r.width(), r.height()), p.brush());
        if (p.pen().style() == Qt::SolidLine) {
            // Solid outlines are bands inside the rectangle, pen width thick.
            int w = std::max(1, std::min(d->pen.width, std::min(r.width(), r.height()) / 2 + 1));
            QColor c = p.pen().color();
            p.fillRect(QRect(r.left, r.top, r.width(), w), c);
            // The bottom and right bands begin w before the exclusive edge, so they cover the last
            // w rows and columns.
            p.fillRect(QRect(r.left, r.bottom - w, r.width(), w), c);
            p.fillRect(QRect(r.left, r.top, w, r.height()), c);
            p.fillRect(QRect(r.right - w, r.top, w, r.height()), c);
        } else if (p.pen().style() != Qt::NoPen) {
            // The brush is cleared so the outline does not refill the rectangle. The painter's own
            // brush is restored afterwards.
            p.setBrush(Qt::NoBrush);
            // One is taken off each side so the outline stays inside the exclusive right and
            // bottom edges.
            p.drawRect(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
        }
    };
    if (drawXor(d.get(), qrect(r), shape)) return;
    if (d->painter) {
        QBrush keep = d->painter->brush();
        shape(*d->painter);
        d->painter->setBrush(keep);
    }
}

void zDisplay::fill(const zRect &r, zColor c)
{
    if (r.empty()) return;
    autoLock l(this);
    // Uses the given colour and ignores the pen and brush.
    auto shape = [&](QPainter &p) { p.fillRect(QRect(r.left, r.top, r.width(), r.height()), QColor::fromRgb(c.rgb)); };
    if (drawXor(d.get(), qrect(r), shape)) return;
    if (d->painter) shape(*d->painter);
}

void zDisplay::ellipse(const zRect &r)
{
    if (r.empty()) return;
    autoLock l(this);
    auto shape = [&](QPainter &p) { p.drawEllipse(QRect(r.left, r.top, r.width() - 1, r.height() - 1)); };
    if (drawXor(d.get(), qrect(r), shape)) return;
    if (d->painter) shape(*d->painter);
}

void zDisplay::polygon(const zPoint *pts, int n)
{
    // pts must hold n points; a count of 0 or less draws nothing.
    if (n <= 0) return;
    autoLock l(this);
    QPolygon poly;
    for (int i = 0; i < n; ++i) poly << QPoint(pts[i].x, pts[i].y);
    auto shape = [&](QPainter &p) { p.drawPolygon(poly); };
    if (drawXor(d.get(), poly.boundingRect(), shape)) return;
    if (d->painter) shape(*d->painter);
}

void zDisplay::polyline(const zPoint *pts, int n)
{
    if (n <= 0) return;
    autoLock l(this);
    QPolygon poly;
    for (int i = 0; i < n; ++i) poly << QPoint(pts[i].x, pts[i].y);
    auto shape = [&](QPainter &p) { p.drawPolyline(poly); };
    if (drawXor(d.get(), poly.boundingRect(), shape)) return;
    if (d->painter) shape(*d->painter);
}

void zDisplay::setPixel(int x, int y, zColor c)
{
    autoLock l(this);
    auto shape = [&](QPainter &p) { p.fillRect(QRect(x, y, 1, 1), QColor::fromRgb(c.rgb)); };
    if (drawXor(d.get(), QRect(x, y, 1, 1), shape)) return;
    if (d->painter) shape(*d->painter);
}

zColor zDisplay::getPixel(int x, int y) const
{
    // Only image surfaces can be read; any other device, or a position outside the image, gives
    // black.
    if (!d->dev || d->dev->devType() != QInternal::Image)
        return zColor();
    auto *img = static_cast<QImage *>(d->dev);
    if (x < 0 || y < 0 || x >= img->width() || y >= img->height())
        return zColor();
    return zColor::fromRgb(img->pixel(x, y) & 0xFFFFFF);
}

void zDisplay::text(int x, int y, const char *s, int len)
{
    if (!s) return;
    autoLock l(this);
    // A negative len means s ends at its terminating zero; bytes are read in the local 8-bit
    // encoding.
    QString t = len < 0 ? QString::fromLocal8Bit(s) : QString::fromLocal8Bit(s, len);
    QFont f = qfontFor(d->font, d->dev ? d->dev->logicalDpiY() : 96);
    QFontMetrics fm(f, d->dev);
    auto shape = [&](QPainter &p) {
        p.setFont(f);
        if (d->opaque)
            p.fillRect(QRect(x, y, fm.horizontalAdvance(t), fm.height()), QColor::fromRgb(d->backColor.rgb));
        QPen keep = p.pen();
        p.setPen(QColor::fromRgb(d->textColor.rgb));
        // The baseline is y plus the ascent, which puts (x, y) at the top-left of the text.
        p.drawText(QPoint(x, y + fm.ascent()), t);
        p.setPen(keep);
    };
    if (d->xorOn) {
        // Exclusive-or text draws no background; the box is widened by the widest glyph so that
        // overhanging glyphs are not cut off.
        if (drawXor(d.get(), QRect(x, y, fm.horizontalAdvance(t) + fm.maxWidth(), fm.height()), [&](QPainter &p) {
                p.setFont(f);
                p.setPen(Qt::black);
                p.drawText(QPoint(x, y + fm.ascent()), t);
            }))
            return;
    }
    if (d->painter) shape(*d->painter);
}

void zDisplay::textInRect(const zRect &r, const char *s, int align)
{
    zDimension dim = getTextDim(s);
    int x = r.left;
    // 1 centres and 2 right-aligns; any other value aligns left. For example, text 40 wide in a
    // box 100 wide at left 10 starts at 40 when centred.
    if (align == 1) x = r.left + (r.width() - dim.width) / 2;
    else if (align == 2) x = r.right - dim.width;
    text(x, r.top + (r.height() - dim.height) / 2, s);
}

void zDisplay::bitmap(const zBitmap &b, int x, int y)
{
    if (b.null()) return;
    autoLock l(this);
    // Drawn at its own size; the overload below scales it to dest.
    if (d->painter) d->painter->drawImage(QPoint(x, y), b.image());
}

void zDisplay::bitmap(const zBitmap &b, const zRect &dest)
{
    if (b.null() || dest.empty()) return;
    autoLock l(this);
    if (d->painter) d->painter->drawImage(QRect(dest.left, dest.top, dest.width(), dest.height()), b.image());
}

zDimension zDisplay::getTextDim(const char *s, int len)
{
    // A null string measures as empty: width 0 and the font's height.
    QString t = !s ? QString() : len < 0 ? QString::fromLocal8Bit(s) : QString::fromLocal8Bit(s, len);
    QFontMetrics fm(qfontFor(d->font, d->dev ? d->dev->logicalDpiY() : 96), d->dev);
    return zDimension(fm.horizontalAdvance(t), fm.height());
}

zFontMetrics zDisplay::fontMetrics()
{
    QFontMetrics fm(qfontFor(d->font, d->dev ? d->dev->logicalDpiY() : 96), d->dev);
    zFontMetrics m;
    m.height = fm.height();
    m.ascent = fm.ascent();
    m.descent = fm.descent();
    // A negative leading is reported as 0.
    m.externalLeading = fm.leading() > 0 ? fm.leading() : 0;
    m.avgCharWidth = fm.averageCharWidth();
    return m;
}

// Without a device the size is 0 and the resolution 96 dpi.
int zDisplay::width() const { return d->dev ? d->dev->width() : 0; }
int zDisplay::height() const { return d->dev ? d->dev->height() : 0; }
int zDisplay::dpiX() const { return d->dev ? d->dev->logicalDpiX() : 96; }
int zDisplay::dpiY() const { return d->dev ? d->dev->logicalDpiY() : 96; }
