"""PNG writing and the header checks that the plug-in's image bank applies."""

import struct

STRIP_SPECS = {
    # file: (frames, frame size in layout pixels)
    "bouton-niveau.png": (128, 100),
    "bouton-gain.png": (128, 60),
    "bouton-largeur.png": (128, 60),
    "bouton-frequence.png": (6, 80),
    "ajustable.png": (128, 40),
    "lampe.png": (4, 40),
    "lampe-petite.png": (2, 20),
    "levier-eq.png": (2, 70),
    "levier-petit.png": (2, 30),
    "j113.png": (6, 40),
}
LAYERS = ["matiere-facade.png", "gravures-facade.png", "matiere-calibration.png", "gravures-calibration.png"]
PANEL_SIZE = (3576, 882)


def save_png(image, path):
    # No text chunks or timestamps: the same pixels always give the same bytes.
    image.save(path, "PNG", optimize=True, compress_level=9)


def read_header(path):
    with open(path, "rb") as f:
        data = f.read(33)
    if len(data) < 33 or data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    width, height = struct.unpack(">II", data[16:24])
    return width, height, data[24], data[25], data[28]


def check_strip(path, name):
    """Problems the image bank would report for this strip, plus the exact
    side the generator promises (three times the frame size)."""
    frames, frame_size = STRIP_SPECS[name]
    head = read_header(path)
    if head is None:
        return ["PNG illisible : " + name]
    w, h, depth, colour, interlace = head
    problems = []
    if h != w * frames:
        problems.append("%s : %d x %d, attendu %d images carrées" % (name, w, h, frames))
    if w < 2 * frame_size:
        problems.append("%s : %d px de côté, trop peu" % (name, w))
    if depth != 8 or colour != 6:
        problems.append(name + " : attendu RVBA 8 bits")
    if interlace != 0:
        problems.append(name + " : entrelacé")
    if w != 3 * frame_size:
        problems.append("%s : côté %d, attendu %d" % (name, w, 3 * frame_size))
    return problems


def check_layer(path, name):
    head = read_header(path)
    if head is None:
        return ["PNG illisible : " + name]
    w, h, depth, colour, interlace = head
    problems = []
    if (w, h) != PANEL_SIZE:
        problems.append("%s : %d x %d, attendu 3576 x 882" % (name, w, h))
    if depth != 8 or colour not in (2, 6):
        problems.append(name + " : attendu RVB ou RVBA 8 bits")
    if interlace != 0:
        problems.append(name + " : entrelacé")
    return problems
