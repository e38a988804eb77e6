"""Contact sheet: a few frames of every strip, and both panels assembled
from their layers with every control's sprite placed from the layout, once
plain and once with the layout's positions marked over it."""

import math
import os

from PIL import Image, ImageDraw, ImageFont

import legend
from legend import EAR, fnum
from pngio import STRIP_SPECS, save_png

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = os.path.join(HERE, "..", "..", "resources", "Jost-Regular.ttf")
NOMINAL = {
    "bouton-niveau.png": 70, "bouton-gain.png": 40, "bouton-largeur.png": 40,
    "bouton-frequence.png": 50, "ajustable.png": 26, "lampe.png": 0,
    "lampe-petite.png": 0, "levier-eq.png": 70, "levier-petit.png": 30, "j113.png": 0,
}
BACKGROUND = (24, 25, 28)
MARK = (80, 220, 255)
BOX = (255, 176, 60)
ZONE = (230, 90, 200)


def sprite_layers(e):
    """Which strip frames show an element, where and how large (layout
    pixels, left ear included)."""
    t, style = e.get("type"), e.get("style", "")
    X, Y = fnum(e, "x") + EAR, fnum(e, "y")
    size = fnum(e, "size")

    def scaled(file, s):
        frames, frame = STRIP_SPECS[file]
        n = NOMINAL[file]
        return frame * s / n if n >= 1 and s > 0 else frame

    if t == "knob":
        if style == "chicken":
            f = "bouton-frequence.png"
        elif style == "trimmer":
            f = "ajustable.png"
        elif size >= 60:
            f = "bouton-niveau.png"
        elif e.get("id") == "mid_width":
            f = "bouton-largeur.png"
        else:
            f = "bouton-gain.png"
        return [(f, X, Y, 0, scaled(f, size))]
    if t == "lamp":
        return [("lampe.png", X, Y, 0, 40)]
    if t == "lever":
        s = size if size > 0 else 70
        return [("levier-eq.png", X, Y, 0, scaled("levier-eq.png", s))]
    if t == "toggle":
        s = size if size > 0 else 30
        lever = ("levier-petit.png", X, Y, 1, scaled("levier-petit.png", s))
        if e.get("lamp"):
            return [("lampe-petite.png", X - s / 30 * 25, Y, 0, 20), lever]
        return [lever]
    if t == "xfmr":
        return [("lampe-petite.png", X - 18, Y - 6, 0, 20), ("levier-petit.png", X + 10, Y - 6, 1, 30)]
    if t == "trio":
        return [("j113.png", X - 33 + 33 * k, Y - 6, k, 40) for k in range(3)]
    return []


def layout_frame(e, role):
    t, style = e.get("type"), e.get("style", "")
    if t == "knob" and style == "chicken":
        return int(e.get("sel", 0))
    if t == "knob" and style == "trimmer" and "sel" in e:
        return round(int(e["sel"]) / (max(len(e["marks"]), 2) - 1) * 127)
    if t == "knob":
        return round(float(e.get("value", 0.5)) * 127)
    if t == "lamp":
        return 1
    if t == "toggle":
        return 1 if role == 0 else 0
    if t == "xfmr":
        on = bool(e.get("on", True))
        return (1 if on else 0) if role == 0 else (0 if on else 1)
    if t == "trio":
        return 2 * role + (1 if role == int(e.get("sel", 1)) else 0)
    return 0


class Strips:
    def __init__(self, resources):
        self.resources = resources
        self.cache = {}

    def frame(self, file, index):
        if file not in self.cache:
            self.cache[file] = Image.open(os.path.join(self.resources, file)).convert("RGBA")
        strip = self.cache[file]
        side = strip.width
        frames = strip.height // side
        index = min(max(index, 0), frames - 1)
        return strip.crop((0, index * side, side, (index + 1) * side))


def assemble_panel(resources, strips, kind, items, scale):
    name = "facade" if kind == "front" else "calibration"
    base = Image.open(os.path.join(resources, "matiere-%s.png" % name)).convert("RGBA")
    base.alpha_composite(Image.open(os.path.join(resources, "gravures-%s.png" % name)).convert("RGBA"))
    w, h = round(1192 * scale), round(294 * scale)
    panel = base.resize((w, h), Image.LANCZOS)
    for e in items:
        for file, lx, ly, role, side in sprite_layers(e):
            p = max(1, round(side * scale))
            img = strips.frame(file, layout_frame(e, role)).resize((p, p), Image.LANCZOS)
            panel.alpha_composite(img, (round(lx * scale - p / 2), round(ly * scale - p / 2)))
    return panel


