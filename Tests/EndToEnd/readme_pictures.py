"""The README's pictures (docs/screenshots) are photographs the end-to-end tests take. A test that photographs what a
picture shows hands its photograph to `keep()`, which fails the test while the README's picture differs from it, so
that a change of the window or the menu cannot leave an old picture behind. Run the tests with
CORVANE_REFRESH_README_PICTURES=1 to put their photographs in the README's place instead:

    CORVANE_REFRESH_README_PICTURES=1 ctest --preset default -R 'desktop_tray_screenshots|desktop_settings_pictures'
"""

import os
import shutil
import subprocess

from e2e_support import check

PICTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "docs",
                        "screenshots")
REFRESH = "CORVANE_REFRESH_README_PICTURES"
# Pixels whose colour differs by more than this are counted; anti-aliasing of the same text does not.
FUZZ = "8%"


def differing_pixels(photograph, picture):
    """How many pixels of two pictures of one size differ, or None when their sizes differ."""
    done = subprocess.run(["compare", "-metric", "AE", "-fuzz", FUZZ, photograph, picture, "null:"],
                          capture_output=True, text=True)
    # compare prints the count on standard error and exits 1 when the pictures differ, 2 when it cannot compare.
    if done.returncode == 2:
        return None
    return int(float(done.stderr.split()[0]))


def keep(name, photograph):
    """Checks the README's picture `name` against `photograph` (a PNG), or puts the photograph in its place."""
    picture = os.path.join(PICTURES, name)
    if os.environ.get(REFRESH) == "1":
        shutil.copyfile(photograph, picture)
        print(f"README picture {picture} taken from {photograph}")
        return
    check(os.path.exists(picture), f"the README has no picture {picture}; {photograph} is the one to put there")
    differing = differing_pixels(photograph, picture)
    check(differing == 0, f"the README's picture {picture} no longer shows what the test sees "
                          f"({'another size' if differing is None else f'{differing} pixels differ'}): "
                          f"look at {photograph}, and if it is right, run the test with {REFRESH}=1")
    print(f"README picture {picture} shows what the test sees")
