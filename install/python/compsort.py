"""Ordering of a job's components for the placement run."""
import base  # noqa: F401
