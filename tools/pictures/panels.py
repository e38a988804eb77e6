"""Panel layers: the brushed metal surfaces of the front and calibration
panels, and the engravings laid over them, placed from the layout file."""

import math
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

import legend
from legend import EAR, fnum
from pngio import save_png

HERE = os.path.dirname(os.path.abspath(__file__))
RES = 3              # output pixels per layout pixel
SUPER = 2            # engravings are drawn at twice that, then reduced
PANEL_W, PANEL_H = 1192, 294
FACE_W = 1112
INK = (236, 231, 218)
SEED = 0x7A4E1  # fixed: the same metal grain on every run


# ----------------------------------------------------------------- surface

def _box_blur_x(a, length):
    k = max(1, int(length))
    c = np.cumsum(np.pad(a, ((0, 0), (k, k)), mode="wrap"), axis=1, dtype=np.float64)
    out = (c[:, 2 * k:] - c[:, :-2 * k]) / (2 * k)
    return out[:, : a.shape[1]].astype(np.float32)


def _brushed(rng, h, w, strength):
    """Fine horizontal streaks of brushed metal, with a little grain."""
    n = rng.standard_normal((h, w)).astype(np.float32)
    streak = _box_blur_x(_box_blur_x(n, 90), 90)
    streak /= streak.std() + 1e-9
    rows = rng.standard_normal((h, 1)).astype(np.float32)
    rows = np.asarray(Image.fromarray(rows[:, 0]).resize((1, h)), dtype=np.float32).reshape(h, 1)
    grain = _box_blur_x(rng.standard_normal((h, w)).astype(np.float32), 3)
    grain /= grain.std() + 1e-9
    return strength * (0.75 * streak + 0.35 * rows + 0.18 * grain)


