#!/usr/bin/env python3
"""Draws the five controller pictures of the gamepad test (our own simple
drawings) as SVG and renders them to PNG with ImageMagick, at the sizes the
test view expects. Each control is drawn where the test's marker for it
lies: the markers sit on a 500 x 400 canvas centred over the picture, which
is shown 400 pixels high.

    tools/gamepad-pictures/make-pictures.py OUT_DIR
"""
import os
import subprocess
import sys

SIZES = {"xbox": (748, 528), "ps4": (759, 502), "ps5": (785, 545), "stadia": (762, 522), "switch": (748, 528)}
COLUMN = {"xbox": 0, "ps4": 1, "ps5": 2, "stadia": 3, "switch": 4}
# Marker: (size, [left, top] per layout), the test view's table.
MARKERS = {
    "ThumbL": (68, [(85, 81), (125, 164), (130, 164), (130, 121), (40, 75)]),
    "ThumbR": (68, [(281, 157), (310, 164), (304, 164), (304, 121), (392, 175)]),
    "ButtonA": (40, [(359, 129), (412, 142), (399, 145), (385, 110), (432, 90)]),
    "ButtonB": (40, [(394, 97), (453, 98), (438, 105), (420, 78), (405, 117)]),
    "ButtonX": (40, [(325, 96), (368, 98), (358, 105), (348, 78), (404.5, 64)]),
    "ButtonY": (40, [(360, 62), (411, 55), (399, 66), (384, 45), (377, 90)]),
    "ButtonBack": (32, [(196, 100), (118, 48), (109, 50), (172, 46), (96, 40)]),
    "ButtonStart": (32, [(269, 100), (352, 48), (360, 50), (297, 46), (373, 40)]),
    "L1": (24, [(107, 15), (64, 10), (66, 16), (80, 16), (40, 16)]),
    "R1": (24, [(368, 15), (416, 10), (412, 16), (388, 14), (430, 16)]),
    "DPadUp": ((36, 24), [(163, 153), (53, 69), (65, 75), (80, 56), (58, 164)]),
    "DPadRight": ((36, 24), [(198, 186), (92, 108), (104, 113), (116, 87), (93, 198)]),
    "DPadDown": ((36, 24), [(165, 219), (53, 146), (65, 151), (80, 120), (58, 232)]),
    "DPadLeft": ((36, 24), [(131, 186), (13, 108), (27, 113), (44, 88), (22, 198)]),
}
STYLE = {  # body, body edge, controls, labels
    "xbox": ("#2E3436", "#555D60", "#1B1F20", "#8A9396"),
    "ps4": ("#232A3B", "#4A556E", "#151A26", "#8993AB"),
    "ps5": ("#E9ECF1", "#B9C0CB", "#1E2128", "#59606B"),
    "stadia": ("#EDEBE6", "#C4C1B8", "#2A2A2A", "#6D6A62"),
    "switch": ("#2E2E33", "#55555C", "#1D1D21", "#8F8F99"),
}
FACE_LABELS = {"xbox": "ABXY", "ps4": "\u00d7\u25cb\u25a1\u25b3", "ps5": "\u00d7\u25cb\u25a1\u25b3",
               "stadia": "ABXY", "switch": "BAYX"}


def centre(name, layout):
    size, places = MARKERS[name]
    w, h = size if isinstance(size, tuple) else (size, size)
    x, y = places[COLUMN[layout]]
    return x + w / 2, y + h / 2


