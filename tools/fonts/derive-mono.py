#!/usr/bin/python3
"""Makes resources/CorvaneMono-Regular.ttf from IBM Plex Mono Regular 2.3
(SIL Open Font License 1.1, Reserved Font Name "Plex").

The figure zero becomes the font's own plain zero (its stylistic set 4): the
default dotted zero fills in at the editor's small sizes and reads as an eight.
The framework applies no OpenType features, so the character map is changed.
A modified font may not carry the Reserved Font Name, so the family is
renamed; the copyright, the designers and the licence stay.

    /usr/bin/python3 tools/fonts/derive-mono.py IBMPlexMono-Regular.ttf resources/CorvaneMono-Regular.ttf

Needs Debian's python3-fonttools.
"""

import sys

from fontTools.ttLib import TTFont

FAMILY = "Corvane Mono"
POSTSCRIPT = "CorvaneMono-Regular"


def derive(source, target):
    font = TTFont(source)

    for table in font["cmap"].tables:
        if table.isUnicode() and 0x30 in table.cmap:
            table.cmap[0x30] = "zero.alt02"

    names = font["name"]
    version = names.getDebugName(5) or "Version 2.3"
    renamed = {
        1: FAMILY,
        3: "2.3;CORV;" + POSTSCRIPT,
        4: FAMILY + " Regular",
        5: version + "; derived from IBM Plex Mono Regular with a plain zero",
        6: POSTSCRIPT,
        10: "Derived from IBM Plex Mono Regular 2.3: the figure zero is the plain zero.",
    }
    for record in names.names:
        if record.nameID in renamed:
            record.string = renamed[record.nameID]
    # The trademark notice belongs to the original's name, which this font does not carry.
    names.removeNames(nameID=7)
    for platform, encoding, language in {(r.platformID, r.platEncID, r.langID) for r in names.names}:
        if names.getName(10, platform, encoding, language) is None:
            names.setName(renamed[10], 10, platform, encoding, language)

    font["OS/2"].achVendID = "CORV"
    font.save(target)


if __name__ == "__main__":
    derive(sys.argv[1], sys.argv[2])
