-- The production run's completion marks, one per component (by its rowid). They live only as long
-- as the job file is open on its connection, so a run never changes the job file by marking parts.
CREATE TEMP TABLE IF NOT EXISTS Complist (CompRowid INTEGER PRIMARY KEY, Status TEXT NOT NULL DEFAULT '');
