#!/usr/bin/env python3
"""Draws the program's pictures into resources/app/.

    purlnote.png     256 x 256  program icon
    purlnote-32.png   32 x  32  tray and window icon, drawn for its size
    banner.jpg       415 x 188  main window background below the address panel

Only the standard library is used; the banner is encoded to JPEG by ImageMagick's
`convert`. Output is the same on every run.

    python3 tools/make_app_pictures.py [output-folder]
"""

import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

# The icon is designed on a 256-unit square and sampled at the output size.
DESIGN = 256.0


# ---------------------------------------------------------------- geometry helpers

def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def smoothstep(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


def sd_segment(px, py, ax, ay, bx, by):
    """Distance from a point to the segment a-b."""
    abx, aby = bx - ax, by - ay
    t = clamp(((px - ax) * abx + (py - ay) * aby) / (abx * abx + aby * aby))
    dx, dy = px - ax - abx * t, py - ay - aby * t
    return math.hypot(dx, dy)


def sd_round_box(px, py, x0, y0, x1, y1, r):
    """Signed distance to a rounded rectangle, negative inside."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def sd_half_plane(px, py, ax, ay, nx, ny):
    """Signed distance to the half-plane behind the line through a with outward normal n."""
    return (px - ax) * nx + (py - ay) * ny


def over(dst, src, alpha):
    """Composites an RGB colour with coverage alpha over an RGBA pixel (straight alpha)."""
    if alpha <= 0.0:
        return dst
    r, g, b, a = dst
    out_a = alpha + a * (1 - alpha)
    if out_a <= 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    k = a * (1 - alpha)
    return ((src[0] * alpha + r * k) / out_a,
            (src[1] * alpha + g * k) / out_a,
            (src[2] * alpha + b * k) / out_a,
            out_a)


def hex_rgb(text):
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (1, 3, 5))


# ---------------------------------------------------------------- icon

PAGE_TOP = hex_rgb("#FFF6BF")
PAGE_BOTTOM = hex_rgb("#FFE27A")
PAGE_EDGE = hex_rgb("#6E5210")
FOLD_FILL = hex_rgb("#E9C65A")
TEXT_LINE = hex_rgb("#B08A2A")
LINK_FILL = hex_rgb("#1A62C6")
LINK_EDGE = hex_rgb("#0B2E66")
HALO = hex_rgb("#FFFFFF")
SHADOW = (0.0, 0.0, 0.0)


class IconDesign:
    """A yellow note page with a folded corner, text lines and a two-piece chain link."""

    def __init__(self, small):
        self.small = small
        # Page outline; the top-right corner is cut for the fold.
        self.x0, self.y0, self.x1, self.y1 = (30, 8, 196, 230) if small else (40, 14, 196, 232)
        self.fold = 64 if small else 52
        self.edge = 14 if small else 8
        self.corner = 12
        if small:
            self.lines = [(58, 62, 150), (58, 104, 124)]
            self.line_width = 20
        else:
            self.lines = [(70, 66, 166), (70, 100, 150), (70, 134, 120)]
            self.line_width = 12
        # Chain link: two capsule rings along the up-right diagonal.
        self.link_centre = (168, 176) if small else (176, 184)
        self.link_offset = 30 if small else 26
        self.link_half = 14 if small else 16
        self.link_radius = 28 if small else 26
        self.link_width = 26 if small else 18
        self.link_edge = 6 if small else 5
        self.halo = 9 if small else 8

    # Signed distances in design units ------------------------------------------

    def fold_cut(self, x, y):
        """Signed distance to the fold line; positive in the cut-off top-right corner."""
        n = math.sqrt(0.5)
        return sd_half_plane(x, y, self.x1 - self.fold, self.y0, n, -n)

    def page(self, x, y):
        box = sd_round_box(x, y, self.x0, self.y0, self.x1, self.y1, self.corner)
        return max(box, self.fold_cut(x, y))

    def fold_triangle(self, x, y):
        """The flap folded down over the page: a right triangle below the fold line."""
        left = (self.x1 - self.fold) - x
        bottom = y - (self.y0 + self.fold)
        return max(self.fold_cut(x, y), left, bottom)

    def link_rings(self, x, y):
        """Distances to the two rings' stroke centre lines (A lower-left, B upper-right)."""
        ux, uy = math.sqrt(0.5), -math.sqrt(0.5)
        cx, cy = self.link_centre
        out = []
        for sign in (-1, 1):
            mx, my = cx + ux * self.link_offset * sign, cy + uy * self.link_offset * sign
            ax, ay = mx - ux * self.link_half, my - uy * self.link_half
            bx, by = mx + ux * self.link_half, my + uy * self.link_half
            out.append(abs(sd_segment(x, y, ax, ay, bx, by) - self.link_radius))
        return out

    def crossing_mask(self, x, y):
        """True on the side where ring A passes over ring B."""
        cx, cy = self.link_centre
        # Perpendicular to the link axis, through the centre: the lower-right crossing.
        return (x - cx) + (y - cy) > 0

    # Sample ---------------------------------------------------------------------

    def sample(self, x, y, aa):
        """RGBA at design point (x, y); aa is the half-width of the edge ramp in design units."""
        px = (0.0, 0.0, 0.0, 0.0)

        def cover(d):
            return 1.0 - smoothstep(-aa, aa, d)

        # Soft shadow under the page.
        if not self.small:
            d = self.page(x - 6, y - 8)
            px = over(px, SHADOW, 0.28 * (1.0 - smoothstep(-10, 10, d)))

        d_page = self.page(x, y)
        t = clamp((y - self.y0) / (self.y1 - self.y0))
        fill = tuple(PAGE_TOP[i] + (PAGE_BOTTOM[i] - PAGE_TOP[i]) * t for i in range(3))
        px = over(px, PAGE_EDGE, cover(d_page))
        px = over(px, fill, cover(d_page + self.edge))

        for lx0, ly, lx1 in self.lines:
            d = sd_segment(x, y, lx0, ly, lx1, ly) - self.line_width / 2
            px = over(px, TEXT_LINE, cover(d))

        d_fold = self.fold_triangle(x, y)
        px = over(px, PAGE_EDGE, cover(d_fold - self.edge / 2))
        px = over(px, FOLD_FILL, cover(d_fold + self.edge / 2))

        ring_a, ring_b = self.link_rings(x, y)
        half = self.link_width / 2

        def ring(px, dist):
            px = over(px, HALO, cover(dist - half - self.halo))
            px = over(px, LINK_EDGE, cover(dist - half))
            return over(px, LINK_FILL, cover(dist - half + self.link_edge))

        if self.crossing_mask(x, y):
            px = ring(ring(px, ring_b), ring_a)
        else:
            px = ring(ring(px, ring_a), ring_b)
        return px


def render_icon(size, supersample):
    design = IconDesign(small=size <= 48)
    scale = DESIGN / size
    step = 1.0 / supersample
    aa = scale * step * 0.75
    rows = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(supersample):
                for si in range(supersample):
                    x = (i + (si + 0.5) * step) * scale
                    y = (j + (sj + 0.5) * step) * scale
                    r, g, b, a = design.sample(x, y, aa)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = supersample * supersample
            a = acc[3] / n
            if a > 0:
                rgb = [acc[k] / acc[3] for k in range(3)]
            else:
                rgb = [0.0, 0.0, 0.0]
            row += bytes(int(round(clamp(v) * 255)) for v in rgb + [a])
        rows.append(bytes(row))
    return rows


def write_png(path, width, height, rows):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


# ---------------------------------------------------------------- banner

BANNER_SIZE = (415, 188)
BANNER_TOP = hex_rgb("#1E4C5E")
BANNER_BOTTOM = hex_rgb("#0C2232")
SHEEN = hex_rgb("#7FD3E6")
BOKEH = hex_rgb("#BFEFF7")


def render_banner():
    width, height = BANNER_SIZE
    rng = random.Random(1002)
    circles = [(rng.uniform(0, width), rng.uniform(0, height), rng.uniform(6, 26),
                rng.uniform(0.05, 0.14)) for _ in range(22)]
    # Gentle waves across the lower half, where the web address sits on plain ground.
    waves = [(height * (0.35 + 0.11 * k), 7 + 3 * k, 0.011 + 0.002 * k, 1.3 * k, 0.10 - 0.012 * k)
             for k in range(5)]
    pixels = bytearray()
    for y in range(height):
        t = y / (height - 1)
        for x in range(width):
            c = [BANNER_TOP[i] + (BANNER_BOTTOM[i] - BANNER_TOP[i]) * t for i in range(3)]
            # Soft light from the upper middle, behind the product name.
            glow = math.exp(-(((x - width * 0.5) / (width * 0.42)) ** 2 + ((y + 20) / (height * 0.55)) ** 2))
            c = [c[i] + (SHEEN[i] - c[i]) * 0.16 * glow for i in range(3)]
            # A diagonal sheen band.
            band = math.exp(-(((x * 0.45 - y) - 40) / 38.0) ** 2)
            c = [c[i] + (SHEEN[i] - c[i]) * 0.07 * band for i in range(3)]
            for base, amp, freq, phase, strength in waves:
                wy = base + amp * math.sin(x * freq * math.tau / 2 + phase)
                d = abs(y - wy)
                a = strength * (1.0 - smoothstep(0.3, 1.6, d))
                c = [c[i] + (SHEEN[i] - c[i]) * a for i in range(3)]
            for cx, cy, r, strength in circles:
                d = math.hypot(x - cx, y - cy)
                if d < r + 2:
                    a = strength * (1.0 - smoothstep(r - 2.5, r + 1.0, d))
                    c = [c[i] + (BOKEH[i] - c[i]) * a for i in range(3)]
            # Darker edges keep the picture calm around the labels.
            vignette = 1.0 - 0.21 * ((x - width / 2) / (width / 2)) ** 2 - 0.25 * t * t
            pixels += bytes(int(round(clamp(v * vignette) * 255)) for v in c)
    return width, height, bytes(pixels)


def write_jpeg(path, width, height, pixels):
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "banner.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (width, height))
            f.write(pixels)
        subprocess.run(["convert", ppm, "-strip", "-sampling-factor", "4:2:0", "-quality", "90", path],
                       check=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "app")
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "purlnote.png"), 256, 256, render_icon(256, 4))
    write_png(os.path.join(out, "purlnote-32.png"), 32, 32, render_icon(32, 8))
    write_jpeg(os.path.join(out, "banner.jpg"), *render_banner())


if __name__ == "__main__":
    main()
