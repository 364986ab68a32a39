"""Help videos shown from the job pages."""
import base  # noqa: F401
