"""Where the panel's legends stand around each layout element, worked out
with the same geometry that the editor uses to place value boxes and to
hit-test scale clicks, so that engraving and controls always agree."""

import json
import math

EAR = 40  # left rack ear, in layout pixels


def load_layout(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    lists = {}
    for name in ("front", "calib"):
        items = []
        for e in doc.get(name, []):
            e = dict(e)
            marks = e.get("marks")
            e["marks"] = [] if marks is None or str(marks) == "" else str(marks).split(",")
            items.append(e)
        lists[name] = items
    return doc, lists


def fnum(e, key, default=0.0):
    v = e.get(key)
    try:
        return float(v)
    except (TypeError, ValueError):
        return default


def mark_angle(i, n):
    """Angle of mark i of n on a continuous knob, degrees clockwise from up."""
    t = 0.5 if n < 2 else i / (n - 1)
    return 270.0 * t - 135.0


def text_radius(r, text):
    return (17.4 if len(text) <= 2 else 21.0) + r


def legend_extent(e):
    """How far below the centre the engraved scale reaches (value boxes go
    right under it)."""
    size = fnum(e, "size")
    r = size / 2 + 3
    ext = r + 2
    marks = e["marks"]
    n = len(marks)
    if n < 1:
        return math.ceil(ext) + 1 + 8
    for i, m in enumerate(marks):
        c = math.cos(math.radians(mark_angle(i, n)))
        ext = max(ext, -(r + 6) * c)
        if m != "":
            ext = max(ext, 7.2 - ((17.4 if len(m) <= 2 else 21.0) + r) * c)
    return math.ceil(ext) + 1 + 8


def legend_top(e):
    """How far above the centre the engraved scale reaches."""
    size = fnum(e, "size")
    r = size / 2 + 3
    ext = r + 2
    marks = e["marks"]
    n = len(marks)
    for i, m in enumerate(marks):
        c = math.cos(math.radians(mark_angle(i, n)))
        ext = max(ext, (r + 6) * c)
        if m != "":
            ext = max(ext, 7.2 + text_radius(r, m) * c)
    return ext


def selector_marks(e):
    """Positions of a stepping knob's scale texts: (text, angle, centre)."""
    size = fnum(e, "size")
    big_r = max(size * 0.5, size * 29 / 50)
    marks = e["marks"]
    steps = len(marks)
    out = []
    for i, m in enumerate(marks):
        rho = big_r + (14.875 if len(m) <= 2 else 18.625)
        a = 30.0 * i - 15.0 * (steps - 1)
        x = fnum(e, "x") + rho * math.sin(math.radians(a))
        y = fnum(e, "y") - rho * math.cos(math.radians(a))
        out.append((m, a, (x, y), big_r))
    return out


def polar(cx, cy, radius, angle_deg):
    a = math.radians(angle_deg)
    return cx + radius * math.sin(a), cy - radius * math.cos(a)


def trio_centres(e):
    x, y = fnum(e, "x"), fnum(e, "y")
    return [(x - 33, y - 6), (x, y - 6), (x + 33, y - 6)]


def value_box(e):
    """The box under a trimmer in which the editor writes its value."""
    ext = legend_extent(e)
    return fnum(e, "x") - 45, fnum(e, "y") + ext - 9, 90, 18


def meter_columns(e):
    """Centres and bar span of the three test-point meters (layout x)."""
    x, y, w, h = fnum(e, "x"), fnum(e, "y"), fnum(e, "w"), fnum(e, "h")
    c = (w - 24) / 3
    top, bottom = y + 4, y + h - 68
    return [x + c / 2 + (c + 12) * i for i in range(3)], top, bottom