def picture(layout):
    W, H = SIZES[layout]
    s = 400 / H
    x0 = (500 - W * s) / 2

    def to_pic(p):
        return ((p[0] - x0) / s, p[1] / s)

    body, edge, ctl, label = STYLE[layout]
    pts = {n: to_pic(centre(n, layout)) for n in MARKERS}
    xs = [p[0] for p in pts.values()]
    ys = [p[1] for p in pts.values()]
    left, right = max(min(xs) - 90, 8), min(max(xs) + 90, W - 8)
    top, bottom = max(min(ys) - 30, 8), min(max(ys) + 90, H - 8)
    mid = (left + right) / 2
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">']
    if layout == "switch":
        # Two Joy-Con halves on a grip.
        out.append(f'<rect x="{left + 60}" y="{top + 30}" width="{right - left - 120}" height="{bottom - top - 60}" rx="40" fill="{body}" stroke="{edge}" stroke-width="4"/>')
        out.append(f'<rect x="{left}" y="{top}" width="{mid - left - 40}" height="{bottom - top}" rx="70" fill="#1FA4D6" stroke="#137BA3" stroke-width="4"/>')
        out.append(f'<rect x="{mid + 40}" y="{top}" width="{right - mid - 40}" height="{bottom - top}" rx="70" fill="#E8503F" stroke="#B23528" stroke-width="4"/>')
    else:
        grip = (bottom - top) * 0.55
        # The body and its two grips: first a wider copy in the edge colour
        # (the outline), then the body over it, so the parts join without seams.
        for colour, grow in ((edge, 4), (body, 0)):
            out.append(f'<ellipse cx="{left + 95}" cy="{bottom - grip / 2}" rx="{95 + grow}" ry="{grip / 2 + 20 + grow}" fill="{colour}"/>')
            out.append(f'<ellipse cx="{right - 95}" cy="{bottom - grip / 2}" rx="{95 + grow}" ry="{grip / 2 + 20 + grow}" fill="{colour}"/>')
            out.append(f'<rect x="{left - grow}" y="{top + 20 - grow}" width="{right - left + 2 * grow}" height="{(bottom - top) * 0.6 + 2 * grow}" rx="{(bottom - top) * 0.25}" fill="{colour}"/>')
    r = 1 / s
    # Bumpers.
    for n in ("L1", "R1"):
        x, y = pts[n]
        out.append(f'<rect x="{x - 40 * r}" y="{y - 10 * r}" width="{80 * r}" height="{20 * r}" rx="{10 * r}" fill="{ctl}" stroke="{edge}" stroke-width="3"/>')
    # Sticks.
    for n in ("ThumbL", "ThumbR"):
        x, y = pts[n]
        out.append(f'<circle cx="{x}" cy="{y}" r="{30 * r}" fill="{ctl}" stroke="{edge}" stroke-width="3"/>')
        out.append(f'<circle cx="{x}" cy="{y}" r="{20 * r}" fill="none" stroke="{label}" stroke-width="3"/>')
    # Face buttons with their letters or symbols.
    for n, ch in zip(("ButtonA", "ButtonB", "ButtonX", "ButtonY"), FACE_LABELS[layout]):
        x, y = pts[n]
        out.append(f'<circle cx="{x}" cy="{y}" r="{17 * r}" fill="{ctl}" stroke="{edge}" stroke-width="3"/>')
        out.append(f'<text x="{x}" y="{y + 8 * r}" font-family="DejaVu Sans" font-size="{22 * r}" text-anchor="middle" fill="{label}">{ch}</text>')
    for n in ("ButtonBack", "ButtonStart"):
        x, y = pts[n]
        out.append(f'<circle cx="{x}" cy="{y}" r="{12 * r}" fill="{ctl}" stroke="{edge}" stroke-width="3"/>')
    # The directional pad: a cross through the four arms.
    up, down = pts["DPadUp"], pts["DPadDown"]
    lft, rgt = pts["DPadLeft"], pts["DPadRight"]
    cx, cy = (lft[0] + rgt[0]) / 2, (up[1] + down[1]) / 2
    arm = 16 * r
    out.append(f'<rect x="{cx - arm}" y="{up[1] - arm}" width="{2 * arm}" height="{down[1] - up[1] + 2 * arm}" rx="6" fill="{ctl}" stroke="{edge}" stroke-width="3"/>')
    out.append(f'<rect x="{lft[0] - arm}" y="{cy - arm}" width="{rgt[0] - lft[0] + 2 * arm}" height="{2 * arm}" rx="6" fill="{ctl}" stroke="{edge}" stroke-width="3"/>')
    out.append(f'<rect x="{cx - arm + 2}" y="{cy - arm + 2}" width="{2 * arm - 4}" height="{2 * arm - 4}" fill="{ctl}"/>')
    out.append("</svg>")
    return "\n".join(out)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out_dir, exist_ok=True)
    for layout, (w, h) in SIZES.items():
        svg = os.path.join(out_dir, layout + ".svg")
        png = os.path.join(out_dir, layout + ".png")
        with open(svg, "w", encoding="utf-8") as f:
            f.write(picture(layout))
        subprocess.run(["convert", "-background", "none", svg, "-resize", f"{w}x{h}!", "-strip", "-depth", "8",
                        "-define", "png:compression-level=9", png], check=True)
        os.remove(svg)
        print(png)


if __name__ == "__main__":
    main()
