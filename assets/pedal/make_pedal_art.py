#!/usr/bin/python3
# Draws the pedal view's sixteen artwork images (enclosure, lettering, knob strip, footswitches, lit LEDs, toggles).
#
# Run from anywhere: /usr/bin/python3 assets/pedal/make_pedal_art.py
# The images are written next to this script. Everything is computed from fixed numbers and one seeded
# generator, so a run gives the same pixels every time. Needs python3-numpy and python3-pil.
#
# Geometry, all in artwork pixels (the view shows the artwork at half size):
#   base and labels 920 x 1548; knob centres at x 241.3 / 460 / 678.7 and y 278.3 / 584.8;
#   knob strip: 81 frames of 303 x 312, the knob's axis at (120, 128.8) of each frame, -135 to +135 degrees;
#   toggles 269 x 229 (TAIL 268) at the rectangles below, their position words anchored at the label points;
#   footswitches 278 x 288 drawn at (131, 1207) and (568.4, 1207), the stomp cap centred at (111, 109);
#   lit LEDs 115 x 117 cut from the lit rendering at (184, 1131) and (621, 1131).
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = os.path.join(HERE, "..", "fonts")

W, H = 920, 1548
KNOBS = [(241.3, 278.3), (460.0, 278.3), (678.7, 278.3), (241.3, 584.8), (460.0, 584.8), (678.7, 584.8)]
KNOB_NAMES = ["GLITTER", "SWIRL", "BLOOM", "MASSIVE", "MOON", "MIX"]
TOGGLE_RECTS = [(163, 766, 432, 995), (382, 766, 651, 995), (601, 766, 869, 995)]
TOGGLE_NAMES = ["MOON", "NOTE", "TAIL"]
TOGGLE_LABEL_X = [303.5, 522.1, 740.8]
TOGGLE_LABEL_Y = [832.8, 861.5, 890.2]
TOGGLE_WORDS = [["ECHO", "SHIMMER", "DEEP"], ["MAJOR", "ALL", "MINOR"], ["SHORT", "NORMAL", "ENDLESS"]]
FOOT_ORIGINS = [(131.0, 1207.0), (568.4, 1207.0)]
FOOT_SIZE = (278, 288)
FOOT_CAP = (111.0, 109.0)
FOOT_NAMES = ["BYPASS", "FREEZE"]
LED_ORIGINS = [(184, 1131), (621, 1131)]
LED_SIZE = (115, 117)
LED_CENTRES = [(241.5, 1189.5), (678.5, 1189.5)]
LED_COLOURS = [np.array([1.0, 0.30, 0.16]), np.array([0.45, 0.80, 1.0])]
KNOB_FRAME = (303, 312)
KNOB_AXIS = (120.0, 128.8)
KNOB_FRAMES = 81
KNOB_RADIUS = 72.0

BACKGROUND = np.array([9, 11, 16]) / 255.0          # the editor's window colour, so the edges vanish
PAINT = np.array([0.135, 0.150, 0.305])            # deep midnight enamel
INK = np.array([0.925, 0.885, 0.790])              # warm cream print
ENCLOSURE = (40.0, 108.0, 880.0, 1480.0)
ENCLOSURE_RADIUS = 44.0
NAME_PLATE = (148.0, 1000.0, 770.0, 1104.0)

LIGHT = np.array([-0.42, -0.62, 0.66])
LIGHT = LIGHT / np.linalg.norm(LIGHT)
HALF = (LIGHT + np.array([0.0, 0.0, 1.0]))
HALF = HALF / np.linalg.norm(HALF)


# ---------------------------------------------------------------------------------------------- helpers

def grid(w, h, ox=0.0, oy=0.0):
    """Pixel-centre coordinates of a w x h image whose top-left pixel sits at (ox, oy)."""
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    return x + 0.5 + ox, y + 0.5 + oy


def cover(d):
    """Anti-aliased coverage of a shape from its signed distance (negative inside)."""
    return np.clip(0.5 - d, 0.0, 1.0)


