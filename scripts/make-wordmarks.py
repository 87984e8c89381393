#!/usr/bin/python3
# Draws the maker's two wordmarks (plain lettering, and lettering with its first letter cut from a block).
"""
Writes assets/brand/veltmarkwordmark.svg and assets/brand/veltmarkblockwordmark.svg.

The lettering is built from straight-edged letter outlines and fills its view box exactly (729 x 146.43),
so that the drawable bounds the interface measures are the view boxes. The block artwork (782.48 x 181.44)
holds a rounded block 246.17 x 181.44 (corner radius 12.70) from which the first letter is cut with the
even-odd rule, and the same lettering moved 53.48 right and 18.72 down. Everything is filled black so the
interface can recolour it.
"""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "assets", "brand")

H = 146.43            # cap height = plain view box height
WIDTH = 729.0         # plain view box width
SHIFT_X, SHIFT_Y = 53.48, 18.72
BLOCK_W, BLOCK_H, BLOCK_R = 246.17, 181.44, 12.70
T = 19.0              # stroke weight


def letter_v(w):
    return [[(0, 0), (T * 1.25, 0), (w / 2, H - T * 2.2), (w - T * 1.25, 0), (w, 0),
             (w / 2 + T * 0.75, H), (w / 2 - T * 0.75, H)]]


def letter_e(w):
    m = H / 2
    return [[(0, 0), (w, 0), (w, T), (T, T), (T, m - T / 2), (w * 0.86, m - T / 2), (w * 0.86, m + T / 2),
             (T, m + T / 2), (T, H - T), (w, H - T), (w, H), (0, H)]]


def letter_l(w):
    return [[(0, 0), (T, 0), (T, H - T), (w, H - T), (w, H), (0, H)]]


def letter_t(w):
    return [[(0, 0), (w, 0), (w, T), ((w + T) / 2, T), ((w + T) / 2, H), ((w - T) / 2, H), ((w - T) / 2, T),
             (0, T)]]


def letter_m(w):
    return [[(0, 0), (T * 1.2, 0), (w / 2, H * 0.52), (w - T * 1.2, 0), (w, 0), (w, H), (w - T, H),
             (w - T, T * 2.4), (w / 2 + T * 0.45, H * 0.52 + T * 1.1), (w / 2 - T * 0.45, H * 0.52 + T * 1.1),
             (T, T * 2.4), (T, H), (0, H)]]


def letter_a(w):
    bar_top, bar_bottom = H * 0.62, H * 0.62 + T
    slope = (w / 2 - T * 0.7) / H           # horizontal run of a leg per unit of height

    def left_outer(y):
        return w / 2 - T * 0.7 - slope * y
    outer = [(left_outer(0), 0), (w - left_outer(0), 0), (w, H), (w - T * 1.1, H),
             (w - T * 1.1 - slope * (H - bar_bottom), bar_bottom),
             (T * 1.1 + slope * (H - bar_bottom), bar_bottom), (T * 1.1, H), (0, H)]
    apex = T * 1.9
    counter = [(w / 2, apex), (w / 2 + slope * (bar_top - apex) * 0.78, bar_top),
               (w / 2 - slope * (bar_top - apex) * 0.78, bar_top)]
    return [outer, counter]


def letter_r(w):
    waist = H * 0.56
    outer = [(0, 0), (w - T * 1.4, 0), (w, T * 1.4), (w, waist - T * 1.6), (w - T * 1.2, waist - T * 0.2),
             (w, H), (w - T * 1.15, H), (w - T * 2.1, waist), (T, waist), (T, H), (0, H)]
    counter = [(T, T), (w - T * 1.9, T), (w - T, T * 1.9), (w - T, waist - T * 1.9),
               (w - T * 1.9, waist - T), (T, waist - T)]
    return [outer, counter]


def letter_k(w):
    joint = H * 0.47
    return [[(0, 0), (T, 0), (T, joint - T * 0.3), (w - T * 1.35, 0), (w, 0), (T * 1.9, joint + T * 0.1),
             (w, H), (w - T * 1.35, H), (T * 1.2, joint + T * 0.95), (T, joint + T * 1.2), (T, H), (0, H)]]


def lettering():
    """The outlines of the whole word in plain-artwork coordinates, filling 0..WIDTH x 0..H."""
    first_w = BLOCK_W - 2 * SHIFT_X          # the first letter sits centred in the block
    rest = [(letter_e, 56), (letter_l, 50), (letter_t, 62), (letter_m, 74), (letter_a, 70), (letter_r, 58),
            (letter_k, 58)]
    start = BLOCK_W - SHIFT_X + 26           # clear of the block's right edge
    gap = (WIDTH - start - sum(w for _, w in rest)) / (len(rest) - 1)
    shapes = [letter_v(first_w)]
    x = start
    for make, w in rest:
        shapes.append([[(px + x, py) for px, py in contour] for contour in make(w)])
        x += w + gap
    return shapes


def path_data(contours, dx=0.0, dy=0.0):
    parts = []
    for contour in contours:
        points = " ".join(f"{px + dx:.2f} {py + dy:.2f}" for px, py in contour)
        parts.append(f"M{points}Z")
    return "".join(parts)


def rounded_block():
    r, w, h = BLOCK_R, BLOCK_W, BLOCK_H
    return (f"M{r:.2f} 0H{w - r:.2f}A{r:.2f} {r:.2f} 0 0 1 {w:.2f} {r:.2f}V{h - r:.2f}"
            f"A{r:.2f} {r:.2f} 0 0 1 {w - r:.2f} {h:.2f}H{r:.2f}A{r:.2f} {r:.2f} 0 0 1 0 {h - r:.2f}"
            f"V{r:.2f}A{r:.2f} {r:.2f} 0 0 1 {r:.2f} 0Z")


def svg(width, height, paths):
    body = "".join(f'<path fill="#000000" fill-rule="evenodd" d="{d}"/>' for d in paths)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">{body}</svg>\n')


def main():
    os.makedirs(OUT, exist_ok=True)
    shapes = lettering()
    first, rest = shapes[0], shapes[1:]
    plain = svg("729", "146.43", [path_data([c for s in shapes for c in s])])
    block = svg("782.48", "181.44", [rounded_block() + path_data(first, SHIFT_X, SHIFT_Y),
                                     path_data([c for s in rest for c in s], SHIFT_X, SHIFT_Y)])
    for name, text in (("veltmarkwordmark.svg", plain), ("veltmarkblockwordmark.svg", block)):
        with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
            f.write(text)
        print(f"{name}: {len(text.encode())} bytes")


if __name__ == "__main__":
    main()
