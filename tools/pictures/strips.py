"""Control picture strips: ray-traced frames, shadows and glows, stacked
into the column strips that the panels cut their frames from."""

import os
import shutil
import subprocess
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from PIL import Image, ImageFilter

from pngio import save_png

HERE = os.path.dirname(os.path.abspath(__file__))
SCENES = os.path.join(HERE, "scenes")

# file, scene, frame side in pixels, frame count, scene options, finishing
STRIPS = [
    ("bouton-niveau.png", "knob-fluted.pov", 300, 128, {"Variant": 0}, "knob-large"),
    ("bouton-gain.png", "knob-fluted.pov", 180, 128, {"Variant": 1}, "knob-small"),
    ("bouton-frequence.png", "knob-chicken.pov", 240, 6, {}, "chicken"),
    ("ajustable.png", "trimmer.pov", 120, 128, {}, "trimmer"),
    ("lampe.png", "lamp.pov", 120, 4, {"Small": 0}, "lamp"),
    ("lampe-petite.png", "lamp.pov", 60, 2, {"Small": 1}, "lamp-small"),
    ("levier-eq.png", "lever.pov", 210, 2, {"Small": 0}, "lever"),
    ("levier-petit.png", "lever.pov", 90, 2, {"Small": 1}, "lever-small"),
    ("j113.png", "j113.pov", 120, 6, {}, "j113"),
]
# The width knob is the same part as the gain knob.
TWINS = {"bouton-largeur.png": "bouton-gain.png"}

# Drop shadows in fractions of the frame side: offset x, offset y, blur
# radius, opacity; a wide soft one and a tight contact one. The key light
# is at the upper left, so shadows fall to the lower right.
SHADOWS = {
    "knob-large": [(0.035, 0.05, 0.045, 0.62), (0.008, 0.012, 0.010, 0.55)],
    "knob-small": [(0.04, 0.055, 0.045, 0.62), (0.01, 0.014, 0.012, 0.55)],
    "chicken": [(0.035, 0.05, 0.035, 0.62), (0.008, 0.012, 0.010, 0.5)],
    "trimmer": [(0.02, 0.03, 0.03, 0.55), (0.006, 0.008, 0.012, 0.5)],
    "lamp": [(0.02, 0.03, 0.03, 0.55), (0.006, 0.008, 0.012, 0.5)],
    "lamp-small": [(0.02, 0.03, 0.03, 0.55), (0.006, 0.008, 0.015, 0.5)],
    "lever": [(0.05, 0.06, 0.035, 0.55), (0.01, 0.012, 0.012, 0.5)],
    "lever-small": [(0.05, 0.06, 0.04, 0.55), (0.01, 0.012, 0.015, 0.5)],
    "j113": [(0.03, 0.04, 0.035, 0.6), (0.008, 0.01, 0.012, 0.5)],
}
LAMP_COLOURS = {1: (90, 255, 110), 2: (255, 160, 40), 3: (255, 40, 20)}


def povray_command(scene, side, frame, frames, options, out):
    cmd = [
        "povray", "+I" + scene, "+O" + out, "+W%d" % side, "+H%d" % side,
        "+UA", "+A0.05", "+AM2", "+R3", "-J", "+WT1", "-D", "-V", "-GA",
        "+FN8", "+L" + SCENES, "+L" + os.path.join(HERE, "..", "..", "resources"),
        "Declare=Frame=%d" % frame, "Declare=Frames=%d" % frames,
    ]
    cmd += ["Declare=%s=%s" % (k, v) for k, v in sorted(options.items())]
    return cmd


