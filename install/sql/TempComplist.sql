-- The production run's state lives in the job file (RunComp, RunJob; see the template). A job file
-- written before those tables existed gains them here; an existing state is never touched.
-- Complist is the completion marks as the work page's model reads them.
CREATE TABLE IF NOT EXISTS main.RunComp (
  CompRowid INTEGER PRIMARY KEY, Designator TEXT, State TEXT NOT NULL DEFAULT '',
  Attempts INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS main.RunJob (Name TEXT NOT NULL PRIMARY KEY, Value TEXT);
CREATE TEMP VIEW IF NOT EXISTS Complist AS SELECT CompRowid, State AS Status FROM main.RunComp;