def sd_round_rect(x, y, rect, radius):
    l, t, r, b = rect
    cx, cy = (l + r) / 2, (t + b) / 2
    hx, hy = (r - l) / 2 - radius, (b - t) / 2 - radius
    qx, qy = np.abs(x - cx) - hx, np.abs(y - cy) - hy
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    return outside + np.minimum(np.maximum(qx, qy), 0) - radius


def sd_hexagon(x, y, cx, cy, radius, rotation=0.0):
    """Regular hexagon with corner radius `radius` (distance to a flat side is radius * cos 30)."""
    angle = np.arctan2(y - cy, x - cx) - rotation
    r = np.hypot(x - cx, y - cy)
    sector = (np.floor((angle + np.pi / 6) / (np.pi / 3))) * (np.pi / 3)
    return r * np.cos(angle - sector) - radius * np.cos(np.pi / 6)


def hex_face_normal_angle(x, y, cx, cy, rotation=0.0):
    angle = np.arctan2(y - cy, x - cx) - rotation
    return np.floor((angle + np.pi / 6) / (np.pi / 3)) * (np.pi / 3) + rotation


def shade(nx, ny, nz):
    n = np.sqrt(nx * nx + ny * ny + nz * nz)
    nx, ny, nz = nx / n, ny / n, nz / n
    diffuse = np.clip(nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2], 0, 1)
    gloss = np.clip(nx * HALF[0] + ny * HALF[1] + nz * HALF[2], 0, 1)
    return diffuse, gloss


def tilted_normal(ux, uy, tilt):
    """Normal leaning by `tilt` radians towards the unit direction (ux, uy)."""
    s = np.sin(tilt)
    return ux * s, uy * s, np.cos(tilt)


def blur(alpha, sigma):
    """Gaussian blur of a float image, edges padded with zeros, done as two 1-D passes in the frequency domain."""
    pad = int(np.ceil(sigma * 4)) + 1
    a = np.pad(alpha, pad)
    for axis in (0, 1):
        n = a.shape[axis]
        freq = np.fft.rfftfreq(n)
        kernel = np.exp(-2.0 * (np.pi * sigma * freq) ** 2)
        shape = [1, 1]
        shape[axis] = kernel.size
        a = np.fft.irfft(np.fft.rfft(a, axis=axis) * kernel.reshape(shape), n=n, axis=axis)
    return a[pad:-pad, pad:-pad]


def over(dst_rgb, dst_a, rgb, a):
    """Porter-Duff 'over' in straight alpha; dst_a may be None for an opaque destination."""
    a3 = a[..., None]
    if dst_a is None:
        return rgb * a3 + dst_rgb * (1 - a3), None
    out_a = a + dst_a * (1 - a)
    safe = np.where(out_a > 1e-9, out_a, 1.0)[..., None]
    out = (rgb * a3 + dst_rgb * dst_a[..., None] * (1 - a3)) / safe
    return out, out_a


def to_image(rgb, alpha=None):
    rgb8 = np.clip(np.rint(rgb * 255.0), 0, 255).astype(np.uint8)
    if alpha is None:
        return Image.fromarray(rgb8, mode="RGB")
    a8 = np.clip(np.rint(alpha * 255.0), 0, 255).astype(np.uint8)
    rgb8[a8 == 0] = 0
    return Image.fromarray(np.dstack([rgb8, a8]), mode="RGBA")


def save(img, name):
    img.save(os.path.join(HERE, name), format="PNG", optimize=False, compress_level=9)


def font(name, size):
    return ImageFont.truetype(os.path.join(FONTS, name), size)


# ------------------------------------------------------------------------------------------ enclosure

