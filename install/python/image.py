"""Image functions of the job editor and the services (templates, crops). Images travel to and
from the program as base64-encoded PNG text.

Template pictures live in the install directory's temp/: the fiducial templates ("fiducial_*.png",
offered to the operator by name), the bulk parts' templates ("*.bulk") and the templates the program
uses itself (the origin mark "wc1_0.png", the stacks' "stack_mark.png")."""
import base64
import binascii
import os

import base

TEMP_FOLDER = "temp/"
FIDUCIAL_PREFIX = "fiducial_"
FIDUCIAL_SUFFIX = ".png"
# A mark is looked for within this share of the picture's smaller side around the centre.
NEAR_CENTRE = 0.25
# Marks smaller than this many pixels are noise.
MIN_MARK_AREA = 12
# The crop is this many times the mark's larger side.
CROP_FACTOR = 2.0


def _temp_folder():
    return base.app_dir() + TEMP_FOLDER


def _listing(suffix, prefix=""):
    try:
        entries = os.scandir(_temp_folder())
    except FileNotFoundError:
        return []
    with entries:
        return sorted(e.name for e in entries
                      if e.name.startswith(prefix) and e.name.endswith(suffix) and e.is_file())


def _fiducial_b64(name):
    base.check_name(name)
    if not (name.startswith(FIDUCIAL_PREFIX) and name.endswith(FIDUCIAL_SUFFIX)):
        raise ValueError("not a fiducial template: %r" % (name,))
    with open(base.under(_temp_folder(), name), "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


def temp_img(mode, name="", suffix=""):
    """Template pictures of the install directory's temp/.
    ("get-list", "", suffix): the names of the files ending in the suffix (such as ".bulk"), sorted;
    ("get-list"): the names of the fiducial templates, sorted;
    ("get-b64", name): that fiducial template as base64 PNG text."""
    if mode == "get-b64":
        return _fiducial_b64(name)
    if mode != "get-list":
        raise ValueError("temp_img: unknown mode %r" % (mode,))
    if not suffix:
        return _listing(FIDUCIAL_SUFFIX, FIDUCIAL_PREFIX)
    base.check_name("x" + suffix)
    return _listing(suffix)


def _decode(text):
    import cv2
    import numpy
    try:
        data = base64.b64decode(text, validate=True)
    except (binascii.Error, ValueError, TypeError):
        return None
    if not data:
        return None
    return cv2.imdecode(numpy.frombuffer(data, numpy.uint8), cv2.IMREAD_GRAYSCALE)


def _central_mark(gray):
    """The bounding box (x, y, w, h) of the blob nearest the picture's centre, or None. The mark is
    the minority side of an Otsu threshold, so bright marks on dark board and dark on bright both
    count."""
    import cv2
    _, mask = cv2.threshold(cv2.GaussianBlur(gray, (5, 5), 0), 0, 255, cv2.THRESH_BINARY + cv2.THRESH_OTSU)
    if cv2.countNonZero(mask) * 2 > mask.size:
        mask = cv2.bitwise_not(mask)
    count, _, stats, centroids = cv2.connectedComponentsWithStats(mask)
    h, w = gray.shape
    reach = NEAR_CENTRE * min(h, w)
    best = None
    for i in range(1, count):
        if stats[i, cv2.CC_STAT_AREA] < MIN_MARK_AREA:
            continue
        distance = ((centroids[i][0] - w / 2) ** 2 + (centroids[i][1] - h / 2) ** 2) ** 0.5
        if distance <= reach and (best is None or distance < best[0]):
            best = (distance, i)
    if best is None:
        return None
    s = stats[best[1]]
    return int(s[0]), int(s[1]), int(s[2]), int(s[3])


def crop_temp(text):
    """The mark nearest the centre of a camera picture (base64 PNG), cropped square with a margin of
    half the mark's size, as base64 PNG text; "" for text that does not decode or a picture without
    a mark near its centre."""
    import cv2
    gray = _decode(text)
    if gray is None or gray.size == 0:
        return ""
    box = _central_mark(gray)
    if box is None:
        return ""
    x, y, w, h = box
    side = min(int(round(CROP_FACTOR * max(w, h))), gray.shape[0], gray.shape[1])
    left = min(max(0, x + w // 2 - side // 2), gray.shape[1] - side)
    top = min(max(0, y + h // 2 - side // 2), gray.shape[0] - side)
    ok, png = cv2.imencode(".png", gray[top:top + side, left:left + side])
    return base64.b64encode(png.tobytes()).decode("ascii") if ok else ""
