"""Analysis of the production log."""
import base  # noqa: F401