def enclosure_layer(lit_leds):
    rng = np.random.default_rng(2310)
    x, y = grid(W, H)
    rgb = np.broadcast_to(BACKGROUND, (H, W, 3)).copy()

    d = sd_round_rect(x, y, ENCLOSURE, ENCLOSURE_RADIUS)

    # Soft shadow under the box and a faint cool rim where it meets the dark.
    shadow = blur(cover(sd_round_rect(x, y - 16, ENCLOSURE, ENCLOSURE_RADIUS)), 20) * 0.85
    rgb, _ = over(rgb, None, np.zeros_like(rgb), shadow)

    # Enamel: a broad light falloff from the top left, a gentle sheen, metal flake.
    u = (x - ENCLOSURE[0]) / (ENCLOSURE[2] - ENCLOSURE[0])
    v = (y - ENCLOSURE[1]) / (ENCLOSURE[3] - ENCLOSURE[1])
    light = 1.12 - 0.22 * v - 0.10 * u
    sheen = 0.10 * np.exp(-((u * 0.8 + v * 0.55 - 0.42) ** 2) / 0.02)
    flake = rng.normal(0.0, 1.0, (H, W))
    flake = 0.035 * flake + 0.10 * (flake > 2.6)
    body = PAINT[None, None, :] * (light + flake)[..., None] + sheen[..., None] * np.array([0.55, 0.60, 0.85])

    # The rounded edge: the surface rolls over towards the outline, lit on the top-left side.
    gx = np.gradient(d, axis=1)
    gy = np.gradient(d, axis=0)
    gn = np.hypot(gx, gy) + 1e-9
    band = 16.0
    t = np.clip(1.0 + d / band, 0.0, 1.0)
    tilt = (t ** 1.6) * 1.25
    nx, ny, nz = tilted_normal(gx / gn, gy / gn, tilt)
    diffuse, gloss = shade(nx, ny, nz)
    flat_diffuse = LIGHT[2]
    edge_light = diffuse / flat_diffuse
    body = body * edge_light[..., None] + (gloss ** 60)[..., None] * 0.55 * (t > 0)[..., None]
    body += (np.exp(-((d + 1.5) ** 2) / 2.0) * 0.05)[..., None]

    rgb, _ = over(rgb, None, body, cover(d))

    # Two fine printed frames: the controls above the name plate, the footswitches below it.
    for panel in ((ENCLOSURE[0] + 24, ENCLOSURE[1] + 24, ENCLOSURE[2] - 24, NAME_PLATE[1] - 22),
                  (ENCLOSURE[0] + 24, NAME_PLATE[3] + 22, ENCLOSURE[2] - 24, ENCLOSURE[3] - 24)):
        line = np.clip(1.0 - np.abs(sd_round_rect(x, y, panel, 22.0)) / 1.1, 0, 1)
        rgb, _ = over(rgb, None, np.broadcast_to(INK, rgb.shape), line * 0.28)

    # Printed scale dots round each knob.
    ink = np.zeros((H, W))
    for kx, ky in KNOBS:
        for i in range(11):
            a = np.radians(-135 + 27 * i)
            r = KNOB_RADIUS + 16.0
            px, py = kx + r * np.sin(a), ky - r * np.cos(a)
            size = 3.6 if i in (0, 10) else 2.6
            ink = np.maximum(ink, cover(np.hypot(x - px, y - py) - size))
    rgb, _ = over(rgb, None, np.broadcast_to(INK, rgb.shape) * 0.92, ink * 0.85)

    # The name plate: a recessed, smoked panel with a thin bright lip along its lower edge.
    dp = sd_round_rect(x, y, NAME_PLATE, 16.0)
    plate_v = (y - NAME_PLATE[1]) / (NAME_PLATE[3] - NAME_PLATE[1])
    plate = np.array([0.035, 0.038, 0.060])[None, None, :] * (1.25 - 0.45 * plate_v)[..., None]
    brushed = rng.normal(0.0, 1.0, (H, 1)).repeat(W, axis=1)
    brushed = blur(brushed, 1.2) * 0.012
    plate = plate + brushed[..., None]
    inset_shadow = np.clip(1.0 - blur(cover(sd_round_rect(x - 3, y - 6, NAME_PLATE, 16.0) + 4.0), 6), 0, 1)
    plate = plate * (1.0 - 0.75 * inset_shadow)[..., None]
    lip = np.clip(1.0 - np.abs(dp + 0.8) / 1.6, 0, 1) * np.clip((y - (NAME_PLATE[1] + NAME_PLATE[3]) / 2) / 40, 0, 1)
    lip_dark = np.clip(1.0 - np.abs(dp + 0.8) / 1.6, 0, 1) * np.clip(((NAME_PLATE[1] + NAME_PLATE[3]) / 2 - y) / 40, 0, 1)
    rgb, _ = over(rgb, None, plate, cover(dp))
    rgb = rgb + (lip * 0.16)[..., None] - (lip_dark * 0.05)[..., None]

    # LEDs: a chrome bezel round a tinted lens; lit ones glow into the paint around them.
    for (cx, cy), colour in zip(LED_CENTRES, LED_COLOURS):
        r = np.hypot(x - cx, y - cy)
        halo = blur(cover(r - 24.0), 3.0) * 0.55
        rgb, _ = over(rgb, None, np.zeros_like(rgb), halo * (r < 56))
        ux, uy = (x - cx) / (r + 1e-9), (y - cy) / (r + 1e-9)
        ring_t = np.clip((r - 14.0) / 7.0, 0, 1)
        nx, ny, nz = tilted_normal(ux, uy, (ring_t - 0.45) * 1.5)
        diffuse, gloss = shade(nx, ny, nz)
        chrome = 0.18 + 0.62 * diffuse + 0.55 * gloss ** 30
        bezel = np.broadcast_to(chrome[..., None], rgb.shape) * np.array([0.92, 0.94, 1.0])
        rgb, _ = over(rgb, None, bezel, cover(r - 20.5))
        dark = colour * 0.16 + 0.015
        lens = np.broadcast_to(dark, rgb.shape) * (1.0 - 0.5 * np.clip(r / 14.0, 0, 1) ** 2)[..., None]
        if lit_leds:
            core = np.exp(-(r / 7.5) ** 2)
            hot = colour * 0.95 + (np.array([1.0, 1.0, 1.0]) - colour) * core[..., None] * 0.85
            lens = hot * (1.0 - 0.25 * np.clip(r / 14.0, 0, 1))[..., None]
        rgb, _ = over(rgb, None, lens, cover(r - 14.0))
        glint = cover(np.hypot(x - cx + 5.0, y - cy + 5.5) - 3.0) * (0.55 if not lit_leds else 0.8)
        rgb, _ = over(rgb, None, np.ones_like(rgb), glint)
        if lit_leds:
            fade = np.clip((52.0 - r) / 14.0, 0, 1)
            glow = (0.55 * np.exp(-(r / 17.0) ** 2) + 0.22 * np.exp(-(r / 34.0) ** 2)) * fade
            glow = glow * (r > 13.0)
            rgb = 1.0 - (1.0 - rgb) * (1.0 - glow[..., None] * colour[None, None, :])

    return np.clip(rgb, 0, 1)


