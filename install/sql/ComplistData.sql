-- Starts the completion marks afresh for the components of the job file just opened.
DELETE FROM temp.Complist;
INSERT INTO temp.Complist (CompRowid, Status) SELECT rowid, '' FROM main.Component;
