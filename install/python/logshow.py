"""Analysis of the production log."""
import collections

import base

LOG_DB = "log.db"


def _chosen_job(db):
    """The job chosen on the log page: its name and the time of its completion entry ("" for none)."""
    row = db.execute("SELECT [Value], [Extend] FROM [attch] WHERE [Name] = 'File'").fetchone()
    return (row["Value"] or "", row["Extend"] or "") if row else ("", "")


def type_counts(db, name, until):
    """How many run-log entries of job `name` there are of each type, up to the time `until`."""
    sql = "SELECT [Type], COUNT(*) FROM [log] WHERE [Name] = ?"
    values = [name]
    if until:
        sql += " AND [Time] <= ?"
        values.append(until)
    rows = db.execute(sql + " GROUP BY [Type] ORDER BY [Type]", values)
    return collections.OrderedDict((kind or "", count) for kind, count in rows)


def runType():
    """Writes to the program's log how many run-log entries of each type the job chosen on the log
    page has, and answers the counts."""
    with base.app_db(LOG_DB, readonly=True) as db:
        name, until = _chosen_job(db)
        counts = type_counts(db, name, until)
    summary = ", ".join("%s %d" % item for item in counts.items()) or "no entries"
    base.log("runType %s: %s" % (name or "(no job chosen)", summary))
    return dict(counts)