# ----------------------------------------------------------------------------------------------- knob

def knob_frames():
    fw, fh = KNOB_FRAME
    x, y = grid(fw, fh)
    dx, dy = x - KNOB_AXIS[0], y - KNOB_AXIS[1]
    r = np.hypot(dx, dy)
    ux, uy = dx / (r + 1e-9), dy / (r + 1e-9)
    phi = np.arctan2(dx, -dy)

    # The knob sits inside the view's hit circle, which lies a little above the axis.
    outer = KNOB_RADIUS
    cap_r, rim_r = outer * 0.667, outer * 0.736
    silhouette = cover(r - outer)
    shadow = blur(cover(np.hypot(dx - 7.0, dy - 12.0) - outer), 10.0) * 0.72
    contact = blur(cover(np.hypot(dx - 1.5, dy - 3.0) - outer - 1.0), 2.5) * 0.55
    shadow_a = 1.0 - (1.0 - shadow) * (1.0 - contact)

    frames = []
    for k in range(KNOB_FRAMES):
        theta = np.radians(-135.0 + 270.0 * k / 80.0)
        psi = phi - theta
        along, across = r * np.cos(psi), r * np.sin(psi)

        # Surface: a low dome cap, a knurled rim, then a skirt falling away to the outline.
        tilt = np.zeros_like(r)
        tangential = np.zeros_like(r)
        cap = r < cap_r
        tilt = np.where(cap, 0.16 * (r / cap_r) ** 2, tilt)
        rim = (r >= cap_r) & (r < rim_r)
        teeth = np.cos(36 * psi)
        tilt = np.where(rim, 0.95, tilt)
        tangential = np.where(rim, 0.55 * np.sin(36 * psi), tangential)
        skirt = r >= rim_r
        skirt_t = np.clip((r - rim_r) / (outer - rim_r), 0, 1)
        tilt = np.where(skirt, 0.55 + 0.85 * skirt_t ** 3, tilt)

        nx, ny, nz = tilted_normal(ux, uy, tilt)
        tx, ty = -uy, ux
        nx = nx + tangential * tx
        ny = ny + tangential * ty
        diffuse, gloss = shade(nx, ny, nz)

        albedo = np.where(cap, 0.135, 0.095)
        albedo = albedo * (1.0 + np.where(cap, 0.05 * np.sin(r * 2.3), 0.0))
        albedo = np.where(rim, 0.12 + 0.03 * teeth, albedo)
        tone = albedo * (0.35 + 1.05 * diffuse / LIGHT[2]) + np.minimum(0.45 * gloss ** 26, 0.42)
        # A broad, dim sheen on the cap from the light above left; it stays put while the knob turns.
        sheen = 0.07 * np.exp(-((dx + 19.0) ** 2 + (dy + 21.0) ** 2) / (2 * 21.0 ** 2)) * cap
        tone = np.minimum(tone + sheen, 0.80)
        rgb = np.stack([tone * 0.97, tone * 0.98, tone * 1.03], axis=-1)

        # A soft ring of shade where the cap meets the rim.
        rgb = rgb * (1.0 - 0.35 * np.exp(-((r - cap_r) ** 2) / 3.0))[..., None]

        # The pointer: a cream line on the cap and a tick on the skirt, both on the same angle.
        def segment(a0, a1, half_width):
            dist = np.where(along < a0, np.hypot(along - a0, across),
                            np.where(along > a1, np.hypot(along - a1, across), np.abs(across)))
            return cover(dist - half_width)
        line = np.maximum(segment(12.0, cap_r - 4.5, 2.8), segment(rim_r + 4.0, outer - 3.5, 2.2))
        pointer = INK * 1.04
        pointer_tone = (0.94 + 0.06 * np.clip(along / cap_r, 0, 1))[..., None]
        rgb = rgb * (1 - line[..., None]) + np.clip(pointer * pointer_tone, 0, 1) * line[..., None]

        out_rgb, out_a = over(np.zeros((fh, fw, 3)), shadow_a, rgb, silhouette)
        frames.append((out_rgb, out_a))
    return frames


