"""Image functions of the job editor and the services (templates, crops). Images travel to and
from the program as base64-encoded PNG text."""
import base  # noqa: F401  (shared paths for the functions of this module)