def _soft_rect_mask(h, w, x0, y0, x1, y1, radius, feather):
    """Anti-aliased rounded-rectangle mask in output pixels."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius
    dx = np.maximum(np.abs(xx + 0.5 - cx) - hx, 0)
    dy = np.maximum(np.abs(yy + 0.5 - cy) - hy, 0)
    d = np.sqrt(dx * dx + dy * dy) - radius
    return np.clip(0.5 - d / max(feather, 1e-3), 0, 1)


def _recess(img, x0, y0, x1, y1, radius, depth):
    """Darkens a rounded area and shades its walls as a recess lit from the
    upper left: shadow under the top and left walls, a lit lower edge."""
    h, w = img.shape[:2]
    pad = 12
    sx0, sy0 = max(int(x0) - pad, 0), max(int(y0) - pad, 0)
    sx1, sy1 = min(int(x1) + pad, w), min(int(y1) + pad, h)
    sub = img[sy0:sy1, sx0:sx1]
    m = _soft_rect_mask(sy1 - sy0, sx1 - sx0, x0 - sx0, y0 - sy0, x1 - sx0, y1 - sy0, radius, 1.2)
    shifted = np.zeros_like(m)
    shifted[4:, 4:] = m[:-4, :-4]
    inner_shadow = np.clip(m - np.asarray(Image.fromarray((shifted * 255).astype(np.uint8)).filter(ImageFilter.GaussianBlur(3)), dtype=np.float32) / 255.0, 0, 1)
    lit = np.zeros_like(m)
    lit[:-2, :-2] = m[2:, 2:]
    rim = np.clip(lit - m, 0, 1)
    sub *= (1 - m * depth)[..., None]
    sub *= (1 - 0.55 * inner_shadow)[..., None]
    sub += (rim * 26.0)[..., None]
    img[sy0:sy1, sx0:sx1] = sub


def make_surface(kind, lists):
    rng = np.random.default_rng(SEED + (0 if kind == "front" else 1))
    h, w = PANEL_H * RES, PANEL_W * RES
    base = np.array([40.0, 41.5, 44.5], dtype=np.float32)
    img = np.empty((h, w, 3), dtype=np.float32)
    img[:] = base
    img += _brushed(rng, h, w, 3.2)[..., None]

    # Broad light: brighter towards the top left, as under a studio key light.
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    light = 1.0 + 0.10 * (1 - yy / h) - 0.05 * (xx / w) + 0.05 * np.exp(-((xx / w - 0.3) ** 2) / 0.05)
    img *= light[..., None]

    face_x0, face_x1 = EAR * RES, (EAR + FACE_W) * RES
    if kind == "calib":
        strip = next((e for e in lists["calib"] if e.get("type") == "strip"), None)
        if strip is not None:
            x0 = (fnum(strip, "x") + fnum(strip, "w") + EAR) * RES
            # The amplifier part of the calibration panel is a darker plate
            # set a step below the gain strip.
            plate = np.zeros((h, w), dtype=np.float32)
            plate[:, int(x0):face_x1] = 1
            img *= (1 - 0.42 * plate)[..., None]
            img[:, int(x0):int(x0) + 3] *= 0.45
            img[:, int(x0) + 3:int(x0) + 5] *= 0.75

    # The face stands proud of the rack ears: a lit left and top edge, a
    # shaded right and bottom edge, and a soft shadow cast onto the right ear.
    img[:, face_x0:face_x0 + 3] += 22
    img[:, face_x0 - 2:face_x0] *= 0.5
    img[:, face_x1 - 3:face_x1] *= 0.55
    cast = np.exp(-np.arange(0, 18, dtype=np.float32) / 6.0) * 0.35
    img[:, face_x1:face_x1 + 18] *= (1 - cast)[None, :, None]
    img[0:3, :] += 18
    img[h - 3:h, :] *= 0.55

    # Four oblong rack holes, two in each ear.
    for ex in (EAR / 2, EAR + FACE_W + EAR / 2):
        for ey in (34, PANEL_H - 34):
            cx, cy = ex * RES, ey * RES
            hw, hh = 12.5 * RES, 5.5 * RES
            _recess(img, cx - hw, cy - hh, cx + hw, cy + hh, hh, 0.88)

    # Value windows under the trimmers and a well behind the test-point
    # meters, where the editor writes and draws its readings.
    if kind == "calib":
        for e in lists["calib"]:
            if e.get("type") == "knob" and e.get("style") == "trimmer":
                bx, by, bw, bh = legend.value_box(e)
                cx, cy = bx + bw / 2 + EAR, by + bh / 2
                _recess(img, (cx - 35) * RES, (cy - 7) * RES, (cx + 35) * RES, (cy + 7) * RES, 3 * RES, 0.55)
            if e.get("type") == "meters":
                cols, top, bottom = legend.meter_columns(e)
                x0 = fnum(e, "x") + EAR + 4
                x1 = fnum(e, "x") + fnum(e, "w") + EAR - 4
                _recess(img, x0 * RES, (top - 8) * RES, x1 * RES, (bottom + 27) * RES, 5 * RES, 0.5)

    out = np.clip(img + 0.5, 0, 255).astype(np.uint8)
    return Image.fromarray(out, "RGB")


# --------------------------------------------------------------- engraving

class Engraver:
    """Draws ink coverage at SUPER x RES pixels per layout pixel; layout
    coordinates are those of the face, so the left ear is added here."""

    def __init__(self, fonts):
        self.k = RES * SUPER
        self.size = (PANEL_W * self.k, PANEL_H * self.k)
        self.ink = Image.new("L", self.size, 0)
        self.draw = ImageDraw.Draw(self.ink)
        self.fonts = fonts
        self._font_cache = {}

    def p(self, x, y):
        return (x + EAR) * self.k, y * self.k

    def font(self, family, size):
        key = (family, size)
        if key not in self._font_cache:
            self._font_cache[key] = ImageFont.truetype(self.fonts[family], int(round(size * self.k)))
        return self._font_cache[key]

    def text(self, x, y, s, size, family="ui", spacing=0.0, align="centre", level=255):
        """Text whose capital height is centred on y; spacing is extra
        tracking as a fraction of the size."""
        f = self.font(family, size)
        cap = f.getbbox("H", anchor="ls")
        cap_h = -cap[1]
        track = spacing * size * self.k
        widths = [f.getlength(ch) for ch in s]
        total = sum(widths) + track * max(len(s) - 1, 0)
        px, py = self.p(x, y)
        if align == "centre":
            left = px - total / 2
        elif align == "left":
            left = px
        else:
            left = px - total
        base = py + cap_h / 2
        for ch, wd in zip(s, widths):
            self.draw.text((left, base), ch, font=f, fill=level, anchor="ls")
            left += wd + track

    def line(self, x0, y0, x1, y1, width, level=255):
        a, b = self.p(x0, y0), self.p(x1, y1)
        self.draw.line([a, b], fill=level, width=max(1, int(round(width * self.k))))
        r = width * self.k / 2
        for c in (a, b):
            self.draw.ellipse([c[0] - r, c[1] - r, c[0] + r, c[1] + r], fill=level)

    def dot(self, x, y, radius, level=255):
        cx, cy = self.p(x, y)
        r = radius * self.k
        self.draw.ellipse([cx - r, cy - r, cx + r, cy + r], fill=level)

    def circle(self, x, y, radius, width, level=255):
        cx, cy = self.p(x, y)
        r = radius * self.k
        self.draw.ellipse([cx - r, cy - r, cx + r, cy + r], outline=level, width=max(1, int(round(width * self.k))))

    def rounded(self, x, y, w, h, radius, width, level=255):
        a, b = self.p(x, y), self.p(x + w, y + h)
        self.draw.rounded_rectangle([a, b], radius=radius * self.k, outline=level, width=max(1, int(round(width * self.k))))

    def clear_rect(self, x0, y0, x1, y1):
        a, b = self.p(x0, y0), self.p(x1, y1)
        self.draw.rectangle([a, b], fill=0)

    def polyline(self, pts, width, level=255):
        pp = [self.p(x, y) for x, y in pts]
        self.draw.line(pp, fill=level, width=max(1, int(round(width * self.k))), joint="curve")

    def text_width(self, s, size, family="ui", spacing=0.0):
        f = self.font(family, size)
        return (sum(f.getlength(ch) for ch in s) + spacing * size * self.k * max(len(s) - 1, 0)) / self.k


TITLE = dict(size=12.0, spacing=0.22, level=245)
LABEL = dict(size=9.6, spacing=0.16, level=235)
SCALE = dict(size=9.0, spacing=0.02, level=205)
SMALL = dict(size=7.6, spacing=0.14, level=175)


def engrave_knob(g, e):
    x, y, size = fnum(e, "x"), fnum(e, "y"), fnum(e, "size")
    style = e.get("style", "")
    marks = e["marks"]
    if style == "chicken":
        for m, a, (tx, ty), big_r in legend.selector_marks(e):
            g.line(*legend.polar(x, y, big_r + 2.0, a), *legend.polar(x, y, big_r + 6.5, a), 1.3, level=215)
            if m:
                g.text(tx, ty, m, **SCALE)
        if e.get("unit"):
            g.text(x, y + size / 2 + 13, str(e["unit"]), **SMALL)
    else:
        r = size / 2 + 3
        n = len(marks)
        for i, m in enumerate(marks):
            a = legend.mark_angle(i, n)
            if m == "":
                g.dot(*legend.polar(x, y, r + 4.0, a), 1.25, level=200)
                continue
            g.line(*legend.polar(x, y, r + 1.5, a), *legend.polar(x, y, r + 6.0, a), 1.3, level=215)
            tx, ty = legend.polar(x, y, legend.text_radius(r, m), a)
            if m.startswith("~"):
                # A word at the end of a scale, set smaller than the numbers.
                g.text(tx, ty, m[1:].upper(), size=7.0, spacing=0.12, level=190)
            else:
                g.text(tx, ty, m, **SCALE)
    if e.get("label"):
        g.text(x, y - legend.legend_top(e) - 8.5, str(e["label"]), **LABEL)


def engrave_logo(g, e):
    x, y, size = fnum(e, "x"), fnum(e, "y"), fnum(e, "size")
    r = size / 2
    g.circle(x, y, r - 1.0, 1.6, level=235)
    g.circle(x, y, r - 5.0, 0.7, level=170)
    # A response curve through the emblem: a low shelf, a mid dip and a
    # high lift, the equaliser's own shape.
    pts = []
    span = (r - 9.0)
    for i in range(121):
        t = i / 120.0
        u = (t - 0.5) * 2 * span
        v = 7.5 * math.exp(-((t - 0.18) / 0.12) ** 2) - 8.5 * math.exp(-((t - 0.52) / 0.11) ** 2) + 6.0 * math.exp(-((t - 0.86) / 0.10) ** 2)
        pts.append((x + u, y + 2.0 - v))
    g.polyline(pts, 2.0, level=245)
    g.line(x - span, y + 2.0, x + span, y + 2.0, 0.6, level=120)


def engrave(kind, lists):
    fonts = {
        "ui": os.path.join(HERE, "..", "..", "resources", "Jost-Regular.ttf"),
        "mono": os.path.join(HERE, "..", "..", "resources", "CorvaneMono-Regular.ttf"),
    }
    g = Engraver(fonts)
    items = lists[kind]
    for e in items:
        t = e.get("type")
        x, y = fnum(e, "x"), fnum(e, "y")
        if t == "text":
            s = str(e.get("text", ""))
            if e.get("id") == "brand_left":
                g.text(x, y, s, size=15.5, spacing=0.34, level=250)
            elif e.get("id") == "brand_right":
                g.text(x, y, s, size=8.6, spacing=0.42, level=215)
            else:
                g.text(x, y, s, **TITLE)
        elif t == "vline":
            g.line(x, 10, x, PANEL_H - 10, 0.9, level=120)
        elif t == "knob":
            engrave_knob(g, e)
        elif t == "toggle" and e.get("label"):
            size = fnum(e, "size") or 30
            g.text(x + size * 0.42, y, str(e["label"]), align="left", **LABEL)
        elif t == "lever" and e.get("label"):
            size = fnum(e, "size") or 70
            g.text(x, y - size / 2 - 6, str(e["label"]), **LABEL)
        elif t == "xfmr" and e.get("label"):
            g.text(x, y + 22, str(e["label"]), **LABEL)
        elif t == "trio":
            if e.get("label"):
                g.text(x, y - 37, str(e["label"]), **LABEL)
            for (cx, cy), letter in zip(legend.trio_centres(e), "ABC"):
                g.text(cx, cy + 27, letter, **SMALL)
        elif t == "logo":
            engrave_logo(g, e)
        elif t == "frame":
            w, h = fnum(e, "w"), fnum(e, "h")
            g.rounded(x + 0.5, y + 0.5, w - 1, h - 1, 5, 1.0, level=150)
            title = str(e.get("text", ""))
            if title:
                tw = g.text_width(title, 10.0, spacing=0.2)
                g.clear_rect(x + w / 2 - tw / 2 - 6, y - 3, x + w / 2 + tw / 2 + 6, y + 3)
                g.text(x + w / 2, y + 0.5, title, size=10.0, spacing=0.2, level=240)
        elif t == "meters":
            cols, top, bottom = legend.meter_columns(e)
            names = ["Q1 DRAIN", "Q2 DRAIN", "OUTPUT"]
            for i, cx in enumerate(cols):
                g.text(cx, bottom + 35, "TP%d" % (i + 1), **LABEL)
                g.text(cx, bottom + 48, names[i], **SMALL)
    ink = g.ink.resize((PANEL_W * RES, PANEL_H * RES), Image.BOX)
    return ink


def make_engraving(kind, lists):
    ink = np.asarray(engrave(kind, lists), dtype=np.float32) / 255.0
    h, w = ink.shape
    # A faint dark lip under each stroke gives the legends their depth.
    lip = np.zeros_like(ink)
    lip[2:, 1:] = ink[:-2, :-1]
    lip = np.clip(lip - ink, 0, 1) * 0.45
    a_ink = ink * 0.93
    a = a_ink + lip * (1 - a_ink)
    rgb = np.zeros((h, w, 3), dtype=np.float32)
    safe = np.where(a > 1e-6, a, 1.0)
    rgb[:] = (np.array(INK, dtype=np.float32)[None, None, :] * a_ink[..., None]) / safe[..., None]
    out = np.concatenate([rgb, a[..., None] * 255.0], axis=2)
    out = np.clip(out + 0.5, 0, 255).astype(np.uint8)
    out[out[..., 3] == 0] = 0
    return Image.fromarray(out, "RGBA")


def build_panels(resources, jobs=1):
    _, lists = legend.load_layout(os.path.join(resources, "disposition-pro-figee.json"))
    for kind, name in (("front", "facade"), ("calib", "calibration")):
        save_png(make_surface(kind, lists), os.path.join(resources, "matiere-%s.png" % name))
        print("wrote matiere-%s.png" % name, flush=True)
        save_png(make_engraving(kind, lists), os.path.join(resources, "gravures-%s.png" % name))
        print("wrote gravures-%s.png" % name, flush=True)
