#!/bin/sh
# Regenerates the interface pictures in resources/ and docs/contact-sheet.png.
# Installs what it needs from Debian (POV-Ray, Pillow, NumPy) when missing.
# Usage: tools/pictures/generate.sh [--jobs N] [--only strips,panels,sheet]
set -e
here=$(cd "$(dirname "$0")" && pwd)

need=""
command -v povray >/dev/null 2>&1 || need="$need povray"
/usr/bin/python3 -c "import PIL" >/dev/null 2>&1 || need="$need python3-pil"
/usr/bin/python3 -c "import numpy" >/dev/null 2>&1 || need="$need python3-numpy"
if [ -n "$need" ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need
fi

# Debian's interpreter, which is the one the packages above install into.
exec /usr/bin/python3 "$here/generate.py" "$@"
