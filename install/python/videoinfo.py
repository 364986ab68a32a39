"""Help videos shown from the job pages."""
import base  # noqa: F401
import viewer


def start_file(path):
    """Starts the video at `path` in the desktop's player and returns at once: "ok" when the player
    started; without a display or without the file nothing starts and the refusal is logged."""
    return "ok" if viewer.show(path) else "not shown"