# ------------------------------------------------------------------------------------------ footswitch

def footswitch(pressed):
    fw, fh = FOOT_SIZE
    x, y = grid(fw, fh)
    cx, cy = FOOT_CAP
    dx, dy = x - cx, y - cy
    r = np.hypot(dx, dy)
    ux, uy = dx / (r + 1e-9), dy / (r + 1e-9)

    nut_r = 62.0
    d_nut = sd_hexagon(x, y, cx, cy, nut_r, np.radians(8))
    washer_r = 66.0

    rgb = np.zeros((fh, fw, 3))
    alpha = np.zeros((fh, fw))

    base_shadow = blur(cover(np.hypot(dx - 9.0, dy - 15.0) - washer_r), 9.0) * 0.75
    rgb, alpha = over(rgb, alpha, np.zeros_like(rgb), base_shadow)

    # Washer.
    wt = np.clip((r - (washer_r - 5)) / 5.0, 0, 1)
    nx, ny, nz = tilted_normal(ux, uy, wt * 0.9)
    diffuse, gloss = shade(nx, ny, nz)
    washer = (0.16 + 0.55 * diffuse + 0.35 * gloss ** 20)[..., None] * np.array([0.88, 0.90, 0.95])
    rgb, alpha = over(rgb, alpha, washer, cover(r - washer_r))

    # Hex nut: flat top, bevelled flanks facing their own direction.
    face = hex_face_normal_angle(x, y, cx, cy, np.radians(8))
    fx, fy = np.cos(face), np.sin(face)
    bevel_t = np.clip((d_nut + 9.0) / 9.0, 0, 1)
    nx, ny, nz = tilted_normal(fx, fy, bevel_t * 0.85)
    diffuse, gloss = shade(nx, ny, nz)
    brushed = 0.04 * np.sin(r * 1.7) + 0.02 * np.sin(r * 5.1)
    nut = (0.22 + 0.55 * diffuse / LIGHT[2] * 0.75 + brushed + 0.45 * gloss ** 40)[..., None] * np.array([0.86, 0.88, 0.93])
    nut_shadow = blur(cover(np.hypot(dx - 4.0, dy - 7.0) - 47.0), 5.0) * 0.55
    rgb, alpha = over(rgb, alpha, np.clip(nut, 0, 1), cover(d_nut))
    rgb, _ = over(rgb, alpha, np.zeros_like(rgb), nut_shadow * cover(d_nut))

    # Threaded collar.
    collar = (r < 46.0)
    threads = 0.5 + 0.5 * np.sin(r * 2.4)
    nx, ny, nz = tilted_normal(ux, uy, 0.5 + 0.3 * threads)
    diffuse, gloss = shade(nx, ny, nz)
    collar_rgb = (0.10 + 0.42 * diffuse + 0.25 * gloss ** 16)[..., None] * np.array([0.85, 0.87, 0.92])
    rgb, alpha = over(rgb, alpha, collar_rgb, cover(r - 46.0) * collar)

    # Stomp cap: domed, polished; pressed it sits lower, smaller and in shade, its shadow drawn in.
    cap_r = 35.0 if pressed else 39.0
    ccx, ccy = (cx + 0.6, cy + 1.2) if pressed else (cx, cy)
    cdx, cdy = x - ccx, y - ccy
    cr = np.hypot(cdx, cdy)
    cshadow = blur(cover(np.hypot(cdx - (2.0 if pressed else 6.0), cdy - (3.5 if pressed else 10.0)) - cap_r), 3.5 if pressed else 6.0)
    rgb, _ = over(rgb, alpha, np.zeros_like(rgb), cshadow * (0.8 if pressed else 0.7) * cover(r - 46.0))
    cux, cuy = cdx / (cr + 1e-9), cdy / (cr + 1e-9)
    t = np.clip(cr / cap_r, 0, 1)
    knurl = (t > 0.86)
    tilt = np.arcsin(np.clip(t * 0.82, 0, 0.999))
    nx, ny, nz = tilted_normal(cux, cuy, tilt)
    tangential = np.where(knurl, 0.45 * np.sin(np.arctan2(cdy, cdx) * 36), 0.0)
    nx = nx + tangential * (-cuy)
    ny = ny + tangential * cux
    diffuse, gloss = shade(nx, ny, nz)
    env = 0.25 + 0.30 * np.clip(-ny / np.sqrt(nx * nx + ny * ny + nz * nz), -1, 1)
    level = 0.72 if pressed else 1.0
    cap = (0.12 + 0.5 * diffuse * level + env * level + (0.65 if not pressed else 0.35) * gloss ** 50)
    cap = np.where(knurl, cap * 0.8, cap)
    cap_rgb = np.clip(cap[..., None] * np.array([0.90, 0.92, 0.97]), 0, 1)
    rgb, alpha = over(rgb, alpha, cap_rgb, cover(cr - cap_r))
    ring = np.exp(-((cr - cap_r + 0.8) ** 2) / 1.4) * 0.45
    rgb = rgb * (1 - ring[..., None])
    return rgb, alpha