def mark_panel(panel, items, scale):
    d = ImageDraw.Draw(panel)

    def s(v):
        return v * scale

    for e in items:
        t = e.get("type")
        x, y = fnum(e, "x") + EAR, fnum(e, "y")
        if t in ("knob", "lamp", "lever", "toggle", "xfmr", "trio", "logo"):
            size = fnum(e, "size")
            if size > 0 and t in ("knob", "logo"):
                r = size / 2
                d.ellipse([s(x - r), s(y - r), s(x + r), s(y + r)], outline=MARK, width=1)
            for file, lx, ly, role, side in sprite_layers(e):
                d.rectangle([s(lx - side / 2), s(ly - side / 2), s(lx + side / 2), s(ly + side / 2)], outline=(MARK[0], MARK[1], MARK[2], 110), width=1)
            d.line([s(x - 4), s(y), s(x + 4), s(y)], fill=MARK, width=1)
            d.line([s(x), s(y - 4), s(x), s(y + 4)], fill=MARK, width=1)
            if t == "knob" and e.get("style") == "trimmer":
                bx, by, bw, bh = legend.value_box(e)
                d.rectangle([s(bx + EAR), s(by), s(bx + EAR + bw), s(by + bh)], outline=BOX, width=1)
            if t == "knob" and e.get("style") == "chicken":
                for m, a, (tx, ty), _ in legend.selector_marks(e):
                    hw = max(9, 4.125 * len(m))
                    d.rectangle([s(tx + EAR - hw), s(ty - 9), s(tx + EAR + hw), s(ty + 9)], outline=BOX, width=1)
        elif t in ("frame", "button", "meters", "zone", "strip"):
            w, h = fnum(e, "w"), fnum(e, "h")
            colour = ZONE if t == "zone" else (BOX if t in ("button", "meters") else MARK)
            d.rectangle([s(x), s(y), s(x + w) - 1, s(y + h) - 1], outline=colour, width=1)
            if t == "meters":
                cols, top, bottom = legend.meter_columns(e)
                for cx in cols:
                    d.rectangle([s(cx + EAR - 17), s(top), s(cx + EAR + 17), s(bottom)], outline=BOX, width=1)
                    d.rectangle([s(cx + EAR - 45), s(bottom + 4), s(cx + EAR + 45), s(bottom + 22)], outline=BOX, width=1)
            if t == "frame" and e.get("id") == "f_cal":
                for k in range(4):
                    ry = y + 38 + 40 * k
                    d.rectangle([s(x + 9), s(ry), s(x + w - 9), s(ry + 32)], outline=BOX, width=1)
        elif t == "text":
            d.line([s(x - 5), s(y), s(x + 5), s(y)], fill=ZONE, width=1)
            d.line([s(x), s(y - 5), s(x), s(y + 5)], fill=ZONE, width=1)
        elif t == "vline":
            d.line([s(x), 0, s(x), s(294)], fill=MARK, width=1)
    return panel


def build_sheet(resources, out_path):
    _, lists = legend.load_layout(os.path.join(resources, "disposition-pro-figee.json"))
    strips = Strips(resources)
    scale = 1.25
    pw, ph = round(1192 * scale), round(294 * scale)
    margin = 24
    title_font = ImageFont.truetype(FONT, 22)
    font = ImageFont.truetype(FONT, 15)

    # Strip rows: file name, then a few frames at two thirds of their
    # full resolution on a swatch of the front panel's metal.
    metal = Image.open(os.path.join(resources, "matiere-facade.png")).convert("RGBA")
    rows = []
    for file, (frames, frame_size) in STRIP_SPECS.items():
        if file == "bouton-largeur.png":
            continue
        picks = list(range(frames)) if frames <= 6 else [0, 21, 42, 64, 85, 106, 127]
        side = round(frame_size * 3 * 2 / 3)
        rows.append((file, picks, side))
    strip_h = sum(side + 30 for _, _, side in rows)
    sheet_w = pw + 2 * margin
    sheet_h = 60 + strip_h + 4 * (ph + 40) + margin
    sheet = Image.new("RGBA", (sheet_w, sheet_h), BACKGROUND + (255,))
    d = ImageDraw.Draw(sheet)
    d.text((margin, 18), "Tarvel Pro: interface pictures against the layout", font=title_font, fill=(235, 230, 218))

    y = 60
    for file, picks, side in rows:
        twin = "  = bouton-largeur.png" if file == "bouton-gain.png" else ""
        d.text((margin, y), "%s%s  (frames %s)" % (file, twin, ", ".join(str(p) for p in picks)), font=font, fill=(200, 196, 186))
        y += 22
        x = margin
        for p in picks:
            swatch = metal.crop((600, 300, 600 + side, 300 + side))
            swatch.alpha_composite(strips.frame(file, p).resize((side, side), Image.LANCZOS))
            sheet.alpha_composite(swatch, (x, y))
            x += side + 8
        y += side + 8

    for kind, caption in (("front", "front panel"), ("calib", "calibration panel")):
        items = lists[kind]
        panel = assemble_panel(resources, strips, kind, items, scale)
        d.text((margin, y + 8), caption + ": surface, engraving and sprites at the layout's own values", font=font, fill=(200, 196, 186))
        sheet.alpha_composite(panel, (margin, y + 30))
        y += ph + 40
        marked = mark_panel(panel.copy(), items, scale)
        d.text((margin, y + 8), caption + ": layout positions (blue: controls and sprite squares, orange: value boxes, readouts and scale-click areas, pink: zones and text anchors)", font=font, fill=(200, 196, 186))
        sheet.alpha_composite(marked, (margin, y + 30))
        y += ph + 40

    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    save_png(sheet.convert("RGB"), out_path)
    print("wrote", out_path, os.path.getsize(out_path), "bytes", flush=True)