def render_frames(work, jobs):
    """Renders every frame of every strip that is not already in the work
    folder; a frame is named after its scene options so reruns reuse it."""
    tasks = []
    for name, scene, side, frames, options, _ in STRIPS:
        folder = os.path.join(work, "frames", name[:-4])
        os.makedirs(folder, exist_ok=True)
        for f in range(frames):
            out = os.path.join(folder, "%03d.png" % f)
            if not os.path.exists(out):
                tasks.append((scene, side, f, frames, options, out))

    def run(task):
        scene, side, f, frames, options, out = task
        tmp = out + ".tmp.png"
        cmd = povray_command(scene, side, f, frames, options, tmp)
        res = subprocess.run(cmd, cwd=SCENES, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if res.returncode != 0 or not os.path.exists(tmp):
            raise RuntimeError("povray failed on %s frame %d:\n%s" % (scene, f, res.stdout.decode(errors="replace")[-2000:]))
        os.replace(tmp, out)

    if tasks:
        print("rendering %d frames with %d jobs" % (len(tasks), jobs), flush=True)
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            for _ in pool.map(run, tasks):
                pass


def _blur(a, radius):
    img = Image.fromarray(np.clip(a * 255.0 + 0.5, 0, 255).astype(np.uint8), "L")
    return np.asarray(img.filter(ImageFilter.GaussianBlur(radius)), dtype=np.float32) / 255.0


def _shift(a, dx, dy):
    out = np.zeros_like(a)
    h, w = a.shape
    dx, dy = int(round(dx)), int(round(dy))
    out[max(dy, 0):h + min(dy, 0), max(dx, 0):w + min(dx, 0)] = a[max(-dy, 0):h - max(dy, 0), max(-dx, 0):w - max(dx, 0)]
    return out


def _over(top_rgb, top_a, bottom_rgb, bottom_a):
    a = top_a + bottom_a * (1.0 - top_a)
    safe = np.where(a > 1e-6, a, 1.0)
    rgb = (top_rgb * top_a[..., None] + bottom_rgb * (bottom_a * (1.0 - top_a))[..., None]) / safe[..., None]
    return rgb, a


def finish_frame(kind, frame, img):
    """Adds what the ray tracer leaves out: the shadow that the part throws
    on the panel, the dimming of unchosen devices and the glow of lamps."""
    rgba = np.asarray(img.convert("RGBA"), dtype=np.float32) / 255.0
    rgb, a = rgba[..., :3], rgba[..., 3]
    side = a.shape[0]

    if kind == "j113" and frame % 2 == 0:
        rgb = rgb * 0.50

    shadow = np.zeros_like(a)
    for dx, dy, blur, opacity in SHADOWS[kind]:
        s = _blur(_shift(a, dx * side, dy * side), blur * side) * opacity
        shadow = s + shadow * (1.0 - s)
    under_rgb = np.zeros_like(rgb)
    under_a = shadow

    glow = None
    if kind == "lamp" and frame in LAMP_COLOURS:
        glow = LAMP_COLOURS[frame]
        radius, strength = 0.11, 2.2 if frame != 1 else 1.9
    elif kind == "lamp-small" and frame == 1:
        glow = LAMP_COLOURS[1]
        radius, strength = 0.15, 1.7
    elif kind == "j113" and frame % 2 == 1:
        glow = (255, 176, 80)
        radius, strength = 0.06, 0.55
    if glow is not None:
        if kind == "j113":
            source = a
        else:
            lum = rgb.max(axis=2) * a
            source = np.clip((lum - 0.55) / 0.45, 0, 1)
        halo = np.clip(_blur(source, radius * side) * strength + _blur(source, radius * 0.35 * side) * strength * 0.6, 0, 1)
        colour = np.array(glow, dtype=np.float32) / 255.0
        halo_rgb = np.broadcast_to(colour, rgb.shape)
        under_rgb, under_a = _over(halo_rgb, halo, under_rgb, under_a)

    rgb, a = _over(rgb, a, under_rgb, under_a)
    out = np.concatenate([rgb, a[..., None]], axis=2)
    out = np.clip(out * 255.0 + 0.5, 0, 255).astype(np.uint8)
    # Fully transparent pixels carry no colour, which keeps the files small.
    out[out[..., 3] == 0] = 0
    return Image.fromarray(out, "RGBA")


def build_strips(work, resources, jobs, only=None):
    render_frames(work, jobs)
    for name, scene, side, frames, options, kind in STRIPS:
        if only and name not in only:
            continue
        strip = Image.new("RGBA", (side, side * frames), (0, 0, 0, 0))
        for f in range(frames):
            img = Image.open(os.path.join(work, "frames", name[:-4], "%03d.png" % f))
            strip.paste(finish_frame(kind, f, img), (0, f * side))
        save_png(strip, os.path.join(resources, name))
        print("wrote", name, os.path.getsize(os.path.join(resources, name)), "bytes", flush=True)
    for twin, source in TWINS.items():
        shutil.copyfile(os.path.join(resources, source), os.path.join(resources, twin))
        print("wrote", twin, "(copy of %s)" % source, flush=True)
