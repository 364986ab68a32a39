"""Ordering of a job's components for the placement run.

"run" reorders `Component` of the job being edited, panel by panel in the order of their numbers, into a short
path (tsp.tour): each panel's path starts nearest to where the previous one ended, the first one
nearest to its panel's lower-left corner. Every row keeps every value; only the order changes, and
the rowids become 1 .. n in the new order, all in one transaction.
"""
import sqlite3

import base
import tsp
from board import panel_number


def order_rows(rows):
    """The rows (with "X", "Y" and "Panel") in placement order: panel by panel, each panel read by
    its number as the run reads it (board.panel_number: "02" is panel 2)."""
    panels = {}
    for row in rows:
        panels.setdefault(panel_number(row["Panel"]), []).append(row)
    ordered, here = [], None
    for panel in sorted(panels):
        members = panels[panel]
        points = [(base.to_float(r["X"]), base.to_float(r["Y"])) for r in members]
        if here is None:
            here = (min(p[0] for p in points), min(p[1] for p in points))
        path = tsp.tour(points, here)
        ordered += [members[i] for i in path]
        here = points[path[-1]]
    return ordered


def run(name):
    """Reorders the components of job `name` (being edited); "ok" or an error text."""
    import file
    try:
        with file.edit_db(name) as db:
            columns = [r["name"] for r in db.execute("PRAGMA table_info([Component])")]
            rows = db.execute("SELECT * FROM [Component] ORDER BY rowid").fetchall()
            ordered = order_rows(rows)
            names = ", ".join("[%s]" % c.replace("]", "]]") for c in columns)
            db.execute("DELETE FROM [Component]")
            db.executemany("INSERT INTO [Component] (rowid, %s) VALUES (%s)" % (names, ", ".join("?" * (len(columns) + 1))),
                           [(i + 1, *tuple(r)) for i, r in enumerate(ordered)])
    except (LookupError, ValueError, sqlite3.Error) as error:
        base.log("compsort.run: %s" % error)
        return "error: %s" % error
    tsp.save_path([(base.to_float(r["X"]), base.to_float(r["Y"])) for r in ordered])
    return "ok"