# --------------------------------------------------------------------------------------------- toggle

def toggle(switch, position):
    left, top, right, bottom = TOGGLE_RECTS[switch]
    tw, th = right - left, bottom - top
    x, y = grid(tw, th)
    bx = KNOBS[switch][0] - left
    by = TOGGLE_LABEL_Y[1] - top
    dx, dy = x - bx, y - by
    r = np.hypot(dx, dy)
    ux, uy = dx / (r + 1e-9), dy / (r + 1e-9)

    rgb = np.zeros((th, tw, 3))
    alpha = np.zeros((th, tw))

    # Washer and hex nut round the bushing.
    shadow = blur(cover(np.hypot(dx - 5.0, dy - 9.0) - 34.0), 6.0) * 0.65
    rgb, alpha = over(rgb, alpha, np.zeros_like(rgb), shadow)
    wt = np.clip((r - 30.0) / 5.0, 0, 1)
    nx, ny, nz = tilted_normal(ux, uy, wt * 0.9)
    diffuse, gloss = shade(nx, ny, nz)
    washer = (0.15 + 0.55 * diffuse + 0.3 * gloss ** 20)[..., None] * np.array([0.88, 0.90, 0.95])
    rgb, alpha = over(rgb, alpha, washer, cover(r - 34.0))
    d_nut = sd_hexagon(x, y, bx, by, 30.0, np.radians(-12))
    face = hex_face_normal_angle(x, y, bx, by, np.radians(-12))
    bevel_t = np.clip((d_nut + 6.0) / 6.0, 0, 1)
    nx, ny, nz = tilted_normal(np.cos(face), np.sin(face), bevel_t * 0.85)
    diffuse, gloss = shade(nx, ny, nz)
    nut = (0.22 + 0.42 * diffuse / LIGHT[2] + 0.03 * np.sin(r * 2.0) + 0.45 * gloss ** 40)[..., None] * np.array([0.86, 0.88, 0.93])
    rgb, alpha = over(rgb, alpha, np.clip(nut, 0, 1), cover(d_nut))
    threads = 0.5 + 0.5 * np.sin(r * 2.6)
    nx, ny, nz = tilted_normal(ux, uy, 0.45 + 0.35 * threads)
    diffuse, gloss = shade(nx, ny, nz)
    bush = (0.08 + 0.40 * diffuse + 0.25 * gloss ** 16)[..., None] * np.array([0.85, 0.87, 0.92])
    rgb, alpha = over(rgb, alpha, bush, cover(r - 17.0))

    # The lever, leaning towards its position: up, straight at the viewer, or down.
    reach = {0: -44.0, 1: 0.0, 2: 44.0}[position]
    tip_r = 11.5 if position != 1 else 13.0
    tipx, tipy = bx, by + reach

    if position != 1:
        sgn = np.sign(reach)
        along = dy * sgn
        across = dx
        length = abs(reach)
        rad = 6.5 + 2.0 * np.clip(along / length, 0, 1)
        lever_d = np.where(along < 0, np.hypot(along, across) - 6.5,
                           np.where(along > length, 1e3, np.abs(across) - rad))
        # The lever's shadow falls down and to the right on the nut and the paint.
        sh = blur(cover(np.where((dy - 10.0) * sgn < 0, np.hypot(dy - 10.0, dx - 7.0) - 6.5,
                                 np.where((dy - 10.0) * sgn > length, np.hypot(dy - 10.0 - reach, dx - 7.0) - tip_r,
                                          np.abs(dx - 7.0) - rad))), 4.0) * 0.6
        rgb, alpha = over(rgb, alpha, np.zeros_like(rgb), sh)
        cyl = np.clip(across / rad, -1, 1)
        nx, ny, nz = cyl, np.zeros_like(cyl) + (-0.35 * sgn), np.sqrt(np.clip(1 - cyl * cyl, 0.02, 1))
        diffuse, gloss = shade(nx, ny, nz)
        chrome = 0.14 + 0.55 * diffuse + 0.28 * (1 - np.abs(cyl)) + 0.55 * gloss ** 30
        lever = np.clip(chrome[..., None] * np.array([0.90, 0.92, 0.97]), 0, 1)
        rgb, alpha = over(rgb, alpha, lever, cover(lever_d))
    else:
        sh = blur(cover(np.hypot(dx - 9.0, dy - 15.0) - tip_r), 5.0) * 0.65
        rgb, alpha = over(rgb, alpha, np.zeros_like(rgb), sh)

    tdx, tdy = x - tipx, y - tipy
    tr = np.hypot(tdx, tdy)
    t = np.clip(tr / tip_r, 0, 0.999)
    nx, ny, nz = tilted_normal(tdx / (tr + 1e-9), tdy / (tr + 1e-9), np.arcsin(t))
    diffuse, gloss = shade(nx, ny, nz)
    ball = 0.12 + 0.6 * diffuse + 0.25 * (1 - t) + 0.7 * gloss ** 45
    rgb, alpha = over(rgb, alpha, np.clip(ball[..., None] * np.array([0.90, 0.92, 0.97]), 0, 1), cover(tr - tip_r))

    # A small printed arrow points at the word of the chosen position.
    ax = TOGGLE_LABEL_X[switch] - left - 14.0
    ay = TOGGLE_LABEL_Y[position] - top
    tri = np.maximum(np.maximum(-(x - (ax - 8.0)), (np.abs(y - ay) - (ax - x) * 0.62)), -1e3)
    arrow = cover(np.maximum(tri, x - ax))
    rgb, alpha = over(rgb, alpha, np.broadcast_to(INK, rgb.shape), arrow)
    return rgb, alpha


