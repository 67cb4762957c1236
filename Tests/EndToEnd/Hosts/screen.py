"""What a user sees, as arrays: screenshots of a host's screen and the shapes found in them.

A host draws our icon and its own menu wherever its layout puts them; these functions find them the way a person
looking at the screen would: what changed between two pictures, the plain background of a menu, and the bands of
ink that are its lines.
"""

import subprocess

import numpy

#: How far (0..255, on the channel that differs most) two pixels are apart to count as different.
CHANGED = 40
#: The contrast a graphical object needs to be made out (WCAG's for non-text).
LEGIBLE = 3.0


def read_ppm(data):
    """The pixels of a binary PPM (as ImageMagick and grim write it) as an array of rows of RGB."""
    fields = data.split(maxsplit=4)
    if len(fields) < 5 or fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = numpy.frombuffer(fields[4][:width * height * 3], dtype=numpy.uint8)
    return pixels.reshape(height, width, 3)


def save_png(image, path, box=None):
    """Writes `image` (or the part of it in `box`, x, y, width, height) as a PNG."""
    if box:
        x, y, width, height = box
        image = image[y:y + height, x:x + width]
    header = f"P6 {image.shape[1]} {image.shape[0]} 255\n".encode()
    subprocess.run(["convert", "ppm:-", path], input=header + numpy.ascontiguousarray(image).tobytes(), check=True)


def difference(first, second):
    """Per pixel, how far the two pictures are apart (on the channel that differs most)."""
    return numpy.abs(first.astype(numpy.int16) - second.astype(numpy.int16)).max(axis=2)


def contrast(first, second):
    """The contrast ratio of two colours given as 0..255 RGB, as WCAG defines it (1 to 21)."""
    def luminance(colour):
        linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in (v / 255 for v in colour)]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    lighter, darker = sorted((luminance(first), luminance(second)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


def ink_contrast(image, box, colour, least_pixels=20):
    """How well a drawing inside `box` stands out from its background `colour`: the contrast that `least_pixels`
    of its pixels reach at least (0 when the box holds fewer)."""
    x, y, width, height = box
    colours, counts = numpy.unique(image[y:y + height, x:x + width].reshape(-1, 3), axis=0, return_counts=True)
    reached = sorted(((contrast(tuple(int(v) for v in each), tuple(int(v) for v in colour)), int(count))
                      for each, count in zip(colours, counts)), reverse=True)
    total = 0
    for ratio, count in reached:
        total += count
        if total >= least_pixels:
            return ratio
    return 0


def far_from(image, colour):
    """Per pixel, whether it differs from `colour`."""
    return difference(image, numpy.broadcast_to(colour, image.shape)) > CHANGED


def bounding_box(mask):
    """The smallest (x, y, width, height) holding every true pixel of `mask`; None when there is none."""
    rows = numpy.flatnonzero(mask.any(axis=1))
    columns = numpy.flatnonzero(mask.any(axis=0))
    if not len(rows):
        return None
    return int(columns[0]), int(rows[0]), int(columns[-1] - columns[0] + 1), int(rows[-1] - rows[0] + 1)


def changed_box(before, after, within=None, outside=()):
    """Where `after` differs from `before`: the bounding box of the changed pixels inside the box `within` (the
    whole picture if None), leaving out the boxes in `outside`."""
    mask = difference(before, after) > CHANGED
    if within:
        x, y, width, height = within
        clipped = numpy.zeros_like(mask)
        clipped[y:y + height, x:x + width] = mask[y:y + height, x:x + width]
        mask = clipped
    for x, y, width, height in outside:
        mask[max(y, 0):y + height, max(x, 0):x + width] = False
    return bounding_box(mask)


def grow(box, margin):
    x, y, width, height = box
    return x - margin, y - margin, width + 2 * margin, height + 2 * margin


def same_in(first, second, box):
    """Whether the two pictures are alike (no pixel changed) inside `box`."""
    x, y, width, height = box
    return not (difference(first[y:y + height, x:x + width], second[y:y + height, x:x + width]) > CHANGED).any()


def background(image, box):
    """The most common colour inside `box`."""
    x, y, width, height = box
    pixels = image[y:y + height, x:x + width].reshape(-1, 3)
    colours, counts = numpy.unique(pixels, axis=0, return_counts=True)
    return colours[counts.argmax()]


def plain_area(image, box, colour, share=0.5):
    """Inside `box`, the rectangle whose rows and columns are mostly `colour`: a menu's body without the shadow or
    the frame around it."""
    x, y, width, height = box
    plain = difference(image[y:y + height, x:x + width], numpy.broadcast_to(colour, (height, width, 3))) <= 12
    rows = numpy.flatnonzero(plain.mean(axis=1) >= share)
    columns = numpy.flatnonzero(plain.mean(axis=0) >= share)
    if not len(rows) or not len(columns):
        return None
    return x + int(columns[0]), y + int(rows[0]), int(columns[-1] - columns[0] + 1), int(rows[-1] - rows[0] + 1)


def ink_bands(image, box, colour, inset=6, least_height=5):
    """The lines of a menu: horizontal bands of rows inside `box` (less `inset` at the sides) with pixels far from
    the background `colour`, at least `least_height` rows high (a separator is thinner). Each is (top, height)."""
    x, y, width, height = box
    area = image[y:y + height, x + inset:x + width - inset]
    inked = far_from(area, colour).sum(axis=1) >= 2
    bands = []
    start = None
    for row, ink in enumerate(list(inked) + [False]):
        if ink and start is None:
            start = row
        elif not ink and start is not None:
            if row - start >= least_height:
                bands.append((y + start, row - start))
            start = None
    return bands
