// Points, rectangles and sizes in pixels for the window kit. A rectangle's
// right and bottom edges are exclusive: (0, 0, 10, 10) covers 10 x 10 pixels.
#pragma once

struct zPoint {
    int x = 0, y = 0;
    zPoint() = default;
    zPoint(int x_, int y_) : x(x_), y(y_) {}
    bool operator==(const zPoint &) const = default;
};

struct zDimension {
    int width = 0, height = 0;
    zDimension() = default;
    zDimension(int w, int h) : width(w), height(h) {}
    bool operator==(const zDimension &) const = default;
};

struct zRect {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    zRect() = default;
    zRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(const zPoint &p) const
    {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    bool operator==(const zRect &) const = default;
};
