#!/usr/bin/python3
"""The panel symbols as GTK draws them once installed: GTK (and so GNOME Shell, Xfce's panel and waybar) recolours
a symbolic icon by filling each of its shapes in the panel's text colour, so a symbol drawn with outlines (a stroke,
no fill) turns into a blob of the wrong shape. Each symbol is installed as the install rules name it, loaded through
GTK's own icon theme and recoloured for a dark and a light panel; the drawing must be in the panel's colour alone,
with the cup hollow when stopped and full while running, above its saucer. A host that does not recolour (waybar
draws the icon as the file has it) must still show it on a dark bar and on a light one: the symbols' own grey has to
stand out from both. Pictures of every panel are written to the output folder to be looked at.

Usage: symbolic_icons.py ICONS_FOLDER OUTPUT_FOLDER"""

import os
import shutil
import sys
import tempfile

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf, Gtk  # noqa: E402

# The end-to-end suites' helpers install the symbols as the install rules do; the host suite's measure contrast.
END_TO_END = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "EndToEnd")
sys.path[:0] = [END_TO_END, os.path.join(END_TO_END, "Hosts")]
sys.dont_write_bytecode = True
import e2e_support  # noqa: E402
from screen import LEGIBLE, contrast  # noqa: E402

APP_ID = "com.quenmoor.CorvaneWebsite"
SIZE = 48
# Where the shapes are, in the symbols' 24-unit grid: inside the cup, on its wall, on the saucer, between the cup
# and the saucer, and above the cup (where only the heat waves are).
INSIDE, WALL, SAUCER, GAP, STEAM = (10.5, 13.5), (4.8, 12), (11, 20.8), (11, 19.5), (7.3, 4.5)
# symbol: which of those points are drawn.
DRAWN = {
    "cup.and.saucer": {INSIDE: False, WALL: True, SAUCER: True, GAP: False, STEAM: False},
    "cup.and.saucer.fill": {INSIDE: True, WALL: True, SAUCER: True, GAP: False, STEAM: False},
    "cup.and.heat.waves.fill": {INSIDE: True, WALL: True, SAUCER: True, GAP: False, STEAM: True},
}
PANELS = {"dark": ("#1d1d1d", "#ffffff"), "light": ("#f0f0f0", "#2e3436")}
# The bars of hosts that draw the file's own colours, as waybar's dark default and a light one.
PLAIN_BARS = {"dark": "#2b303b", "light": "#eff0f1"}


def rgba(text):
    colour = Gdk.RGBA()
    colour.parse(text)
    return colour


def rgb(text):
    colour = rgba(text)
    return tuple(round(channel * 255) for channel in (colour.red, colour.green, colour.blue))


def pixel(pixbuf, x, y):
    data = pixbuf.get_pixels()
    offset = y * pixbuf.get_rowstride() + x * pixbuf.get_n_channels()
    return tuple(data[offset:offset + 4])


def check_symbol(theme, symbol, drawn, output):
    name = f"{APP_ID}.{symbol}-symbolic"
    info = theme.lookup_icon(name, SIZE, Gtk.IconLookupFlags.FORCE_SIZE)
    if info is None or not info.is_symbolic():
        return [f"{name}: not found as a symbolic icon"]
    problems = []
    pictures = []
    for panel, (background, text) in PANELS.items():
        pixbuf, _ = info.load_symbolic(rgba(text), None, None, None)
        wanted = rgb(text)
        # Every pixel drawn is the panel's text colour: nothing of the symbol keeps a colour of its own.
        foreign = sum(1 for y in range(SIZE) for x in range(SIZE)
                      if pixel(pixbuf, x, y)[3] > 64 and
                      max(abs(a - b) for a, b in zip(pixel(pixbuf, x, y)[:3], wanted)) > 40)
        if foreign:
            problems.append(f"{name} on the {panel} panel: {foreign} pixels not in the panel's text colour")
        for point, expected in drawn.items():
            x, y = (round(coordinate * SIZE / 24) for coordinate in point)
            alpha = pixel(pixbuf, x, y)[3]
            if (alpha > 200) != expected:
                problems.append(f"{name} on the {panel} panel: {'nothing' if expected else 'ink'} at {point} "
                                f"(alpha {alpha})")
        pictures.append((background, pixbuf))
    plain = info.load_icon()
    ink = {pixel(plain, x, y)[:3] for y in range(SIZE) for x in range(SIZE) if pixel(plain, x, y)[3] > 200}
    for bar, background in PLAIN_BARS.items():
        least = min((contrast(colour, rgb(background)) for colour in ink), default=0)
        print(f"{name} as the file has it, on the {bar} bar {background}: contrast {least:.2f}")
        if least < LEGIBLE:
            problems.append(f"{name} as the file has it on the {bar} bar {background}: contrast {least:.2f}")
        pictures.append((background, plain))
    strip = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, True, 8, len(pictures) * (SIZE + 16), SIZE + 16)
    for index, (background, picture) in enumerate(pictures):
        strip.new_subpixbuf(index * (SIZE + 16), 0, SIZE + 16, SIZE + 16).fill(int(background[1:], 16) << 8 | 0xff)
        picture.composite(strip, index * (SIZE + 16) + 8, 8, SIZE, SIZE, index * (SIZE + 16) + 8, 8, 1, 1,
                          GdkPixbuf.InterpType.NEAREST, 255)
    strip.savev(os.path.join(output, f"{symbol}-symbolic.png"), "png", [], [])
    return problems


def main():
    icons, output = sys.argv[1:3]
    os.makedirs(output, exist_ok=True)
    root = tempfile.mkdtemp(prefix="corvane-icons-")
    try:
        e2e_support.install_symbolic_icons(root, source=icons)
        theme = Gtk.IconTheme.new()
        theme.set_search_path([root])
        problems = [problem for symbol, drawn in DRAWN.items()
                    for problem in check_symbol(theme, symbol, drawn, output)]
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for problem in problems:
        print(problem, file=sys.stderr)
    print(f"{len(DRAWN)} symbols drawn by GTK on dark and light panels, recoloured and as they are: {output}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
