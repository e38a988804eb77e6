#!/usr/bin/env python3
"""Makes the plug-in's interface pictures: the ten control strips, the four
panel layers and the contact sheet. Rerunning gives the same bytes.

    python3 tools/pictures/generate.py [--jobs N] [--only strips,panels,sheet]
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)

import pngio  # noqa: E402


def check_all(resources):
    problems = []
    for name in pngio.STRIP_SPECS:
        problems += pngio.check_strip(os.path.join(resources, name), name)
    for name in pngio.LAYERS:
        problems += pngio.check_layer(os.path.join(resources, name), name)
    a = open(os.path.join(resources, "bouton-gain.png"), "rb").read()
    b = open(os.path.join(resources, "bouton-largeur.png"), "rb").read()
    if a != b:
        problems.append("bouton-largeur.png differs from bouton-gain.png")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--work", default=os.path.join(ROOT, "build-pictures"))
    parser.add_argument("--only", default="strips,panels,sheet")
    args = parser.parse_args()
    parts = set(args.only.split(","))
    resources = os.path.join(ROOT, "resources")
    os.makedirs(args.work, exist_ok=True)

    if "strips" in parts:
        import strips
        strips.build_strips(args.work, resources, args.jobs)
    if "panels" in parts:
        import panels
        panels.build_panels(resources, args.jobs)
    if "sheet" in parts:
        import sheet
        sheet.build_sheet(resources, os.path.join(ROOT, "docs", "contact-sheet.png"))

    problems = check_all(resources) if parts >= {"strips", "panels"} else []
    for p in problems:
        print("problem:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
