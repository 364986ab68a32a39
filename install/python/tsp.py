"""Shortest-tour ordering of placement positions, and its plot."""
import base  # noqa: F401