# ------------------------------------------------------------------------------------------- lettering

def draw_tracked(draw, text, fnt, centre_x, top, tracking, fill, anchor_left=None):
    widths = [fnt.getlength(ch) for ch in text]
    total = sum(widths) + tracking * (len(text) - 1)
    xpos = anchor_left if anchor_left is not None else centre_x - total / 2
    for ch, w in zip(text, widths):
        draw.text((xpos, top), ch, font=fnt, fill=fill, anchor="ls")
        xpos += w + tracking


def labels_layer():
    scale = 4
    img = Image.new("L", (W * scale, H * scale), 0)
    draw = ImageDraw.Draw(img)
    title_font = font("Michroma-Regular.ttf", 19 * scale)
    word_font = font("Inter-SemiBold.ttf", 17 * scale)
    brand_font = font("Michroma-Regular.ttf", 62 * scale)

    for (kx, ky), name in zip(KNOBS, KNOB_NAMES):
        draw_tracked(draw, name, title_font, kx * scale, (ky + 120) * scale, 3 * scale, 255)
    for i, name in enumerate(TOGGLE_NAMES):
        draw_tracked(draw, name, title_font, KNOBS[i][0] * scale, 796 * scale, 3 * scale, 255)
        for k, word in enumerate(TOGGLE_WORDS[i]):
            baseline = TOGGLE_LABEL_Y[k] + 6.2
            draw_tracked(draw, word, word_font, 0, baseline * scale, 1.6 * scale, 255,
                         anchor_left=TOGGLE_LABEL_X[i] * scale)
    for (ox, oy), name in zip(FOOT_ORIGINS, FOOT_NAMES):
        draw_tracked(draw, name, title_font, (ox + FOOT_CAP[0]) * scale, 1418 * scale, 3 * scale, 255)
    plate_cx = (NAME_PLATE[0] + NAME_PLATE[2]) / 2
    draw_tracked(draw, "VARELIN", brand_font, plate_cx * scale, (NAME_PLATE[3] - 30) * scale, 14 * scale, 255)

    mask = np.asarray(img.resize((W, H), Image.Resampling.BOX), dtype=np.float64) / 255.0
    rgb = np.broadcast_to(INK, (H, W, 3)).copy()
    return rgb, mask


# ------------------------------------------------------------------------------------------------ main

def main():
    base = enclosure_layer(False)
    save(to_image(base), "base.png")

    lit = enclosure_layer(True)
    for i, (ox, oy) in enumerate(LED_ORIGINS):
        patch = lit[oy:oy + LED_SIZE[1], ox:ox + LED_SIZE[0]]
        save(to_image(patch), "led%d_on.png" % i)

    rgb, alpha = labels_layer()
    save(to_image(rgb, alpha), "labels.png")

    frames = knob_frames()
    strip_rgb = np.concatenate([f[0] for f in frames], axis=0)
    strip_a = np.concatenate([f[1] for f in frames], axis=0)
    save(to_image(strip_rgb, strip_a), "knob.png")

    for pressed, name in ((False, "foot_up.png"), (True, "foot_down.png")):
        rgb, alpha = footswitch(pressed)
        save(to_image(rgb, alpha), name)

    for s in range(3):
        for p in range(3):
            rgb, alpha = toggle(s, p)
            save(to_image(rgb, alpha), "toggle%d_%d.png" % (s, p))


if __name__ == "__main__":
    main()
